/*
 * Walks the current thread's return addresses with CaptureStackBackTrace. Each one is named by the
 * module that holds it and its offset from that module's base, so the frame can be found in the
 * image wherever the module was loaded. Module names are cut to the file name and converted from
 * UTF-16 for the report.
 */
#include "os/stack.h"

#include <windows.h>

#include <array>
#include <charconv>
#include <cstdint>

#include "os/wide.h"

namespace brjny::os {

namespace {

std::string module_name(HMODULE module) {
  std::array<wchar_t, MAX_PATH> path{};
  const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  // A zero length means failure, and a length equal to the buffer means the path was cut short, so
  // "?" stands in.
  if (length == 0 || length >= path.size()) return "?";
  std::wstring_view name(path.data(), length);
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos) {
    name.remove_prefix(slash + 1);
  }
  return utf8_from_utf16(units_of(name));
}

std::string hex(std::uintptr_t value) {
  // Sixteen hex digits cover a 64-bit value, so to_chars cannot run out of room.
  std::array<char, 2 * sizeof value> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
  return "0x" + std::string(digits.data(), end);
}

}  // namespace

std::string capture_stack_text(unsigned skip) {
  std::array<void*, 62> frames{};
  // Skipping 1 + skip frames leaves out capture_stack_text's own frame.
  const USHORT count = CaptureStackBackTrace(1 + skip, static_cast<DWORD>(frames.size()), frames.data(), nullptr);
  std::string text;
  for (USHORT i = 0; i < count && frames[i]; ++i) {  // a null return address: past the thread's start
    const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    HMODULE module = nullptr;
    std::string number = std::to_string(i);
    text += std::string(number.size() < 4 ? 4 - number.size() : 0, ' ') + number + ": ";
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(frames[i]), &module)) {
      text += module_name(module) + "+" + hex(address - reinterpret_cast<std::uintptr_t>(module)) + "\n";
    } else {
      text += hex(address) + "\n";
    }
  }
  return text;
}

}  // namespace brjny::os
