#include "os/args.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "os/wide.h"

namespace brjny::os {

namespace {

struct LocalFreeDeleter {
  void operator()(LPWSTR* p) const noexcept { LocalFree(p); }
};

}  // namespace

std::vector<std::string> process_args(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalFreeDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    args.push_back(wtf8_from_wide(wide.get()[i]));
  }
  return args;
}

std::filesystem::path path_from_arg(std::string_view arg) {
  return path_from_wtf8(arg);
}

}  // namespace brjny::os
