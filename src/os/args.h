#pragma once
// The process's arguments, as text that a path survives unchanged.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brjny::os {

// All of the process's arguments, the program's own path first. On Windows they come from the
// wide command line (argv is in the ANSI code page, which loses characters), as WTF-8: UTF-8
// with any unpaired surrogate kept. Elsewhere argv as it is.
std::vector<std::string> process_args(int argc, char** argv);

// The path that an argument of process_args names, unchanged.
std::filesystem::path path_from_arg(std::string_view arg);

}  // namespace brjny::os
