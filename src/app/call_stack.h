#pragma once
// The call stack of the calling thread as text, one frame after another, innermost first.
#include <string>

namespace brjny {

std::string capture_call_stack();

}  // namespace brjny
