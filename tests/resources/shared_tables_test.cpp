// Entries of different directory tables may lead to one table. The parse walks such a table once,
// and must still index exactly what a walk that follows every entry anew would.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "resources/resource_directory.h"
#include "resources/resource_dll.h"
#include "support/hand_rsrc.h"

namespace brjny {
namespace {

constexpr std::uint32_t kHighBit = 0x80000000;
constexpr std::uint32_t kOutside = 0x7FFFFFF0;  // a data entry far past the end of the file

using test::image_of;
using test::subdir;
using Rsrc = test::HandRsrc;

// The walk as the format describes it: every entry followed anew, with no memory of tables seen.
std::expected<ResourceIndex, ResourceError> plain_walk(std::span<const std::uint8_t> file, std::uint64_t root) {
  ResourceIndex index;
  const auto types = read_resource_directory(file, root, root);
  if (!types) return std::unexpected(types.error());
  for (const ResourceDirEntry& type : *types) {
    if (!(type.offset_to_data & kHighBit) || type.name.starts_with('#')) continue;
    const auto names = read_resource_directory(file, root, root + (type.offset_to_data & ~kHighBit));
    if (!names) return std::unexpected(names.error());
    for (const ResourceDirEntry& name : *names) {
      if (!(name.offset_to_data & kHighBit)) {
        if (auto r = index_resource_entry(file, root, name.name, name.offset_to_data, index); !r)
          return std::unexpected(r.error());
        continue;
      }
      const auto languages = read_resource_directory(file, root, root + (name.offset_to_data & ~kHighBit));
      if (!languages) return std::unexpected(languages.error());
      for (const ResourceDirEntry& language : *languages) {
        if (language.offset_to_data & kHighBit) continue;
        if (auto r = index_resource_entry(file, root, name.name, language.offset_to_data, index); !r)
          return std::unexpected(r.error());
      }
    }
  }
  return index;
}

std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> sorted(const ResourceIndex& index) {
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> out;
  for (const auto& [key, at] : index) out[key] = {at.rva, at.size};
  return out;
}

std::string text(std::optional<std::span<const std::uint8_t>> view) {
  return view ? std::string(view->begin(), view->end()) : "<none>";
}

TEST(ParseResourceDll, TablesReachedAgainGiveWhatAPlainWalkGives) {
  // Offsets inside the section: the root at 0, then room for each table, strings and data.
  constexpr std::uint64_t N = 0x100, M = 0x200, L = 0x300, S = 0x400, D1 = 0x600, D2 = 0x620, P = 0x700;
  const auto payloads = [](Rsrc& r) {
    r.data_entry(D1, P, "ONE");
    r.data_entry(D2, P + 0x10, "TWO");
  };
  struct Case {
    const char* what;
    std::function<void(Rsrc&)> lay_out;
    std::map<std::string, std::string> found;  // lookup name -> payload; empty when the parse fails
  };
  const Case cases[] = {
      {"two types lead to one names table",
       [&](Rsrc& r) {
         r.table(0, {{r.string(S, "A"), subdir(N)}, {r.string(S + 0x10, "B"), subdir(N)}});
         r.table(N, {{r.string(S + 0x20, "a.jpg"), subdir(M)}, {r.string(S + 0x40, "b.jpg"), subdir(L)}});
         r.table(M, {{0x409, D1}});
         r.table(L, {{0x409, D2}});
         payloads(r);
       },
       {{"a.jpg", "ONE"}, {"b", "TWO"}}},
      {"names of one table share a languages table",
       [&](Rsrc& r) {
         r.table(0, {{r.string(S, "A"), subdir(N)}});
         r.table(N, {{r.string(S + 0x20, "a.jpg"), subdir(L)},
                     {r.string(S + 0x40, "B.png"), subdir(L)},
                     {r.string(S + 0x60, "A.JPG"), subdir(L)},
                     {7, subdir(L)},
                     {r.string(S + 0x80, "c.gif"), D2}});
         // A language subdirectory first (passed over), then two data entries: the first wins.
         r.table(L, {{0x407, subdir(M)}, {0x409, D1}, {0x40C, D2}});
         r.table(M, {{0x409, D2}});
         payloads(r);
       },
       {{"a.jpg", "ONE"}, {"a", "ONE"}, {"b.png", "ONE"}, {"b", "ONE"}, {"#7", "ONE"}, {"c.gif", "TWO"}}},
      {"a shared languages table with a data entry outside the file",
       [&](Rsrc& r) {
         r.table(0, {{r.string(S, "A"), subdir(N)}});
         r.table(N, {{r.string(S + 0x20, "a"), subdir(L)}, {r.string(S + 0x40, "b"), subdir(L)}});
         r.table(L, {{0x409, D1}, {0x40C, kOutside}});
         payloads(r);
       },
       {}},
      {"a shared languages table without data entries",
       [&](Rsrc& r) {
         r.table(0, {{r.string(S, "A"), subdir(N)}});
         r.table(N, {{r.string(S + 0x20, "a"), subdir(L)}, {r.string(S + 0x40, "b"), subdir(L)},
                     {r.string(S + 0x60, "c"), D1}});
         r.table(L, {{0x409, subdir(M)}});
         r.table(M, {{0x409, D2}});
         payloads(r);
       },
       {{"a", "<none>"}, {"b", "<none>"}, {"c", "ONE"}}},
      {"the root serves as every level",
       [&](Rsrc& r) {
         // As a type "A" leads back to the root; as a name too, whose languages are the root again.
         r.table(0, {{r.string(S, "A"), subdir(0)}, {r.string(S + 0x20, "x.bin"), D1}});
         payloads(r);
       },
       {{"A", "ONE"}, {"x.bin", "ONE"}, {"x", "ONE"}}},
      {"a names table that is also a languages table",
       [&](Rsrc& r) {
         r.table(0, {{r.string(S, "A"), subdir(N)}, {r.string(S + 0x10, "B"), subdir(M)}});
         r.table(M, {{r.string(S + 0x20, "m.jpg"), subdir(N)}});
         r.table(N, {{r.string(S + 0x40, "n.jpg"), subdir(L)}, {0x409, D2}});
         r.table(L, {{0x409, D1}});
         payloads(r);
       },
       {{"n.jpg", "ONE"}, {"#1033", "TWO"}, {"m.jpg", "TWO"}, {"m", "TWO"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rsrc rsrc;
    c.lay_out(rsrc);
    const test::PeImage image = image_of(rsrc);
    const std::uint64_t root = test::root_of(image, rsrc);

    const auto plain = plain_walk(image.bytes, root);
    const auto dll = parse_resource_dll(image.bytes);
    ASSERT_EQ(dll.has_value(), plain.has_value());
    if (!dll) {
      EXPECT_TRUE(c.found.empty());
      EXPECT_EQ(dll.error().kind(), plain.error().kind());
      EXPECT_EQ(dll.error().kind(), ResourceError::Kind::OutOfBounds);
      continue;
    }
    EXPECT_EQ(sorted(dll->index), sorted(*plain));
    for (const auto& [name, payload] : c.found) {
      SCOPED_TRACE(name);
      EXPECT_EQ(text(find_resource(*dll, name)), payload);
    }
  }
}

// 1,000 types lead to one names table of 20,000 names, all of which lead to one languages table of
// 20,000 data entries: a walk that followed every entry anew would make 4 * 10^11 index calls and
// read the languages table 2 * 10^7 times. Each table is read once instead, so this ends at once.
TEST(ParseResourceDll, ManyEntriesLeadingToOneTableFinish) {
  constexpr std::uint32_t kTypes = 1'000, kEntries = 20'000;
  constexpr std::uint64_t N = 8 * kTypes + 0x100, L = N + 16 + 8 * kEntries, D = L + 16 + 8 * kEntries;
  Rsrc rsrc;
  const std::uint32_t type_name = rsrc.string(8 * kTypes + 0x20, "T");
  rsrc.table(0, std::vector<std::pair<std::uint32_t, std::uint32_t>>(kTypes, {type_name, subdir(N)}));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> names, languages;
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    names.push_back({i, subdir(L)});
    languages.push_back({0x400 + i, static_cast<std::uint32_t>(D)});
  }
  rsrc.table(N, names);
  rsrc.table(L, languages);
  rsrc.data_entry(D, D + 16, "SHARED");

  const auto dll = parse_resource_dll(image_of(rsrc).bytes);
  ASSERT_TRUE(dll.has_value()) << dll.error().message();
  EXPECT_EQ(dll->index.size(), kEntries);  // "#0" to "#19999"; an id's stem is its own key
  for (const char* name : {"#0", "#12345", "#19999"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(text(find_resource(*dll, name)), "SHARED");
  }
  EXPECT_EQ(text(find_resource(*dll, "#20000")), "<none>");
}

// Tables met in another order than they lie in, and met again, are read once each. 32 types lead to
// 16 names tables: first to the even ones rising and the odd ones falling, then to all in a scrambled
// order; the 512 names of each lead to the 16 languages tables, the first 16 names (of the names
// table met first) in the same first order, all others scrambled. Every table holds 512 entries, so reading
// any of them twice would read more entries than the file has room for, and the file would be
// refused.
TEST(ParseResourceDll, TablesMetOutOfOrderAreReadOnce) {
  constexpr std::uint64_t kTables = 16, kEntries = 512, kTable = 16 + 8 * kEntries;
  constexpr std::uint64_t kNames = 0x400, kLanguages = kNames + kTables * kTable, kData = kLanguages + kTables * kTable;
  const auto order = [](std::uint64_t i) { return i < kTables / 2 ? 2 * i : 2 * (kTables - 1 - i) + 1; };
  const auto scrambled = [](std::uint64_t i) { return (i * 7 + i / kTables) % kTables; };
  Rsrc rsrc;
  const std::uint32_t type_name = rsrc.string(0x200, "T");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> types;
  for (std::uint64_t t = 0; t < kTables; ++t) types.push_back({type_name, subdir(kNames + order(t) * kTable)});
  for (std::uint64_t t = 0; t < kTables; ++t) types.push_back({type_name, subdir(kNames + scrambled(t) * kTable)});
  rsrc.table(0, types);
  // The languages table of name n.
  const auto languages_of = [&](std::uint64_t n) { return n < kTables ? order(n) : scrambled(n); };
  for (std::uint64_t t = 0; t < kTables; ++t) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> names;
    for (std::uint64_t e = 0; e < kEntries; ++e) {
      const std::uint64_t n = t * kEntries + e;
      names.push_back({static_cast<std::uint32_t>(n), subdir(kLanguages + languages_of(n) * kTable)});
    }
    rsrc.table(kNames + t * kTable, names);
    // Each languages table leads to data of its own: "D0" to "D15".
    const auto data = static_cast<std::uint32_t>(kData + 0x20 * t);
    rsrc.table(kLanguages + t * kTable, std::vector<std::pair<std::uint32_t, std::uint32_t>>(kEntries, {0x409, data}));
    rsrc.data_entry(data, data + 16, "D" + std::to_string(t));
  }
  const test::PeImage image = image_of(rsrc);
  ASSERT_GT(8 * (2 * kTables + 2 * kTables * kEntries + kEntries), image.bytes.size());

  const auto dll = parse_resource_dll(image.bytes);
  ASSERT_TRUE(dll.has_value()) << dll.error().message();
  EXPECT_EQ(dll->index.size(), kTables * kEntries);
  for (std::uint64_t n = 0; n < kTables * kEntries; ++n) {
    ASSERT_EQ(text(find_resource(*dll, "#" + std::to_string(n))), "D" + std::to_string(languages_of(n))) << n;
  }
}

}  // namespace
}  // namespace brjny
