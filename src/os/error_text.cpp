/*
 * Turns a code and FormatMessageW's outcome into one UTF-8 line: the UTF-16 is checked before it
 * is converted, and trailing white space is trimmed by the Unicode White_Space set, not ASCII
 * alone.
 */
#include "os/error_text.h"

#include "os/utf16.h"

namespace brjny::os {

namespace {

// Unicode White_Space; all of it lies in the Basic Multilingual Plane.
bool is_white_space(char16_t u) {
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
         u == 0x3000;
}

}  // namespace

std::string windows_error_text(int code, const std::expected<std::u16string, int>& description) {
  const std::string os_error = "OS Error " + std::to_string(code);
  if (!description) {
    return os_error + " (FormatMessageW() returned error " + std::to_string(description.error()) + ")";
  }
  if (!is_valid_utf16(*description)) return os_error + " (FormatMessageW() returned invalid UTF-16)";
  // Trailing white-space units are dropped: "Access is denied.\r\n" with code 5 becomes "Access is
  // denied. (os error 5)".
  std::u16string_view text = *description;
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return utf8_from_utf16(text) + " (os error " + std::to_string(code) + ")";
}

}  // namespace brjny::os
