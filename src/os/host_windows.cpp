#include <windows.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <stdexcept>

#include "os/error_text.h"
#include "os/host.h"
#include "os/wide.h"
#include "os/winpath.h"

namespace brjny::os {

namespace {

struct HandleCloser {
  void operator()(HANDLE h) const noexcept { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle open(const std::filesystem::path& path, DWORD access, DWORD flags) {
  HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, flags, nullptr);
  return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

IoError last_error() { return IoError{os_error_text(static_cast<int>(GetLastError()))}; }

}  // namespace

std::string os_error_text(int code) {
  // As large as a system description gets; FormatMessageW fails rather than cut one short.
  std::array<wchar_t, 2048> buffer{};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      static_cast<DWORD>(code), 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), nullptr);
  if (length == 0) return windows_error_text(code, std::unexpected(static_cast<int>(GetLastError())));
  return windows_error_text(code, units_of(std::wstring_view(buffer.data(), length)));
}

std::expected<std::vector<std::uint8_t>, IoError> read_file(const std::filesystem::path& path) {
  // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS, so it fails here.
  const Handle file = open(path, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
  if (!file) return std::unexpected(last_error());
  try {
    // The size is only a first guess: the file may change while it is read. One byte more, so
    // that the read which finds the end needs no larger buffer.
    LARGE_INTEGER size{};
    std::size_t capacity = 64 * 1024;
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart >= 0) {
      const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
      if (bytes >= std::vector<std::uint8_t>().max_size()) return std::unexpected(IoError{"out of memory"});
      capacity = static_cast<std::size_t>(bytes) + 1;
    }
    std::vector<std::uint8_t> data(capacity);
    std::size_t used = 0;
    for (;;) {
      if (used == data.size()) data.resize(data.size() + std::max<std::size_t>(data.size(), 64 * 1024));
      // ReadFile counts in DWORD.
      const auto want = static_cast<DWORD>(std::min<std::size_t>(data.size() - used, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(file.get(), data.data() + used, want, &got, nullptr)) return std::unexpected(last_error());
      if (got == 0) break;
      used += got;
    }
    data.resize(used);
    return data;
  } catch (const std::bad_alloc&) {
    return std::unexpected(IoError{"out of memory"});
  } catch (const std::length_error&) {  // the size past what a vector can hold
    return std::unexpected(IoError{"out of memory"});
  }
}

bool is_file(const std::filesystem::path& path) {
  // Opening the path follows links to their target, and FILE_FLAG_BACKUP_SEMANTICS lets a
  // directory open too, so that its attributes can tell it apart. No access right is asked for:
  // the test needs none.
  const Handle file = open(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(file.get(), &info) && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::filesystem::path> executable_path() {
  // The result is cut short, without an error, when the buffer is too small.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return std::nullopt;  // longer than any Windows path
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::filesystem::path> parent(const std::filesystem::path& path) {
  const std::string text = wtf8_from_wide(path.native());
  const std::optional<std::string_view> up = win::parent(text);
  if (!up) return std::nullopt;
  return path_from_wtf8(*up);
}

std::filesystem::path join(const std::filesystem::path& base, std::string_view name) {
  return path_from_wtf8(win::join(wtf8_from_wide(base.native()), name));
}

std::string path_text(const std::filesystem::path& path) { return utf8_from_utf16(units_of(path.native())); }

}  // namespace brjny::os
