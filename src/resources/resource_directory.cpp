#include "resources/resource_directory.h"

#include <algorithm>
#include <array>

#include "os/utf16.h"
#include "os/winpath.h"
#include "resources/byte_reader.h"

namespace brjny {
namespace {

using detail::ByteReader;
using detail::saturating_add;

constexpr std::uint32_t kHighBit = 0x80000000;
constexpr std::uint64_t kTableHeaderSize = 16;  // IMAGE_RESOURCE_DIRECTORY
constexpr std::uint64_t kEntrySize = 8;         // IMAGE_RESOURCE_DIRECTORY_ENTRY
constexpr std::uint64_t kDataEntrySize = 16;    // IMAGE_RESOURCE_DATA_ENTRY

// UTF-16LE to UTF-8; each unit that is not part of a well-formed pair becomes U+FFFD on its own,
// and the unit after a lone high surrogate is decoded in its own right.
std::string decode_utf16le(std::span<const std::uint8_t> bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return os::utf8_from_utf16(units);
}

bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The rest of the resource key's white space (Unicode White_Space beyond ASCII) as UTF-8 byte
// sequences. Matching whole encodings at the ends is the same as decoding the code point there,
// and stays well defined for a lookup name that is not valid UTF-8.
constexpr std::array<std::string_view, 19> kMultiByteWhiteSpace = {
    "\xC2\x85",      // U+0085
    "\xC2\xA0",      // U+00A0
    "\xE1\x9A\x80",  // U+1680
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",  // U+2000-U+2004
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",  // U+2005-U+2009
    "\xE2\x80\x8A",  // U+200A
    "\xE2\x80\xA8",  // U+2028
    "\xE2\x80\xA9",  // U+2029
    "\xE2\x80\xAF",  // U+202F
    "\xE2\x81\x9F",  // U+205F
    "\xE3\x80\x80",  // U+3000
};

// Bytes of white space at the start of s (0 when there is none).
std::size_t leading_white_space(std::string_view s) {
  if (s.empty()) return 0;
  if (static_cast<unsigned char>(s.front()) < 0x80) return is_ascii_white_space(s.front()) ? 1 : 0;
  for (std::string_view w : kMultiByteWhiteSpace) {
    if (s.starts_with(w)) return w.size();
  }
  return 0;
}

std::size_t trailing_white_space(std::string_view s) {
  if (s.empty()) return 0;
  if (static_cast<unsigned char>(s.back()) < 0x80) return is_ascii_white_space(s.back()) ? 1 : 0;
  for (std::string_view w : kMultiByteWhiteSpace) {
    if (s.ends_with(w)) return w.size();
  }
  return 0;
}

// Code units of the string names of a table's first n entries. A name not wholly inside the file
// counts nothing: reading the table fails there, with OutOfBounds.
std::uint64_t name_units(const ByteReader& in, std::uint64_t root, std::uint64_t table, std::uint64_t n) {
  std::uint64_t units = 0;
  for (std::uint64_t at = table + kTableHeaderSize; at < table + kTableHeaderSize + kEntrySize * n; at += kEntrySize) {
    const std::uint32_t name_word = *in.u32_at(at);  // Name
    if (!(name_word & kHighBit)) continue;
    const std::uint64_t s = saturating_add(root, name_word & ~kHighBit);
    const std::optional<std::uint16_t> length = in.u16_at(s);
    if (length && in.has(s + 2, std::uint64_t{*length} * 2)) units += *length;
  }
  return units;
}

// Names decoded, as a multiple of the units a file could hold if no string were shared.
constexpr std::uint64_t kNameSharing = 16;

}  // namespace

// Entries: each table takes 16 bytes and 8 per entry, so tables that do not overlap hold fewer than
// length / 8 entries in all. The walk reads each table once (it remembers the tables it has read),
// and no toolchain lays tables over each other, so reading more means tables read over each other.
// Names: strings that do not overlap hold fewer than length / 2 units in all. A table names each of
// its entries once, so its own names stay within that; but a linker may store each distinct string
// once and let several types or languages name it, so the walk may decode sixteen times as much,
// room for a dozen types naming the same resources. Every name decoded counts, indexed or not.
// Keys: the index gains keys only from a name met for the first time under its key, in a sound
// file a string of its own. Those strings hold fewer than length / 2 units, 3 bytes each at most in
// UTF-8, so a key and its alias, each no longer than the name, take under 3 * length bytes; numeric
// ids add at most 11 bytes for each name entry and its data entry, 24 bytes of the file. Four times
// the length leaves room for both; more means strings laid over each other.
// Within these, the work of a walk stays linear in the file's length, the names held at once (one
// table at each of the three levels) within 4.5 times it, and the index's keys within 4 times it.
WalkBudget::WalkBudget(std::uint64_t file_length)
    : entries_(file_length / kEntrySize),
      name_units_(file_length / 2 * kNameSharing),
      table_name_units_(file_length / 2),
      index_bytes_(4 * file_length) {}

std::expected<std::vector<ResourceDirEntry>, ResourceError>
read_resource_directory(std::span<const std::uint8_t> file, std::uint64_t root, std::uint64_t table) {
  WalkBudget budget(file.size());
  return read_resource_directory(file, root, table, budget);
}

std::expected<std::vector<ResourceDirEntry>, ResourceError>
read_resource_directory(std::span<const std::uint8_t> file, std::uint64_t root, std::uint64_t table,
                        WalkBudget& budget) {
  const ByteReader in(file);
  if (!in.has(table, kTableHeaderSize)) return std::unexpected(ResourceError::out_of_bounds());
  const std::uint32_t count = std::uint32_t{*in.u16_at(table + 12)}  // NumberOfNamedEntries
                              + *in.u16_at(table + 14);              // NumberOfIdEntries
  // Only the entries inside the file are charged: a table that claims more ends at the first one
  // outside, with OutOfBounds, as it would without a budget. Their names are charged before any is
  // decoded, so a table that overdraws costs one pass over its length words and nothing more.
  const std::uint64_t inside = std::min<std::uint64_t>(count, (in.size() - table - kTableHeaderSize) / kEntrySize);
  if (!budget.take_entries(inside)) {
    return std::unexpected(ResourceError::invalid_pe("resource directory tables overlap"));
  }
  if (!budget.take_name_units(name_units(in, root, table, inside))) {
    return std::unexpected(ResourceError::invalid_pe("resource name strings shared too often"));
  }

  std::vector<ResourceDirEntry> entries;
  entries.reserve(count);
  for (std::uint64_t j = 0; j < count; ++j) {
    const std::uint64_t at = kTableHeaderSize + kEntrySize * j;  // from the table
    if (!in.has(table, at + kEntrySize)) return std::unexpected(ResourceError::out_of_bounds());
    const std::uint32_t name_word = *in.u32_at(table + at);       // Name
    const std::uint32_t offset_to_data = *in.u32_at(table + at + 4);  // OffsetToData

    std::string name;
    if (name_word & kHighBit) {
      // IMAGE_RESOURCE_DIR_STRING_U: a 16-bit Length in code units, then the units, no terminator.
      const std::uint64_t s = saturating_add(root, name_word & ~kHighBit);
      const std::optional<std::uint16_t> length = in.u16_at(s);
      if (!length) return std::unexpected(ResourceError::out_of_bounds());
      const auto units = in.bytes_at(s + 2, std::uint64_t{*length} * 2);
      if (!units) return std::unexpected(ResourceError::out_of_bounds());
      name = decode_utf16le(*units);
    } else {
      // The whole word is the id, not only its low 16 bits.
      name = "#" + std::to_string(name_word);
    }
    entries.push_back({std::move(name), offset_to_data});
  }
  return entries;
}

std::string resource_key(std::string_view name) {
  if (name.starts_with("std:")) name.remove_prefix(4);
  while (const std::size_t n = leading_white_space(name)) name.remove_prefix(n);
  while (const std::size_t n = trailing_white_space(name)) name.remove_suffix(n);
  std::string key(name);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return key;
}

std::expected<void, ResourceError> index_resource_entry(std::span<const std::uint8_t> file, std::uint64_t root,
                                                        std::string name, std::uint32_t entry,
                                                        ResourceIndex& index) {
  const ByteReader in(file);
  const std::uint64_t at = saturating_add(root, entry);
  // The whole 16-byte data entry must fit, though only OffsetToData and Size are read.
  if (!in.has(at, kDataEntrySize)) return std::unexpected(ResourceError::out_of_bounds());
  const ResourceLocation location{*in.u32_at(at), *in.u32_at(at + 4)};

  // First entry met under a key wins: a later language, or a name differing only in case.
  const auto [_, added] = index.try_emplace(resource_key(name), location);
  if (!added) return {};

  // The stem is taken from the name as stored, before "std:" or white space is removed.
  if (const std::optional<std::string_view> stem = os::win::file_stem(name)) {
    index.try_emplace(resource_key(*stem), location);
  }
  return {};
}

}  // namespace brjny
