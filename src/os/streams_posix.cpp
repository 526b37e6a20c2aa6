#include "os/streams.h"

#include <csignal>

namespace brjny::os {

void prepare_standard_streams() {
  // A reader that has gone (a pager quit early) would otherwise end the process with SIGPIPE; the
  // write fails instead, and a failed write of the program's texts changes nothing.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace brjny::os
