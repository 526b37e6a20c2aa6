/*
 * Takes the arguments from the wide command line, split by CommandLineToArgvW and released through
 * LocalFree; argv serves only when that split fails.
 */
#include "os/args.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

namespace brjny::os {

namespace {

struct LocalFreeDeleter {
  void operator()(LPWSTR* p) const noexcept { LocalFree(p); }
};

}  // namespace

std::vector<std::wstring> process_args(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalFreeDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) {
    // Only when memory runs out; argv is better than nothing.
    std::vector<std::wstring> args;
    for (int i = 0; i < argc; ++i) {
      const std::string_view arg(argv[i]);
      // Each byte becomes one wide unit by itself, with no code-page conversion.
      args.emplace_back(arg.begin(), arg.end());
    }
    return args;
  }
  return {wide.get(), wide.get() + count};
}

}  // namespace brjny::os
