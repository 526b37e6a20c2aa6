// Runs a fuzz target once over each input file: the kept regressions and the seeds as a test, or a
// finding by hand (the sanitizer build then reports where it goes wrong). Arguments are files or
// directories; a directory gives its files in name order, skipping dot files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "os/host.h"
#include "target.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg = argv[i];
    std::error_code error;
    if (!fs::is_directory(arg, error)) {
      inputs.push_back(arg);
      continue;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(arg)) {
      if (e.is_regular_file() && !e.path().filename().string().starts_with('.')) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s <file or directory>... (no input found)\n", argv[0]);
    return 2;
  }
  for (const fs::path& path : inputs) {
    const auto bytes = brjny::os::read_file(path);
    if (!bytes) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), bytes.error().text.c_str());
      return 2;
    }
    const std::vector<std::uint8_t> input(bytes->begin(), bytes->end());  // exactly as long as the file
    brjny::fuzz::run_one(input);
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
