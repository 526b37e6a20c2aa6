/*
 * Implements the host helpers on POSIX, where native strings are the bytes themselves: conversions
 * copy, the environment goes through getenv, setenv and unsetenv, and mkdtemp makes directories.
 */
#include "support/host.h"

#include <stdlib.h>

namespace brjny::test {

Native native(std::string_view utf8) { return Native(utf8); }

std::string utf8_of(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path make_temp_dir(std::string_view prefix) {
  // mkdtemp replaces the trailing six X's in place, so `name` then holds the created path.
  std::string name = (std::filesystem::temp_directory_path() / prefix).native() + "-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return {};
  return name;
}

std::optional<Native> get_env(std::string_view name) {
  const char* value = ::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return Native(value);
}

void set_native_env(std::string_view name, const std::optional<Native>& value) {
  if (value) {
    ::setenv(std::string(name).c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(std::string(name).c_str());
  }
}

}  // namespace brjny::test
