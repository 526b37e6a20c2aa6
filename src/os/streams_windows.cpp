#include "os/streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <initializer_list>

namespace brjny::os {

void prepare_standard_streams() {
  // A windowed program may start with a stream that leads nowhere; it has no descriptor to set.
  for (std::FILE* stream : {stdout, stderr}) {
    if (const int fd = _fileno(stream); fd >= 0) _setmode(fd, _O_BINARY);
  }
}

}  // namespace brjny::os
