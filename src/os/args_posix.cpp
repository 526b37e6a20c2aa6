/*
 * Copies each of argv's argc byte strings unchanged, program path first.
 */
#include "os/args.h"

namespace brjny::os {

std::vector<std::filesystem::path::string_type> process_args(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace brjny::os
