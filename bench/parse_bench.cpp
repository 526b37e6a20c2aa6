// Parsing Resource.dll touches only the headers and the resource directory, so its time must not
// grow with the size of the resource data: the same 20,000-entry directory is measured over
// 1 MiB and over 256 MiB of data. The bytes are moved into the parse and back out, never copied.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>

#include "big_pe.h"
#include "heap_count.h"
#include "resources/resource_dll.h"
#include "support/hand_rsrc.h"

namespace {

using namespace brjny;

using bench::big_pe_name;
constexpr int kResources = bench::kBigPeResources;

std::vector<std::uint8_t>& image(std::uint64_t data_bytes) {
  static std::map<std::uint64_t, std::vector<std::uint8_t>> images;
  auto& bytes = images[data_bytes];
  if (bytes.empty()) bytes = bench::big_pe(data_bytes);
  return bytes;
}

void BM_ParseAndFind(benchmark::State& state) {
  std::vector<std::uint8_t>& bytes = image(static_cast<std::uint64_t>(state.range(0)) << 20);
  const std::uint8_t* const storage = bytes.data();
  const std::string name = big_pe_name(kResources / 2);
  for (auto _ : state) {
    auto dll = parse_resource_dll(std::move(bytes));
    if (!dll) {
      state.SkipWithError(dll.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(find_resource(*dll, name));
    bytes = std::move(dll->data);  // handed back for the next round, still not copied
  }
  if (bytes.data() != storage) state.SkipWithError("the file's bytes were copied");
  state.counters["resources"] = kResources;
  state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_ParseAndFind)->ArgName("data_MiB")->Arg(1)->Arg(256)->Unit(benchmark::kMillisecond);

// Small crafted files that ask for work out of all proportion to their size must be refused at
// once: 131,070 types naming one 65,535-unit string (1.1 MiB asking for 25 GB of names), and 65,535
// names tables laid 8 bytes apart over one run of entries, each claiming 98,331 of them (1.8 MiB
// asking for 6.4 * 10^9 entry reads). A sound file must not cost much more than its size either:
// 120,000 languages of one 65,535-unit name; and the most name units the budget lets a file decode,
// 16 types each naming one 65,535-unit string 32 times (4 MiB, 33.5 million units), of white space
// that every key trims away, or of units of every kind mixed at random, lone surrogates and pairs
// among them. Peak heap is counted beyond the file itself.
//
// Hash floods, inside every bound on work: 10,000 names whose keys share one bucket of the index
// under the standard hash, then 103,000 lookups of the one met last there (1 MiB); and 1,773 empty
// languages tables whose offsets share one bucket of an offsets map, with 514,000 entries leading
// to the one met last there (4 MiB).
test::HandRsrc crafted(int which) {
  switch (which) {
    case 0: return test::types_sharing_one_name(131'070, 0xFFFF);
    case 1: return test::overlapping_names_tables(0xFFFF, 0x801CFFFF);
    case 2: return test::languages_of_one_long_name(120'000);
    case 3: return test::types_naming_one_mix(16, 32, 4 << 20, test::kWhiteSpaceByWidth);
    case 4: return test::key_flood(10'000, 103'000);
    case 5: return test::offset_flood(1'773);
    default: return test::types_naming_one_mix(16, 32, 4 << 20, test::kUnitsOfEveryKind);
  }
}

// Built once: a flood's names take a second to find.
const std::vector<std::uint8_t>& crafted_file(int which) {
  static std::map<int, std::vector<std::uint8_t>> files;
  auto& file = files[which];
  if (file.empty()) file = test::image_of(crafted(which)).bytes;
  return file;
}

void BM_ParseCrafted(benchmark::State& state) {
  const std::vector<std::uint8_t>& file = crafted_file(static_cast<int>(state.range(0)));
  std::string message;
  std::int64_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::uint8_t> bytes = file;
    state.ResumeTiming();
    peak = std::max(peak, bench::peak_heap_of([&] {
      auto dll = parse_resource_dll(std::move(bytes));
      if (!dll) message = dll.error().message();
    }));
  }
  state.SetLabel(message.empty() ? "parsed" : message);
  state.counters["file_MiB"] = static_cast<double>(file.size()) / (1 << 20);
  if (bench::kCountsHeap) state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
}
BENCHMARK(BM_ParseCrafted)->ArgName("crafted")->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// One lookup: a key built from the name, one hash lookup, a scan of the section list.
void BM_FindResource(benchmark::State& state) {
  auto dll = parse_resource_dll(image(std::uint64_t{1} << 20));
  if (!dll) {
    state.SkipWithError(dll.error().message().c_str());
    return;
  }
  std::vector<std::string> names;
  for (int i = 0; i < kResources; i += 97) names.push_back(big_pe_name(i));
  names.push_back("Asset_00042.JPG");
  names.push_back("std:asset_00042");
  names.push_back("missing.jpg");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_resource(*dll, names[i]));
    i = i + 1 == names.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_FindResource);

}  // namespace

BENCHMARK_MAIN();
