#pragma once
// The process's arguments, as the host hands them to a program.
#include <filesystem>
#include <vector>

namespace brjny::os {

// All of the process's arguments in the host's native form, the program's own path first, so
// that a path reaches std::filesystem::path unchanged. On Windows from the wide command line,
// unpaired surrogates included (argv is in the ANSI code page, which loses characters);
// elsewhere argv's bytes.
std::vector<std::filesystem::path::string_type> process_args(int argc, char** argv);

}  // namespace brjny::os
