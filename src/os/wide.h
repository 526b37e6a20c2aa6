#pragma once
// Windows only: wchar_t text is UTF-16 there. Copies, since wchar_t and char16_t may not alias.
#include <filesystem>
#include <string>
#include <string_view>

#include "os/utf16.h"

namespace brjny::os {

inline std::u16string units_of(std::wstring_view text) { return {text.begin(), text.end()}; }

inline std::string wtf8_from_wide(std::wstring_view text) { return wtf8_from_utf16(units_of(text)); }

inline std::filesystem::path path_from_wtf8(std::string_view text) {
  const std::u16string units = utf16_from_wtf8(text);
  return std::filesystem::path(std::wstring(units.begin(), units.end()));
}

}  // namespace brjny::os
