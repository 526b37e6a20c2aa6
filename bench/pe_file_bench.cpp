// The large Resource.dll read from a file and parsed, as the program does at start-up, for
// bench/measure:
//   pe_file_bench <path> [rounds]
// Writes the file first unless one of the right size is there, then reads and parses it the given
// number of times (default 5) and prints the fastest of each, in nanoseconds:
//   file_bytes <n> keys <n> read_ns <n> parse_ns <n>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "big_pe.h"
#include "os/host.h"
#include "resources/resource_dll.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <path> [rounds]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path path = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  {
    std::vector<std::uint8_t> image = brjny::bench::big_pe(std::uint64_t{256} << 20);
    std::error_code error;
    if (std::filesystem::file_size(path, error) != image.size()) {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }

  auto best_read = Clock::duration::max(), best_parse = Clock::duration::max();
  std::size_t bytes = 0, keys = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    auto file = brjny::os::read_file(path);
    const auto t1 = Clock::now();
    if (!file) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), file.error().text.c_str());
      return 1;
    }
    bytes = file->size();
    auto dll = brjny::parse_resource_dll(std::move(*file));
    const auto t2 = Clock::now();
    if (!dll) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), dll.error().message().c_str());
      return 1;
    }
    keys = dll->index.size();  // names and their stems
    best_read = std::min(best_read, t1 - t0);
    best_parse = std::min(best_parse, t2 - t1);
  }
  const auto ns = [](Clock::duration d) { return static_cast<long long>(std::chrono::nanoseconds(d).count()); };
  std::printf("file_bytes %zu keys %zu read_ns %lld parse_ns %lld\n", bytes, keys, ns(best_read),
              ns(best_parse));
  return 0;
}
