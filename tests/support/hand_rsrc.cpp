/*
 * Writes resource-directory structures byte by byte into a growing little-endian buffer and
 * composes them into sections whose tables share, overlap or lead back to each other. Each
 * HandRsrc writer first grows the buffer to cover what it writes, so builders can place parts at
 * any offset and in any order, and any gap stays zero. Builders work out every offset first, then
 * write names, tables and data entries at those offsets. image_of wraps the bytes in a PE as its
 * one section, and root_of finds where that section starts in the file. The flood builders first
 * fill a standard unordered container to learn its bucket count and the key a bucket walk reaches
 * last.
 */
#include "support/hand_rsrc.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace brjny::test {
namespace {

constexpr std::uint32_t kHighBit = 0x80000000;

// Rounds up to a multiple of `to`: align(13, 4) is (13 + 3) / 4 * 4 = 16, and an exact multiple
// stays as it is.
std::uint64_t align(std::uint64_t at, std::uint64_t to) { return (at + to - 1) / to * to; }

// Characters that the key rule leaves as they are and a path gives no meaning to: printable ASCII
// but for lower-case letters, white space, '.', '/', '\', ':' and '"'.
constexpr std::string_view kPlainChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()*+,-;<=>?@[]^_`{|}~";

// What a lookup of the container meets last in the bucket.
template <typename Map>
typename Map::key_type met_last(const Map& map, std::size_t bucket) {
  // A default-made key is what an empty bucket gives back.
  typename Map::key_type last{};
  // Walks the bucket's local iterators in order, keeping each key, so the one visited last wins.
  for (auto it = map.begin(bucket); it != map.end(bucket); ++it) last = it->first;
  return last;
}

}  // namespace

// Only ever enlarges; the bytes that resize adds are zero, which leaves unwritten fields such as
// Characteristics and TimeDateStamp at 0.
void HandRsrc::grow(std::uint64_t size) {
  if (bytes.size() < size) bytes.resize(size);
}

// Little-endian, low byte first: 0x1234 is stored as 34 12.
void HandRsrc::u16(std::uint64_t at, std::uint16_t v) {
  grow(at + 2);
  bytes[at] = static_cast<std::uint8_t>(v);
  bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Low half first, so 0x80000010 is stored as 10 00 00 80.
void HandRsrc::u32(std::uint64_t at, std::uint32_t v) {
  u16(at, static_cast<std::uint16_t>(v));
  u16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

void HandRsrc::table(std::uint64_t at, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
  // Covers the header even for an empty table, so an entryless table still takes 16 zeroed bytes.
  grow(at + 16 + 8 * entries.size());
  // Ids are capped at 65,535 and the rest count as named: 70,000 entries give 65,535 id entries
  // and 4,465 named ones.
  const auto ids = static_cast<std::uint16_t>(std::min<std::size_t>(entries.size(), 0xFFFF));
  u16(at + 12, static_cast<std::uint16_t>(entries.size() - ids));  // NumberOfNamedEntries
  u16(at + 14, ids);                                               // NumberOfIdEntries
  for (std::size_t j = 0; j < entries.size(); ++j) {
    u32(at + 16 + 8 * j, entries[j].first);
    u32(at + 16 + 8 * j + 4, entries[j].second);
  }
}

// Each character is zero-extended to one 16-bit unit after the length word; the result is the high
// bit plus the offset, so text at 0x28 gives 0x80000028.
std::uint32_t HandRsrc::string(std::uint64_t at, std::string_view text) {
  u16(at, static_cast<std::uint16_t>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) u16(at + 2 + 2 * i, static_cast<unsigned char>(text[i]));
  return kHighBit | static_cast<std::uint32_t>(at);
}

// Takes 2 + 2 * count bytes: the count word, then `count` copies of `unit`.
std::uint32_t HandRsrc::repeated(std::uint64_t at, char16_t unit, std::uint16_t count) {
  u16(at, count);
  for (std::uint64_t i = 0; i < count; ++i) u16(at + 2 + 2 * i, unit);
  return kHighBit | static_cast<std::uint32_t>(at);
}

// OffsetToData is an RVA, so a payload at section offset 0x40 is recorded as 0x1040.
void HandRsrc::data_entry(std::uint64_t at, std::uint64_t payload_at, std::string_view payload) {
  u32(at, kHandRsrcRva + static_cast<std::uint32_t>(payload_at));  // OffsetToData
  u32(at + 4, static_cast<std::uint32_t>(payload.size()));         // Size
  // Grows past Size so that CodePage and Reserved exist and stay zero.
  grow(at + 16);
  // The copy writes through existing elements, so room for the payload must be made first.
  grow(payload_at + payload.size());
  std::copy(payload.begin(), payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(payload_at));
}

// The high bit marks a subdirectory: a table at 0x30 gives 0x80000030.
std::uint32_t subdir(std::uint64_t table) { return kHighBit | static_cast<std::uint32_t>(table); }

// The section's bytes are exactly the hand-written ones, and the resource directory points at
// their RVA; no tree is given to build_pe, so it lays out none of its own.
PeImage image_of(const HandRsrc& rsrc) {
  PeSpec spec;
  SectionSpec section;
  section.raw = rsrc.bytes;
  section.virtual_address = kHandRsrcRva;
  spec.sections.push_back(std::move(section));
  spec.resource_rva = kHandRsrcRva;
  return build_pe(spec);
}

// build_pe writes the section last and pads nothing after it, so its start is the file's length
// less the section's.
std::uint64_t root_of(const PeImage& image, const HandRsrc& rsrc) { return image.bytes.size() - rsrc.bytes.size(); }

HandRsrc types_sharing_one_name(std::uint32_t entries, std::uint16_t units) {
  HandRsrc r;
  // The shared name follows the root table: 3 entries put it at 16 + 24 = 40.
  const std::uint64_t name = 16 + 8 * std::uint64_t{entries};
  // Data starts on a 4-byte boundary after the string: with 40 and 5 units, 40 + 2 + 10 = 52,
  // which is already aligned.
  const std::uint64_t data = (name + 2 + 2 * std::uint64_t{units} + 3) / 4 * 4;
  // U+3042 takes three bytes in UTF-8, as much as any one unit can.
  const std::uint32_t name_word = r.repeated(name, 0x3042, units);
  // Every entry carries the same name word and the same data-entry offset, which has no high bit.
  r.table(0, std::vector<std::pair<std::uint32_t, std::uint32_t>>(entries, {name_word, static_cast<std::uint32_t>(data)}));
  // The payload sits just after the 16-byte data entry.
  r.data_entry(data, data + 16, "DATA");
  return r;
}

HandRsrc overlapping_names_tables(std::uint32_t types, std::uint32_t offset_to_data) {
  HandRsrc r;
  // The type name follows the root table of `types` entries.
  const std::uint64_t type_name = 16 + 8 * std::uint64_t{types};
  const std::uint64_t run = type_name + 8;  // the type name "T" takes 4 bytes
  // A table header's two counts land on the OffsetToData of the entry after the one it starts on;
  // for 0x80000100 the count is 0x0100 + 0x8000 = 33,024.
  const std::uint64_t count = (offset_to_data & 0xFFFF) + (offset_to_data >> 16);
  // The last shifted table starts 8 * (types - 1) in and reads its header and `count` entries.
  const std::uint64_t run_words = types + 1 + count;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> roots;
  roots.reserve(types);
  const std::uint32_t name_word = r.string(type_name, "T");
  // Table j starts at run + 8 * j, one entry further into the run than table j - 1.
  for (std::uint32_t j = 0; j < types; ++j) roots.push_back({name_word, subdir(run + 8 * std::uint64_t{j})});
  r.table(0, roots);
  // With 2 types and a count of 3 this writes 6 entries, ending where the last table (at run + 8)
  // ends: 8 + 16 + 24 = 48 bytes into the run.
  for (std::uint64_t i = 0; i < run_words; ++i) {
    r.u32(run + 8 * i, 1);                    // Name: id 1
    r.u32(run + 8 * i + 4, offset_to_data);  // OffsetToData
  }
  // The masked word is the languages table's offset; its one entry takes bytes 16 to 24, so the
  // data entry goes at +24 and its payload at +40.
  if (offset_to_data & kHighBit) {
    const std::uint64_t languages = offset_to_data & ~kHighBit;
    r.table(languages, {{0x409, static_cast<std::uint32_t>(languages + 16 + 8)}});
    r.data_entry(languages + 24, languages + 40, "DATA");
  }
  return r;
}

HandRsrc languages_of_one_long_name(std::uint32_t languages) {
  HandRsrc r;
  // The 65,535-unit name runs from 0x20 to 0x20020; the names table starts 2 bytes later at
  // 0x20022 and, holding one entry, takes 24 bytes.
  const std::uint64_t name = 0x20, names_table = name + 2 + 2 * 0xFFFF + 2, languages_table = names_table + 24;
  // The data entry follows the languages table of `languages` entries.
  const std::uint64_t data = languages_table + 16 + 8 * std::uint64_t{languages};
  const std::uint32_t name_word = r.repeated(name, 'n', 0xFFFF);
  r.table(0, {{r.string(0x10, "T"), subdir(names_table)}});
  r.table(names_table, {{name_word, subdir(languages_table)}});
  // All entries share language id 0x409 and one data entry.
  r.table(languages_table, std::vector<std::pair<std::uint32_t, std::uint32_t>>(
                               languages, {0x409, static_cast<std::uint32_t>(data)}));
  r.data_entry(data, data + 16, "DATA");
  return r;
}

HandRsrc types_naming_one_mix(std::uint32_t types, std::uint32_t names, std::uint64_t size,
                              std::span<const std::u16string_view> kinds) {
  constexpr std::uint64_t kUnits = 0xFFFF;
  HandRsrc r;
  // "T" takes 4 bytes after the root table; the 16-byte data entry and its 4-byte payload come
  // next, and the tables start 0x20 after it.
  const std::uint64_t type_name = 16 + 8 * std::uint64_t{types}, data = type_name + 4;
  const std::uint64_t tables = data + 0x20, table_size = 16 + 8 * std::uint64_t{names};
  // The one shared name follows all `types` names tables.
  const std::uint64_t name = tables + types * table_size;
  // The length is written by itself because the units below are written one at a time.
  r.u16(name, static_cast<std::uint16_t>(kUnits));  // Length
  // A fixed seed makes the string the same on every run.
  std::uint32_t seed = 1;
  for (std::uint64_t i = 0; i < kUnits; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Bits from 16 up choose the kind and bits from 24 up choose the unit within it; `kinds` and
    // each kind must be non-empty, since both are used as divisors.
    const std::u16string_view kind = kinds[(seed >> 16) % kinds.size()];
    r.u16(name + 2 + 2 * i, kind[(seed >> 24) % kind.size()]);
  }
  r.data_entry(data, data + 16, "DATA");
  const std::uint32_t type_word = r.string(type_name, "T");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> roots;
  for (std::uint64_t t = 0; t < types; ++t) {
    // Every root entry carries the same "T" name word and leads to its own names table.
    roots.push_back({type_word, subdir(tables + t * table_size)});
    r.table(tables + t * table_size, std::vector<std::pair<std::uint32_t, std::uint32_t>>(
                                         names, {kHighBit | static_cast<std::uint32_t>(name),
                                                 static_cast<std::uint32_t>(data)}));
  }
  r.table(0, roots);
  // Zero padding up to `size`; it has no effect when the section is already larger.
  r.grow(size);
  return r;
}

HandRsrc key_flood(std::uint32_t keys, std::uint32_t lookups) {
  // The bucket count of a map once it holds `keys` keys depends on nothing else.
  std::unordered_map<std::string, int> index;
  // Filled with `keys` distinct strings only to learn the bucket count, then emptied.
  for (std::uint32_t i = 0; i < keys; ++i) index.emplace(std::to_string(i), 0);
  const std::size_t buckets = index.bucket_count();
  index = {};

  // Names that the standard hash sends to the bucket of the first one tried.
  const std::hash<std::string> hash;
  std::vector<std::string> names;
  // Starts from six copies of the first plain character, whose bucket becomes the target.
  std::string name(6, kPlainChars[0]);
  const std::size_t bucket = hash(name) % buckets;
  for (std::uint64_t n = 0; names.size() < keys; ++n) {
    // Writes n in base 63, least significant digit first: n = 64 gives "BBAAAA", and n = 0 gives
    // the starting name, which is therefore among the kept names.
    for (std::uint64_t k = 0, v = n; k < name.size(); ++k, v /= kPlainChars.size()) name[k] = kPlainChars[v % kPlainChars.size()];
    if (hash(name) % buckets == bucket) names.push_back(name);
  }
  // Inserted in the same order as found, so the bucket's chain forms the same way in both maps.
  for (const std::string& n : names) index.emplace(n, 0);
  const std::string last = met_last(index, bucket);

  // A table's names may hold at most half the file's length in units: 65,535 names of 6 units fit
  // any file the lookups would fill.
  constexpr std::uint64_t kPerTable = 0xFFFF;
  HandRsrc r;
  // Rounded up: 70,000 lookups need 2 types.
  const std::uint64_t lookup_types = (lookups + kPerTable - 1) / kPerTable;
  // The root holds the flood type plus one entry per lookup type; "T" follows it, and the flood
  // table comes 4 bytes later.
  const std::uint64_t type_name = 16 + 8 * (1 + lookup_types), flood_table = type_name + 4;
  std::uint64_t at = flood_table + 16 + 8 * std::uint64_t{keys};
  std::vector<std::uint64_t> lookup_tables;
  // Tables of at most 65,535 entries each: 70,000 gives one of 65,535 and one of 4,465.
  for (std::uint64_t left = lookups; left > 0; left -= std::min(left, kPerTable)) {
    lookup_tables.push_back(at);
    at += 16 + 8 * std::min(left, kPerTable);
  }
  // Each 6-character name takes 2 + 12 = 14 bytes, and the names are packed back to back after all
  // tables.
  const std::uint64_t strings = at, data = align(strings + (2 + 2 * name.size()) * keys, 4);
  const auto data_word = static_cast<std::uint32_t>(data);
  r.data_entry(data, data + 16, "DATA");

  std::vector<std::pair<std::uint32_t, std::uint32_t>> flood;
  std::uint32_t last_word = 0;
  for (std::uint64_t i = 0; i < keys; ++i) {
    const std::uint32_t word = r.string(strings + (2 + 2 * name.size()) * i, names[i]);
    // Keeps the name word of the key met last, so every lookup entry points at that same string.
    if (names[i] == last) last_word = word;
    flood.push_back({word, data_word});
  }
  r.table(flood_table, flood);
  const std::uint32_t type_word = r.string(type_name, "T");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> types{{type_word, subdir(flood_table)}};
  std::uint64_t left = lookups;
  // Each lookup table gets its own root entry, all with the same "T" name.
  for (const std::uint64_t table : lookup_tables) {
    const std::uint64_t count = std::min(left, kPerTable);
    r.table(table, std::vector<std::pair<std::uint32_t, std::uint32_t>>(count, {last_word, data_word}));
    types.push_back({type_word, subdir(table)});
    left -= count;
  }
  r.table(0, types);
  return r;
}

HandRsrc offset_flood(std::uint32_t tables) {
  // The walk remembers tables by file offset, so the section's place in the file counts.
  HandRsrc stub;
  // One empty 16-byte table; build_pe places its section at an offset that depends only on the
  // headers, so the real section starts at the same root.
  stub.grow(16);
  const std::uint64_t root = root_of(image_of(stub), stub);

  std::unordered_map<std::uint64_t, std::optional<std::uint32_t>> memo;
  for (std::uint64_t i = 0; i < tables; ++i) memo.emplace(i, std::nullopt);
  // Offsets that differ by a multiple of this count are the ones treated below as sharing the
  // bucket (root + first) % spacing.
  const std::uint64_t spacing = memo.bucket_count();
  memo = {};

  HandRsrc r;
  const std::uint64_t type_name = 16 + 8 * (1 + std::uint64_t{tables}), first_names = type_name + 4;
  // The first languages table follows the first names table of `tables` entries, on a 16-byte
  // boundary.
  const std::uint64_t first = align(first_names + 16 + 8 * std::uint64_t{tables}, 16);
  // A gap's names table ends before the next languages table.
  const std::uint64_t per_gap = (spacing - 32) / 8;
  for (std::uint64_t k = 0; k < tables; ++k) memo.emplace(root + first + k * spacing, std::nullopt);
  // Turns the file offset back into an offset from the root.
  const std::uint64_t last = met_last(memo, (root + first) % spacing) - root;

  const std::uint32_t type_word = r.string(type_name, "T");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> types{{type_word, subdir(first_names)}}, each;
  for (std::uint64_t k = 0; k < tables; ++k) {
    const std::uint64_t languages = first + k * spacing;
    r.table(languages, {});
    // Id 1 in the first names table leads once to each languages table.
    each.push_back({1, subdir(languages)});
    r.table(languages + 16, std::vector<std::pair<std::uint32_t, std::uint32_t>>(per_gap, {1, subdir(last)}));
    types.push_back({type_word, subdir(languages + 16)});
  }
  // Written after the loop, since `each` is only complete by then.
  r.table(first_names, each);
  r.table(0, types);
  return r;
}

}  // namespace brjny::test
