#pragma once
// A resource section laid out by hand at chosen offsets, for directories that no linker makes:
// tables that share, overlap or lead back to each other. Offsets count from the root, which begins
// the section; the section ends the file.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "support/pe_builder.h"

namespace brjny::test {

inline constexpr std::uint32_t kHandRsrcRva = 0x1000;

struct HandRsrc {
  std::vector<std::uint8_t> bytes;

  void grow(std::uint64_t size);
  void u16(std::uint64_t at, std::uint16_t v);
  void u32(std::uint64_t at, std::uint32_t v);
  // IMAGE_RESOURCE_DIRECTORY with its entries, each {Name, OffsetToData}. Only the sum of the two
  // counts matters, so they are filled up to 65,535 id entries first, whatever each entry holds.
  void table(std::uint64_t at, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries);
  // IMAGE_RESOURCE_DIR_STRING_U of ASCII text; gives the Name word that refers to it.
  std::uint32_t string(std::uint64_t at, std::string_view text);
  // IMAGE_RESOURCE_DIR_STRING_U of `count` copies of one code unit; gives the Name word.
  std::uint32_t repeated(std::uint64_t at, char16_t unit, std::uint16_t count);
  // IMAGE_RESOURCE_DATA_ENTRY for a payload placed in this section.
  void data_entry(std::uint64_t at, std::uint64_t payload_at, std::string_view payload);
};

// The OffsetToData word of an entry that leads to the table at `table`.
std::uint32_t subdir(std::uint64_t table);

// A PE32 whose one section, at kHandRsrcRva, holds the resources and ends the file.
PeImage image_of(const HandRsrc& rsrc);

// File offset of the root in image_of(rsrc).
std::uint64_t root_of(const PeImage& image, const HandRsrc& rsrc);

// Ways a small file can ask for work out of all proportion to its size.
// A root table of `entries` types that all name one string of `units` units, each entry leading to
// a data entry, so that only the names are work.
HandRsrc types_sharing_one_name(std::uint32_t entries, std::uint16_t units);
// A root table of `types` string-named types whose names tables start 8 bytes apart inside one run
// of identical entries {id 1, `offset_to_data`}: each shifted table reads its count from that word
// (its low plus its high 16 bits) and is walked in full. A subdirectory word leads to a languages
// table with one data entry, which must lie past the run; a data entry must lie inside the file.
HandRsrc overlapping_names_tables(std::uint32_t types, std::uint32_t offset_to_data);
// Sound but costly if walked naively: one type, one name of 65,535 units, and under it a languages
// table of `languages` entries, all leading to one data entry.
HandRsrc languages_of_one_long_name(std::uint32_t languages);
// Sound, and as costly per byte as the budget allows: `types` string-named types, each with a
// names table of `names` entries that all name one 65,535-unit string and lead to one data entry,
// the section padded to `size` bytes. Each unit of the string is of a kind drawn at random, then a
// unit of that kind, so that no branch on the kind settles. It parses while names * 65,535 is at
// most size / 2 and types at most 16.
HandRsrc types_naming_one_mix(std::uint32_t types, std::uint32_t names, std::uint64_t size,
                              std::span<const std::u16string_view> kinds);
// The whole White_Space set by the width of its UTF-8 form: each key trims to nothing, so all the
// work is in decoding and trimming.
inline constexpr std::u16string_view kWhiteSpaceByWidth[] = {
    u"\t\n\v\f\r ", u"\x85\xA0",
    u"\x1680\x2000\x2001\x2002\x2003\x2004\x2005\x2006\x2007\x2008\x2009\x200A\x2028\x2029\x202F\x205F\x3000"};
// One-, two- and three-byte characters, lone high and low surrogates, and pairs where a high one
// happens to come before a low one: a name no key rule trims.
inline constexpr std::u16string_view kUnitsOfEveryKind[] = {u"a", u"\xE9", u"\x4E00", u"\xD800", u"\xDC00"};

// Hash floods: whoever knows how a table of unkeyed hashes places its entries can choose keys, or
// table offsets, that all share one bucket, so that every insert and lookup walks one long chain.
// Both are laid out against the standard library's unordered containers with their own hashes, as
// the walk once used them, by making the same inserts into such a container.
//
// One type names `keys` distinct names whose keys share one bucket of an index that holds just
// them (6 ASCII characters, no '.': each is its own stem); `lookups` further entries, under as many
// further types as they need, name the key that a lookup meets last in that bucket.
HandRsrc key_flood(std::uint32_t keys, std::uint32_t lookups);
// `tables` empty languages tables laid a bucket count apart, so that their file offsets share one
// bucket of a map that holds just them. A first type leads to each once; then, in each gap between
// them, a names table of its own type fills the gap with entries leading to the table that a
// lookup meets last in that bucket.
HandRsrc offset_flood(std::uint32_t tables);

}  // namespace brjny::test
