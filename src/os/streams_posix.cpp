#include "os/streams.h"

namespace brjny::os {

// POSIX streams carry bytes unchanged already.
void prepare_standard_streams() {}

}  // namespace brjny::os
