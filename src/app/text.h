#pragma once
// Whether a native string (bytes on POSIX, UTF-16 on Windows) is valid Unicode text.
#include <filesystem>

namespace brjny {

bool valid_text(const std::filesystem::path::string_type& native);

}  // namespace brjny
