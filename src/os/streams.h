#pragma once
// The standard streams as the host hands them to the program, made ready before anything is written.

namespace brjny::os {

// Called first thing in main. Afterwards standard output and standard error carry the program's
// bytes unchanged (on Windows the C runtime would otherwise write each "\n" as "\r\n"), and a
// write into a pipe without a reader fails instead of ending the process (POSIX).
void prepare_standard_streams();

}  // namespace brjny::os
