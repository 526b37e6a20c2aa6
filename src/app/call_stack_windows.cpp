#include "app/call_stack.h"

#include "os/stack.h"

namespace brjny {

// Returns the call stack text built by the platform capture in os.
std::string capture_call_stack() { return os::capture_stack_text(1); }

}  // namespace brjny
