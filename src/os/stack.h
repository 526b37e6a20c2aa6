#pragma once
// The call stack as text, for the fatal report. Windows only: on Linux the report uses
// backward-cpp, which has symbols and lines from the debug information.
#include <string>

namespace brjny::os {

#ifdef _WIN32
// The caller's stack, innermost frame first, one line per frame: its number right-aligned in
// four columns, ": ", the module's file name, "+0x" and the offset into that module in hex
// ("   0: brjny.exe+0x1a2b"); lines end with '\n'. The offset is from the module's load address,
// so `addr2line -e brjny.exe` takes it added to the image base.
// `skip` leaves out that many more frames: a wrapper around this passes 1.
std::string capture_stack_text(unsigned skip = 0);
#endif

}  // namespace brjny::os
