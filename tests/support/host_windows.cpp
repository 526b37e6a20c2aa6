/*
 * Implements the host helpers on Windows, where native strings are UTF-16. Text converts through
 * WTF-8 so that unpaired surrogates survive, the environment goes through the C runtime's wide
 * calls, and the test program can start itself again as a child process.
 */
#include "support/host.h"

#include <windows.h>
#include <stdlib.h>

#include <system_error>

#include "os/wide.h"

namespace brjny::test {

Native native(std::string_view utf8) {
  const std::u16string units = os::utf16_from_wtf8(utf8);
  return Native(units.begin(), units.end());
}

std::string utf8_of(const std::filesystem::path& path) { return os::wtf8_from_wide(path.native()); }

std::filesystem::path make_temp_dir(std::string_view prefix) {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return {};
  // The process id keeps apart the test programs that ctest runs side by side.
  const std::string stem = std::string(prefix) + "-" + std::to_string(GetCurrentProcessId()) + "-";
  // create_directory returns false without an error when the name already exists, so the next
  // number is tried; any other error gives up.
  for (int n = 0; n < 1000; ++n) {
    const std::filesystem::path dir = temp / native(stem + std::to_string(n));
    if (std::filesystem::create_directory(dir, error)) return dir;
    if (error) return {};
  }
  return {};
}

std::optional<Native> get_env(std::string_view name) {
  const wchar_t* value = _wgetenv(native(name).c_str());
  if (value == nullptr) return std::nullopt;
  return Native(value);
}

void set_native_env(std::string_view name, const std::optional<Native>& value) {
  _wputenv_s(native(name).c_str(), value ? value->c_str() : L"");
}

int run_this_program(std::wstring_view arguments) {
  std::wstring self(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  // A result equal to the buffer size means the path was cut short, so paths of MAX_PATH units or
  // more are refused.
  if (length == 0 || length >= self.size()) return -1;
  self.resize(length);
  // The quotes keep a path with spaces as one argument.
  std::wstring command = L"\"" + self + L"\" " + std::wstring(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
    return -1;
  }
  DWORD status = static_cast<DWORD>(-1);
  // On timeout, or when the exit code can't be read, the child is killed and -1 is returned; both
  // handles are closed either way.
  if (WaitForSingleObject(child.hProcess, 60'000) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.hProcess, &status)) {
    TerminateProcess(child.hProcess, 1);
    status = static_cast<DWORD>(-1);
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return static_cast<int>(status);
}

}  // namespace brjny::test
