#pragma once
// What tests need of the host: a scratch directory, the environment, and native strings written
// as UTF-8 in a test's source. Native strings are bytes on POSIX and UTF-16 on Windows.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brjny::test {

using Native = std::filesystem::path::string_type;

// Text in the host's native form: on POSIX the very bytes, on Windows the UTF-16 of the text read
// as WTF-8, so that "\xED\xA0\x80" stands for the unpaired surrogate U+D800 there.
Native native(std::string_view utf8);
inline std::vector<Native> natives(const std::vector<std::string>& utf8) {
  std::vector<Native> out;
  for (const std::string& text : utf8) out.push_back(native(text));
  return out;
}
inline std::filesystem::path path_of(std::string_view utf8) { return std::filesystem::path(native(utf8)); }

// The inverse of native: the path's bytes, or its UTF-16 as WTF-8.
std::string utf8_of(const std::filesystem::path& path);

// A text that is not valid Unicode on either host: on POSIX bytes that no UTF-8 sequence has (a
// surrogate's code), on Windows an unpaired surrogate.
inline constexpr std::string_view kNotText = "\xED\xA0\x80";
// How kNotText is shown as text: one U+FFFD for the surrogate, or one for each of the bytes.
#ifdef _WIN32
inline constexpr std::string_view kNotTextShown = "\xEF\xBF\xBD";
#else
inline constexpr std::string_view kNotTextShown = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
#endif

// A new, empty directory in the system's temporary directory, its name starting with `prefix`;
// the empty path when none could be made.
std::filesystem::path make_temp_dir(std::string_view prefix);

// The environment variable's value, or nothing when it is not set.
std::optional<Native> get_env(std::string_view name);
// Sets the variable, or removes it when given nothing. On Windows through the C runtime, which
// removes a variable set to the empty text.
void set_native_env(std::string_view name, const std::optional<Native>& value);
inline void set_env(std::string_view name, std::optional<std::string_view> utf8) {
  set_native_env(name, utf8 ? std::optional<Native>(native(*utf8)) : std::nullopt);
}

#ifdef _WIN32
// Runs this test program again with `arguments` after its own path and waits for it (a minute
// at most); gives its exit status, or -1 when it could not be run or did not end.
int run_this_program(std::wstring_view arguments);
#endif

// Puts the variables back as they were when it was made.
class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) saved_.emplace_back(std::string(name), get_env(name));
  }
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;
  ~SavedEnvironment() {
    for (const auto& [name, value] : saved_) set_native_env(name, value);
  }

 private:
  std::vector<std::pair<std::string, std::optional<Native>>> saved_;
};

}  // namespace brjny::test
