// A crafted directory can ask the walk for work out of all proportion to the file: tables laid over
// each other, or one name string named over and over. The walk may read at most length / 8 entries
// and decode at most 16 * (length / 2) units of names, length / 2 of them in one table, and the index
// may gain at most 4 * length bytes of keys; beyond any of these it refuses the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "resources/resource_directory.h"
#include "resources/resource_dll.h"
#include "support/hand_rsrc.h"

namespace brjny {
namespace {

using Entries = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using test::HandRsrc;
using test::subdir;

constexpr const char* kOverlap = "invalid PE: resource directory tables overlap";
constexpr const char* kShared = "invalid PE: resource name strings shared too often";
constexpr std::uint32_t kNameOutside = 0x80000000 | 0x7FFFFFF0;  // a string far past the end
constexpr const char* kStringsOverlap = "invalid PE: resource name strings overlap";

// One type leads to a names table of `names` entries, each with its own languages table: a table
// of `languages` language entries, each named by the one long string (language names are decoded
// too, though never used), and each leading to one data entry.
HandRsrc languages_naming_one_string(std::uint32_t names, std::uint32_t languages) {
  HandRsrc r;
  const std::uint64_t names_table = 0x20, string = names_table + 16 + 8 * std::uint64_t{names};
  const std::uint64_t data = string + 2 + 2 * 0xFFFF + 2, first_languages = data + 0x20;
  const std::uint32_t name = r.repeated(string, 'n', 0xFFFF);
  r.data_entry(data, data + 16, "DATA");
  r.table(0, {{r.string(0x10, "T"), subdir(names_table)}});
  Entries name_entries;
  for (std::uint32_t i = 0; i < names; ++i) {
    const std::uint64_t table = first_languages + i * (16 + 8 * std::uint64_t{languages});
    name_entries.push_back({i, subdir(table)});
    r.table(table, Entries(languages, {name, static_cast<std::uint32_t>(data)}));
  }
  r.table(names_table, name_entries);
  return r;
}

// One type leads to a names table whose entries each lead to a languages table starting 8 bytes
// after the last one's, inside one run of identical language entries {0x409, a data entry}.
HandRsrc overlapping_languages_tables(std::uint32_t names, std::uint16_t data) {
  HandRsrc r;
  const std::uint64_t names_table = 0x20, run = names_table + 16 + 8 * std::uint64_t{names};
  r.table(0, {{r.string(0x10, "T"), subdir(names_table)}});
  Entries name_entries;
  for (std::uint32_t i = 0; i < names; ++i) name_entries.push_back({i, subdir(run + 8 * std::uint64_t{i})});
  r.table(names_table, name_entries);
  // Each shifted table's count is the data entry's offset: its header's last word is an entry's.
  for (std::uint64_t i = 0; i < names + 1u + data; ++i) {
    r.u32(run + 8 * i, 0x409);
    r.u32(run + 8 * i + 4, data);
  }
  return r;
}

// Ten types whose names tables each name 8 strings laid over each other in one run of units: each
// string's length word is a unit of the run, 256 to 511, so every name is another text. The names
// fit each table and are decoded once, but the index would gain 4 times the file in keys.
HandRsrc names_laid_over_each_other() {
  HandRsrc r;
  constexpr std::uint64_t kTypes = 10, kNames = 8, kRun = 0x400, kUnits = 4096;
  for (std::uint64_t k = 0; k < kUnits; ++k) r.u16(kRun + 2 * k, static_cast<std::uint16_t>(0x100 + k % 0x100));
  const std::uint64_t tables = kRun + 2 * kUnits, data = 0x300;
  r.data_entry(data, data + 16, "DATA");
  Entries types;
  for (std::uint64_t t = 0; t < kTypes; ++t) {
    const std::uint64_t table = tables + t * (16 + 8 * kNames);
    types.push_back({r.string(0x200 + 8 * t, "T"), subdir(table)});
    Entries names;
    for (std::uint64_t i = 0; i < kNames; ++i) {
      const std::uint64_t at = kRun + 2 * ((t * kNames + i) * 41);  // below kUnits - 512
      names.push_back({0x80000000 | static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(data)});
    }
    r.table(table, names);
  }
  r.table(0, types);
  return r;
}

TEST(WalkBudget, CraftedDirectoriesAreRefused) {
  struct Case {
    const char* what;
    std::function<HandRsrc()> make;
    const char* message;
  };
  const Case cases[] = {
      // Reads 600 names of 65,535 units from a 135 KB file: 39 million units, 118 MB of UTF-8.
      {"root entries naming one long string", [] { return test::types_sharing_one_name(600, 0xFFFF); }, kShared},
      {"name entries naming one long string",
       [] {
         HandRsrc r;
         const std::uint32_t name = r.repeated(0x20, 'n', 0xFFFF);
         const std::uint64_t names_table = 0x20 + 2 + 2 * 0xFFFF + 2, data = names_table + 16 + 8 * 600;
         r.table(0, {{r.string(0x10, "T"), subdir(names_table)}});
         r.table(names_table, Entries(600, {name, static_cast<std::uint32_t>(data)}));
         r.data_entry(data, data + 16, "DATA");
         return r;
       },
       kShared},
      // The long string is one name's only language but is read anew through each of 20 names.
      {"language entries naming one long string", [] { return languages_naming_one_string(20, 1); }, kShared},
      {"language entries of one table naming one long string", [] { return languages_naming_one_string(1, 600); },
       kShared},
      // 64 types whose names tables, each claiming 512 entries, begin 8 bytes apart: 32,832 entries
      // read from a 5 KB file.
      {"names tables over each other, leading to data entries",
       [] { return test::overlapping_names_tables(64, 512); }, kOverlap},
      {"names tables over each other, leading to one languages table",
       [] { return test::overlapping_names_tables(16, 0x80050000); }, kOverlap},
      {"languages tables over each other", [] { return overlapping_languages_tables(64, 512); }, kOverlap},
      {"name strings over each other", names_laid_over_each_other, kStringsOverlap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dll = parse_resource_dll(test::image_of(c.make()).bytes);
    ASSERT_FALSE(dll.has_value());
    EXPECT_EQ(dll.error().kind(), ResourceError::Kind::InvalidPe);
    EXPECT_EQ(dll.error().message(), c.message);
  }
}

// Only what the walk would read is charged: a table that fails at a name outside the file fails
// with OutOfBounds, whatever its later entries would have cost.
TEST(WalkBudget, WhatIsNotReadIsNotCharged) {
  struct Case {
    const char* what;
    std::function<HandRsrc()> make;
  };
  const Case cases[] = {
      {"a name outside the file before two naming one long string",
       [] {
         HandRsrc r;
         const std::uint32_t name = r.repeated(0x40, 'n', 0xFFFF);
         const auto data = static_cast<std::uint32_t>(0x40 + 2 + 2 * 0xFFFF + 2);
         r.data_entry(data, data + 16, "DATA");
         r.table(0, {{kNameOutside, data}, {name, data}, {name, data}});
         return r;
       }},
      // Table B starts 8 bytes before the sound names table A: B's count is A's TimeDateStamp and
      // its first entry A's version fields, neither of which A's reading looks at.
      {"a table over a sound one, failing at its first name",
       [] {
         HandRsrc r;
         constexpr std::uint64_t kA = 0x40, kNames = 1'000, kData = kA + 16 + 8 * kNames;
         const std::uint32_t type_name = r.string(0x20, "T");
         r.table(0, {{type_name, subdir(kA)}, {type_name, subdir(kA - 8)}});
         r.table(kA, Entries(kNames, {0, static_cast<std::uint32_t>(kData)}));
         for (std::uint32_t i = 0; i < kNames; ++i) r.u32(kA + 16 + 8 * i, i);  // ids 0 to 999
         r.u32(kA + 4, 0xFFFF);        // A's TimeDateStamp: B's NumberOfNamedEntries
         r.u32(kA + 8, kNameOutside);  // A's MajorVersion and MinorVersion: B's first Name
         r.data_entry(kData, kData + 16, "DATA");
         return r;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dll = parse_resource_dll(test::image_of(c.make()).bytes);
    ASSERT_FALSE(dll.has_value());
    EXPECT_EQ(dll.error().kind(), ResourceError::Kind::OutOfBounds);
  }
}

// One table's names alone can overdraw what the whole file allows.
TEST(WalkBudget, OneTableReadAloneIsBounded) {
  const HandRsrc rsrc = test::types_sharing_one_name(600, 0xFFFF);
  const test::PeImage image = test::image_of(rsrc);
  const std::uint64_t root = test::root_of(image, rsrc);
  const auto entries = read_resource_directory(image.bytes, root, root);
  ASSERT_FALSE(entries.has_value());
  EXPECT_EQ(entries.error().message(), kShared);

  // A table names each entry once, so its names fit in the file: one name of 65,535 units in a
  // 132 KB file is read, the same name twice is more than the file could hold.
  for (const std::uint32_t names : {1u, 2u}) {
    SCOPED_TRACE(names);
    const HandRsrc few = test::types_sharing_one_name(names, 0xFFFF);
    const test::PeImage small = test::image_of(few);
    ASSERT_LT(small.bytes.size(), 4u * 0xFFFF);
    const auto read = read_resource_directory(small.bytes, test::root_of(small, few), test::root_of(small, few));
    if (names == 2) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(), kShared);
      continue;
    }
    ASSERT_TRUE(read.has_value()) << read.error().message();
    ASSERT_EQ(read->size(), 1u);
    std::string name;
    for (int i = 0; i < 0xFFFF; ++i) name += "\xE3\x81\x82";  // U+3042
    EXPECT_EQ((*read)[0].name, name);
  }
}

// The bound depends on the file's length alone: the same directory parses in a file of the length
// that allows just what it reads, and is refused in a file one byte shorter.
TEST(WalkBudget, BothSidesOfTheBound) {
  // Entries: 4 types whose names tables, 8 bytes apart, each read 100 entries {id 1, a data entry}:
  // 404 entries in all, allowed from 8 * 404 bytes on.
  {
    SCOPED_TRACE("entries");
    test::PeImage image = test::image_of(test::overlapping_names_tables(4, 100));
    ASSERT_LT(image.bytes.size(), 8 * 404u);
    image.cut(8 * 404);
    const auto dll = parse_resource_dll(image.bytes);
    ASSERT_TRUE(dll.has_value()) << dll.error().message();
    EXPECT_EQ(dll->index.size(), 1u);
    // The data entry, 100 bytes into the section, is read from the run: {100, 1, 100, 1}.
    EXPECT_EQ(dll->index.at("#1").rva, 100u);
    EXPECT_EQ(dll->index.at("#1").size, 1u);

    image.cut(8 * 404 - 1);
    const auto refused = parse_resource_dll(image.bytes);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), kOverlap);
  }
  // Names: 32 types named "T" whose own names tables name the same 4 strings of 500 units: 64,032
  // units in all, allowed from 2 * ceil(64,032 / 16) = 8,004 bytes on.
  {
    SCOPED_TRACE("names");
    HandRsrc r;
    constexpr std::uint64_t kTypes = 32, kNames = 4, kStrings = 16 + 8 * kTypes, kTables = kStrings + 4 + kNames * 1002;
    constexpr std::uint64_t kData = kTables + kTypes * (16 + 8 * kNames);
    const std::uint32_t type_name = r.string(kStrings, "T");
    Entries types, names;
    for (std::uint64_t i = 0; i < kNames; ++i) {
      const std::string text = std::string(499, 'a' + static_cast<char>(i)) + ".";
      names.push_back({r.string(kStrings + 4 + 1002 * i, text), static_cast<std::uint32_t>(kData)});
    }
    for (std::uint64_t t = 0; t < kTypes; ++t) {
      types.push_back({type_name, subdir(kTables + t * (16 + 8 * kNames))});
      r.table(kTables + t * (16 + 8 * kNames), names);
    }
    r.table(0, types);
    r.data_entry(kData, kData + 16, "DATA");
    test::PeImage image = test::image_of(r);
    ASSERT_LT(image.bytes.size(), 8'004u);
    image.cut(8'004);
    const auto dll = parse_resource_dll(image.bytes);
    ASSERT_TRUE(dll.has_value()) << dll.error().message();
    EXPECT_EQ(dll->index.size(), 2 * kNames);  // each name and its stem
    EXPECT_EQ(dll->index.count(std::string(499, 'D')), 1u);

    image.cut(8'003);
    const auto refused = parse_resource_dll(image.bytes);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), kShared);
  }
}

// Keys: 9 types whose names tables name 450 strings laid over each other in one run of capital
// letters; each string's length word is a letter of the run (65 to 90 units), so every name is a
// key of its own, with no stem beyond itself. The index gains the names' lengths in bytes: allowed
// from a file of a quarter of that on.
TEST(WalkBudget, BothSidesOfTheKeyBound) {
  constexpr std::uint64_t kTypes = 9, kPerType = 50, kRun = 0x200, kUnits = 2'000, kData = 0x100;
  HandRsrc r;
  std::uint32_t seed = 1;
  std::vector<std::uint16_t> run(kUnits);
  for (std::uint16_t& unit : run) {
    seed = seed * 1664525u + 1013904223u;
    unit = static_cast<std::uint16_t>('A' + (seed >> 16) % 26);
  }
  for (std::uint64_t k = 0; k < kUnits; ++k) r.u16(kRun + 2 * k, run[k]);
  r.data_entry(kData, kData + 16, "DATA");
  const std::uint64_t tables = kRun + 2 * kUnits;
  const std::uint32_t type_name = r.string(0x20, "T");
  Entries types;
  std::uint64_t key_bytes = 0;
  for (std::uint64_t t = 0; t < kTypes; ++t) {
    const std::uint64_t table = tables + t * (16 + 8 * kPerType);
    types.push_back({type_name, subdir(table)});
    Entries names;
    for (std::uint64_t i = 0; i < kPerType; ++i) {
      const std::uint64_t k = 3 * (t * kPerType + i);  // below kUnits - 90
      key_bytes += run[k];
      names.push_back({0x80000000 | static_cast<std::uint32_t>(kRun + 2 * k), static_cast<std::uint32_t>(kData)});
    }
    r.table(table, names);
  }
  r.table(0, types);

  test::PeImage image = test::image_of(r);
  const std::uint64_t inside = (key_bytes + 3) / 4;
  ASSERT_LT(image.bytes.size(), inside);
  image.cut(inside);
  const auto dll = parse_resource_dll(image.bytes);
  ASSERT_TRUE(dll.has_value()) << dll.error().message();
  EXPECT_EQ(dll->index.size(), kTypes * kPerType);

  image.cut(inside - 1);
  const auto refused = parse_resource_dll(image.bytes);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), kStringsOverlap);
}

// Twelve types name the same 200 resources through shared strings of 2,000 units, as a linker that
// stores each string once lays them out; each type's resource has its own languages table and data.
// The walk decodes 10.7 times what the file could hold unshared.
TEST(WalkBudget, NamesSharedAcrossADozenTypesParse) {
  constexpr std::uint64_t kTypes = 12, kNames = 200, kUnits = 2'000;
  constexpr std::uint64_t kTypeNames = 16 + 8 * kTypes, kNameStrings = kTypeNames + 8 * kTypes;
  constexpr std::uint64_t kNamesTables = kNameStrings + kNames * (2 + 2 * kUnits);
  constexpr std::uint64_t kLanguages = kNamesTables + kTypes * (16 + 8 * kNames);
  constexpr std::uint64_t kDataEntries = kLanguages + kTypes * kNames * 24;
  constexpr std::uint64_t kPayloads = kDataEntries + kTypes * kNames * 16;
  const auto name_of = [](std::uint64_t i) {
    std::string name = "picture_" + std::to_string(i) + "_";
    name.resize(kUnits - 4, 'x');
    return name + ".jpg";
  };
  const auto payload_of = [](std::uint64_t t, std::uint64_t i) { return std::to_string(t) + ":" + std::to_string(i); };

  HandRsrc r;
  std::vector<std::uint32_t> name_words;
  for (std::uint64_t i = 0; i < kNames; ++i) name_words.push_back(r.string(kNameStrings + i * (2 + 2 * kUnits), name_of(i)));
  Entries types;
  for (std::uint64_t t = 0; t < kTypes; ++t) {
    const std::uint64_t names_table = kNamesTables + t * (16 + 8 * kNames);
    types.push_back({r.string(kTypeNames + 8 * t, "T" + std::to_string(t + 10)), subdir(names_table)});
    Entries names;
    for (std::uint64_t i = 0; i < kNames; ++i) {
      const std::uint64_t n = t * kNames + i, languages = kLanguages + 24 * n;
      names.push_back({name_words[i], subdir(languages)});
      r.table(languages, {{0x409, static_cast<std::uint32_t>(kDataEntries + 16 * n)}});
      r.data_entry(kDataEntries + 16 * n, kPayloads + 8 * n, payload_of(t, i));
    }
    r.table(names_table, names);
  }
  r.table(0, types);

  const auto dll = parse_resource_dll(test::image_of(r).bytes);
  ASSERT_TRUE(dll.has_value()) << dll.error().message();
  EXPECT_EQ(dll->index.size(), 2 * kNames);  // each name and its stem, from the first type
  for (const std::uint64_t i : {0u, 117u, 199u}) {
    const std::string name = name_of(i);
    SCOPED_TRACE(name);
    for (const std::string& lookup : {name, name.substr(0, name.size() - 4)}) {
      const auto view = find_resource(*dll, lookup);
      ASSERT_TRUE(view.has_value());
      EXPECT_EQ(std::string(view->begin(), view->end()), payload_of(0, i));
    }
  }
}

}  // namespace
}  // namespace brjny
