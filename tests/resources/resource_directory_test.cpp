#include "resources/resource_directory.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "support/pe_builder.h"

namespace brjny {
namespace {

using test::PeImage;

constexpr std::uint32_t kHighBit = 0x80000000;
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> contents(const ResourceIndex& index) {
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> out;
  for (const auto& [key, location] : index) out[key] = {location.rva, location.size};
  return out;
}

// ---- the key rule ----

TEST(ResourceKey, Rule) {
  struct Case {
    std::string name, key;
  };
  const Case cases[] = {
      {"title_background.jpg", "TITLE_BACKGROUND.JPG"},
      {"a.b.c", "A.B.C"},
      {"a.", "A."},
      {".x", ".X"},
      {"..x", "..X"},
      {"readme", "README"},
      {"dir\\x.jpg", "DIR\\X.JPG"},
      {"dir/sub/", "DIR/SUB/"},
      {"a/..", "A/.."},
      {"c:x.jpg", "C:X.JPG"},
      {"std:x.jpg", "X.JPG"},
      {" std:x.jpg", "STD:X.JPG"},  // white space in front keeps the prefix
      {"STD:x.jpg", "STD:X.JPG"},   // only the lower-case prefix is dropped
      {"Std:x", "STD:X"},
      {"std:std:x", "STD:X"},  // dropped once
      {"std: x.jpg\t", "X.JPG"},  // trimmed after the prefix is dropped
      {"std:", ""},
      {"std", "STD"},
      {" x.jpg ", "X.JPG"},
      {"a b", "A B"},  // inner white space stays
      {"caf\xC3\xA9.jpg", "CAF\xC3\xA9.JPG"},  // only ASCII letters change case
      {"\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\xA9"},
      {"#101", "#101"},
      {"", ""},
      {"@[`{", "@[`{"},  // the bytes just outside a-z and A-Z stay
      {"@[`{azAZ\xE1\xFA", "@[`{AZAZ\xE1\xFA"},  // so do they in a longer name, and a-z with the top bit set
      {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
      {"\xFF" "a \xE2\x80", "\xFF" "A \xE2\x80"},  // not UTF-8: handled byte for byte, no trim
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resource_key(c.name), c.key);
  }
}

TEST(ResourceKey, WhiteSpaceSetIsExactlyTheListedOne) {
  const std::string white[] = {
      "\t", "\n", "\v", "\f", "\r", " ",
      "\xC2\x85",      // U+0085
      "\xC2\xA0",      // U+00A0
      "\xE1\x9A\x80",  // U+1680
      "\xE2\x80\x80",  // U+2000
      "\xE2\x80\x85",  // U+2005
      "\xE2\x80\x8A",  // U+200A
      "\xE2\x80\xA8",  // U+2028
      "\xE2\x80\xA9",  // U+2029
      "\xE2\x80\xAF",  // U+202F
      "\xE2\x81\x9F",  // U+205F
      "\xE3\x80\x80",  // U+3000
  };
  for (const std::string& w : white) {
    SCOPED_TRACE(testing::PrintToString(w));
    EXPECT_EQ(resource_key(w + "a" + w), "A");
    EXPECT_EQ(resource_key(w + w + " a b " + w + "\t" + w), "A B");
    EXPECT_EQ(resource_key("std:" + w + "a"), "A");
    EXPECT_EQ(resource_key(w), "");
  }
  // Neighbours of the set, and characters often taken for white space, stay.
  const std::string kept[] = {
      std::string(1, '\0'),
      "\x08",          // U+0008
      "\x0E",          // U+000E
      "\x1C", "\x1D", "\x1E", "\x1F",  // U+001C-U+001F
      "\x21",          // U+0021
      "\xC2\x84",      // U+0084
      "\xC2\x86",      // U+0086
      "\xC2\x9F",      // U+009F
      "\xC2\xA1",      // U+00A1
      "\xE1\x9A\x81",  // U+1681
      "\xE1\xA0\x8E",  // U+180E
      "\xE2\x80\x8B",  // U+200B
      "\xE2\x80\xA7",  // U+2027
      "\xE2\x80\xAA",  // U+202A
      "\xE2\x80\xAE",  // U+202E
      "\xE2\x80\xB0",  // U+2030
      "\xE2\x81\x9E",  // U+205E
      "\xE2\x81\xA0",  // U+2060
      "\xE3\x80\x81",  // U+3001
      "\xEF\xBB\xBF",  // U+FEFF
  };
  for (const std::string& k : kept) {
    SCOPED_TRACE(testing::PrintToString(k));
    EXPECT_EQ(resource_key(k + "a" + k), k + "A" + k);
    EXPECT_EQ(resource_key(" " + k + " "), k);
  }
}

// Long runs of white space end at the first byte that is not part of it, wherever that stands:
// the key keeps that byte and all after it (before it, at the end).
TEST(ResourceKey, LongRunsOfWhiteSpaceEndAtTheFirstOtherByte) {
  // Every character of the set once: 61 bytes.
  const std::string run =
      "\t\n\v\f\r \u0085\u00A0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200A\u2028"
      "\u2029\u202F\u205F\u3000";
  ASSERT_EQ(run.size(), 61u);
  EXPECT_EQ(resource_key(run + run + "a" + run + run), "A");
  const std::string others[] = {
      "\xE2\x80",      // U+2000 cut short
      "\x85",          // a continuation byte alone
      "\xE2\x80\x8B",  // U+200B
      "\xC0\xA0",      // U+0020 in an overlong form
      "\x1C",
  };
  for (const std::string& other : others) {
    for (std::size_t at = 0; at <= run.size(); ++at) {
      if (at < run.size() && (static_cast<unsigned char>(run[at]) & 0xC0) == 0x80) continue;  // inside a character
      SCOPED_TRACE(testing::PrintToString(other) + " after " + std::to_string(at) + " bytes");
      const std::string head = run.substr(0, at), tail = run.substr(at);
      EXPECT_EQ(resource_key(run + head + other + tail + "a"), other + tail + "A");
      EXPECT_EQ(resource_key("a" + head + other + tail + run), "A" + head + other);
    }
  }
}

// ---- reading one table ----

// A table at offset 0 (also the root) with one string-named entry whose name is `units`, the
// string ending the file.
PeImage one_name_table(const std::u16string& units) {
  PeImage t;
  t.put_u16(12, 1);                  // NumberOfNamedEntries
  t.put_u16(14, 0);                  // NumberOfIdEntries
  t.put_u32(16, kHighBit | 24);      // Name: string at root + 24
  t.put_u32(20, 0x00000123);         // OffsetToData
  t.put_u16(24, static_cast<std::uint16_t>(units.size()));  // Length
  t.cut(26);
  for (std::size_t i = 0; i < units.size(); ++i) t.put_u16(26 + 2 * i, units[i]);
  return t;
}

TEST(ReadResourceDirectory, DecodesUtf16NamesWithReplacement) {
  struct Case {
    const char* what;
    std::u16string units;
    std::string text;
  };
  const std::string r = kReplacement;
  const Case cases[] = {
      {"ascii", u"abc", "abc"},
      {"empty", u"", ""},
      {"two-byte", {0x00E9}, "\xC3\xA9"},
      {"three-byte", {0x20AC}, "\xE2\x82\xAC"},
      {"U+FFFF", {0xFFFF}, "\xEF\xBF\xBF"},
      {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"highest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
      {"high then other", {0xD83D, 0x0041}, r + "A"},
      {"lone low", {0xDC00}, r},
      {"high at the end", {0x0041, 0xD83D}, "A" + r},
      {"high then pair", {0xD83D, 0xD83D, 0xDE00}, r + "\xF0\x9F\x98\x80"},
      {"low then high", {0xDE00, 0xD83D}, r + r},
      {"nul does not end the name", {0x0041, 0x0000, 0x0042}, std::string("A\0B", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PeImage t = one_name_table(c.units);
    const auto entries = read_resource_directory(t.bytes, 0, 0);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, c.text);
    EXPECT_EQ((*entries)[0].offset_to_data, 0x123u);
  }
}

TEST(ReadResourceDirectory, IdsAndEntryOrder) {
  PeImage t;
  t.put_u16(12, 1);  // NumberOfNamedEntries
  t.put_u16(14, 4);  // NumberOfIdEntries: the sum counts, each entry's high bit decides its kind
  const std::uint32_t ids[] = {0, 101, 0x00010001, 0x7FFFFFFF};
  for (std::size_t j = 0; j < 4; ++j) {
    t.put_u32(16 + 8 * j, ids[j]);                                  // Name: an id
    t.put_u32(20 + 8 * j, static_cast<std::uint32_t>(kHighBit | j));  // OffsetToData, kept whole
  }
  t.put_u32(48, kHighBit | 56);  // Name of the last entry, among the "id" half: string "#101"
  t.put_u32(52, 7);
  t.put_u16(56, 4);  // Length
  for (std::size_t i = 0; i < 4; ++i) t.put_u16(58 + 2 * i, u"#101"[i]);

  const auto entries = read_resource_directory(t.bytes, 0, 0);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 5u);
  const std::pair<std::string, std::uint32_t> expected[] = {
      {"#0", kHighBit | 0}, {"#101", kHighBit | 1}, {"#65537", kHighBit | 2},
      {"#2147483647", kHighBit | 3}, {"#101", 7}};
  for (std::size_t j = 0; j < 5; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ((*entries)[j].name, expected[j].first);
    EXPECT_EQ((*entries)[j].offset_to_data, expected[j].second);
  }
}

TEST(ReadResourceDirectory, Bounds) {
  struct Case {
    const char* what;
    PeImage file;
    std::uint64_t root, table;
    std::optional<std::size_t> entries;  // none: OutOfBounds
  };
  const auto empty_table = [](std::uint64_t table, std::uint64_t length) {
    PeImage t;
    t.put_u16(table + 12, 0).put_u16(table + 14, 0);
    return t.cut(length);
  };
  // Three id entries declared; `fitting` of them present.
  const auto three_entries = [](std::uint64_t fitting) {
    PeImage t;
    t.put_u16(12, 0).put_u16(14, 3);                          // NumberOf{Named,Id}Entries
    for (std::uint32_t j = 0; j < 3; ++j) t.put_u32(16 + 8 * j, j).put_u32(20 + 8 * j, 0);
    return t.cut(16 + 8 * fitting);
  };
  const auto name_cut = [](std::int64_t delta) {
    PeImage t = one_name_table(u"ab");
    return t.cut(static_cast<std::uint64_t>(static_cast<std::int64_t>(t.bytes.size()) + delta));
  };
  const Case cases[] = {
      {"empty table ends at the end", empty_table(0, 16), 0, 0, 0},
      {"empty table one byte short", empty_table(0, 15), 0, 0, std::nullopt},
      {"empty table away from the root", empty_table(8, 24), 0, 8, 0},
      {"same, one byte short", empty_table(8, 23), 0, 8, std::nullopt},
      {"table past the end", empty_table(0, 16), 0, 17, std::nullopt},
      {"table offset near 2^64", empty_table(0, 16), 0, std::numeric_limits<std::uint64_t>::max() - 8, std::nullopt},
      {"all entries fit", three_entries(3), 0, 0, 3},
      {"last entry missing a byte", three_entries(3).cut(16 + 8 * 3 - 1), 0, 0, std::nullopt},
      {"counts claim more than the file holds", three_entries(2), 0, 0, std::nullopt},
      {"name ends at the end", name_cut(0), 0, 0, 1},
      {"name one byte short", name_cut(-1), 0, 0, std::nullopt},
      {"length word ends at the end, Length 0", one_name_table(u""), 0, 0, 1},
      {"length word cut", one_name_table(u"").cut(25), 0, 0, std::nullopt},
      {"name offset from a root near 2^64 does not wrap", one_name_table(u"ab"),
       std::numeric_limits<std::uint64_t>::max() - 8, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto entries = read_resource_directory(c.file.bytes, c.root, c.table);
    if (c.entries) {
      ASSERT_TRUE(entries.has_value()) << entries.error().message();
      EXPECT_EQ(entries->size(), *c.entries);
    } else {
      ASSERT_FALSE(entries.has_value());
      EXPECT_EQ(entries.error().kind(), ResourceError::Kind::OutOfBounds);
      EXPECT_EQ(entries.error().message(), "resource directory out of bounds");
    }
  }
}

TEST(ReadResourceDirectory, LengthOneTooLargeFails) {
  PeImage t = one_name_table(u"ab");
  ASSERT_TRUE(read_resource_directory(t.bytes, 0, 0).has_value());
  t.put_u16(24, 3);  // Length one greater than the units the file holds
  const auto entries = read_resource_directory(t.bytes, 0, 0);
  ASSERT_FALSE(entries.has_value());
  EXPECT_EQ(entries.error().kind(), ResourceError::Kind::OutOfBounds);
}

TEST(ReadResourceDirectory, NameOffsetsCountFromTheRoot) {
  // Root at 0, the table read at 32: the name string's offset is taken from the root.
  PeImage t;
  t.put_u16(32 + 12, 1);            // NumberOfNamedEntries
  t.put_u32(32 + 16, kHighBit | 4);  // Name: string at root + 4
  t.put_u32(32 + 20, 0);
  t.put_u16(4, 1).put_u16(6, 'Q');  // Length 1, "Q"
  const auto entries = read_resource_directory(t.bytes, 0, 32);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "Q");
}

// ---- indexing one data entry ----

// Data entries of 16 bytes back to back; entry i has RVA 0x1000 + i and size 10 * i.
PeImage data_entries(std::uint32_t count) {
  PeImage t;
  for (std::uint32_t i = 0; i < count; ++i) {
    t.put_u32(16 * i, 0x1000 + i);  // OffsetToData (an RVA)
    t.put_u32(16 * i + 4, 10 * i);  // Size
    t.put_u32(16 * i + 8, 0);       // CodePage
    t.put_u32(16 * i + 12, 0);      // Reserved
  }
  return t;
}

using Contents = std::map<std::string, std::pair<std::uint32_t, std::uint32_t>>;

TEST(IndexResourceEntry, KeyAndStemAlias) {
  struct Case {
    std::string name;
    Contents index;  // after indexing the name alone
  };
  const std::pair<std::uint32_t, std::uint32_t> at{0x1001, 10};
  const Case cases[] = {
      {"title_background.jpg", {{"TITLE_BACKGROUND.JPG", at}, {"TITLE_BACKGROUND", at}}},
      {"a.b.c", {{"A.B.C", at}, {"A.B", at}}},
      {"a.", {{"A.", at}, {"A", at}}},
      {".x", {{".X", at}}},
      {"..x", {{"..X", at}, {".", at}}},
      {"readme", {{"README", at}}},
      {"dir\\x.jpg", {{"DIR\\X.JPG", at}, {"X", at}}},
      {"dir/sub/", {{"DIR/SUB/", at}, {"SUB", at}}},
      {"a/..", {{"A/..", at}}},
      {"c:x.jpg", {{"C:X.JPG", at}, {"X", at}}},
      {"std:x.jpg", {{"X.JPG", at}, {"X", at}}},
      {" std:x.jpg", {{"STD:X.JPG", at}, {"STD:X", at}}},
      {"STD:x.jpg", {{"STD:X.JPG", at}, {"STD:X", at}}},
      {" x.jpg ", {{"X.JPG", at}, {"X", at}}},
      {"caf\xC3\xA9.jpg", {{"CAF\xC3\xA9.JPG", at}, {"CAF\xC3\xA9", at}}},
      {"#101", {{"#101", at}}},
      {"", {{"", at}}},
  };
  const PeImage file = data_entries(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceIndex index;
    ASSERT_TRUE(index_resource_entry(file.bytes, 0, c.name, 16, index).has_value());
    EXPECT_EQ(contents(index), c.index);
  }
}

TEST(IndexResourceEntry, FirstEntryWinsAndAliasesNeverReplace) {
  struct Case {
    std::vector<std::string> names;  // indexed in order; the i-th with data entry i
    Contents index;
  };
  const std::pair<std::uint32_t, std::uint32_t> first{0x1000, 0}, second{0x1001, 10};
  const Case cases[] = {
      {{"logo.jpg", "LOGO.JPG"}, {{"LOGO.JPG", first}, {"LOGO", first}}},
      {{"logo.jpg", "logo"}, {{"LOGO.JPG", first}, {"LOGO", first}}},
      {{"logo", "logo.jpg"}, {{"LOGO", first}, {"LOGO.JPG", second}}},
      {{"logo.jpg", "logo.png"}, {{"LOGO.JPG", first}, {"LOGO", first}, {"LOGO.PNG", second}}},
      {{" x.jpg ", "std:x.jpg"}, {{"X.JPG", first}, {"X", first}}},
      // The second name's key is taken, so its stem 'p' is not entered although 'P' is free.
      {{"p.q/ ", "p.q/"}, {{"P.Q/", first}, {"", first}}},
      {{"a.jpg", "#101", "a"}, {{"A.JPG", first}, {"A", first}, {"#101", second}}},
  };
  const PeImage file = data_entries(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    ResourceIndex index;
    for (std::uint32_t i = 0; i < c.names.size(); ++i) {
      ASSERT_TRUE(index_resource_entry(file.bytes, 0, c.names[i], 16 * i, index).has_value());
    }
    EXPECT_EQ(contents(index), c.index);
  }
}

TEST(IndexResourceEntry, DataEntryBounds) {
  struct Case {
    const char* what;
    std::uint64_t length, root;
    std::uint32_t entry;
    bool fits;
  };
  const Case cases[] = {
      {"ends at the end", 32, 0, 16, true},
      {"one byte beyond", 31, 0, 16, false},
      {"counted from the root", 36, 4, 16, true},
      {"counted from the root, one byte beyond", 35, 4, 16, false},
      {"entry far past the end", 32, 0, 0xFFFFFFF0, false},
      {"root near 2^64 does not wrap", 32, std::numeric_limits<std::uint64_t>::max() - 4, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeImage file;
    const std::uint64_t at = c.root + c.entry < c.length ? c.root + c.entry : 0;  // where the entry would be
    file.put_u32(at, 0xAB).put_u32(at + 4, 3).cut(c.length);                    // OffsetToData, Size
    ResourceIndex index;
    index["KEEP"] = {1, 2};
    const auto r = index_resource_entry(file.bytes, c.root, "x.bin", c.entry, index);
    if (c.fits) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(contents(index), (Contents{{"KEEP", {1, 2}}, {"X.BIN", {0xAB, 3}}, {"X", {0xAB, 3}}}));
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().kind(), ResourceError::Kind::OutOfBounds);
      EXPECT_EQ(contents(index), (Contents{{"KEEP", {1, 2}}}));
    }
  }
}

}  // namespace
}  // namespace brjny
