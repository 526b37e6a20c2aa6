#include "os/args.h"

namespace brjny::os {

std::vector<std::string> process_args(int argc, char** argv) { return {argv, argv + argc}; }

std::filesystem::path path_from_arg(std::string_view arg) { return std::filesystem::path(arg); }

}  // namespace brjny::os
