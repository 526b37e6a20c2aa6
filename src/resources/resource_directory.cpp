#include "resources/resource_directory.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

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

// White space at a key's ends: U+0009-U+000D and U+0020, one byte in UTF-8; U+0085 and U+00A0,
// two; U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000, three. Each has one
// well-formed encoding, so matching its bytes is decoding and testing the code point, and a form
// cut short, overlong or not UTF-8 at all matches nothing: the rule stays well defined for a name
// that is not valid UTF-8.
//
// No encoding begins with a byte that another continues with, so two never overlap, and a byte is
// part of one exactly when one begins at it or one or two bytes before it. The white space at an
// end is then the run of such bytes from that end, made of whole encodings, and each byte can be
// tested apart from the others: a block at a time, rather than one encoding after another.

// Whether byte i is part of white space, where byte(j) gives byte j of the name and 0 outside it
// (no encoding holds a 0, so none cut short by an end matches, and no byte outside is white
// space). Only | and & on the bytes, so that the compiler can test a block at once.
template <typename Byte>
bool in_white_space(Byte byte, std::ptrdiff_t i) {
  const std::uint8_t before2 = byte(i - 2), before = byte(i - 1), b = byte(i), after = byte(i + 1),
                     after2 = byte(i + 2);
  const auto one = [](std::uint8_t b0) { return (static_cast<std::uint8_t>(b0 - 0x09) < 5) | (b0 == 0x20); };
  const auto two = [](std::uint8_t b0, std::uint8_t b1) { return (b0 == 0xC2) & ((b1 == 0x85) | (b1 == 0xA0)); };
  const auto three = [](std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    // E2 80 80-8A, A8, A9 and AF: U+2000-U+200A, U+2028, U+2029 and U+202F.
    const bool e2_80 = (b0 == 0xE2) & (b1 == 0x80) &
                       ((static_cast<std::uint8_t>(b2 - 0x80) < 11) | ((b2 & 0xFE) == 0xA8) | (b2 == 0xAF));
    return e2_80 | ((b0 == 0xE1) & (b1 == 0x9A) & (b2 == 0x80)) | ((b0 == 0xE2) & (b1 == 0x81) & (b2 == 0x9F)) |
           ((b0 == 0xE3) & (b1 == 0x80) & (b2 == 0x80));
  };
  return one(b) | two(b, after) | two(before, b) | three(b, after, after2) | three(before, b, after) |
         three(before2, before, b);
}

// ASCII from '!' to DEL: no part of white space, and the first and last byte of most names.
bool is_printable(std::uint8_t b) { return static_cast<std::uint8_t>(b - 0x21) < 0x5F; }

bool in_white_space_at(std::string_view s, std::ptrdiff_t i) {
  const auto byte = [s](std::ptrdiff_t j) -> std::uint8_t {
    return j >= 0 && j < std::ssize(s) ? static_cast<std::uint8_t>(s[j]) : 0;
  };
  return !is_printable(byte(i)) && in_white_space(byte, i);
}

constexpr std::ptrdiff_t kBlock = 16;

// Whether the kBlock bytes from p are all part of white space; reads the two bytes on either side.
bool block_in_white_space(const char* p) {
  const auto byte = [p](std::ptrdiff_t j) { return static_cast<std::uint8_t>(p[j]); };
  int count = 0;  // a count rather than a bool, which the compiler does with vector instructions
  for (std::ptrdiff_t k = 0; k < kBlock; ++k) count += in_white_space(byte, k);
  return count == kBlock;
}

// Bytes of white space at the start of s: the first two alone, then blocks while the two bytes
// after them are in s, then byte by byte.
std::size_t leading_white_space(std::string_view s) {
  const std::ptrdiff_t n = std::ssize(s);
  std::ptrdiff_t i = 0;
  if (in_white_space_at(s, 0) && in_white_space_at(s, 1)) {
    for (i = 2; i + kBlock + 2 <= n && block_in_white_space(s.data() + i);) i += kBlock;
  }
  while (in_white_space_at(s, i)) ++i;
  return static_cast<std::size_t>(i);
}

// Bytes of white space at the end of s, the same way from the other end.
std::size_t trailing_white_space(std::string_view s) {
  const std::ptrdiff_t n = std::ssize(s);
  std::ptrdiff_t end = n;
  if (in_white_space_at(s, n - 1) && in_white_space_at(s, n - 2)) {
    for (end = n - 2; end - kBlock >= 2 && block_in_white_space(s.data() + end - kBlock);) end -= kBlock;
  }
  while (in_white_space_at(s, end - 1)) --end;
  return static_cast<std::size_t>(n - end);
}

char ascii_upper_case(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// The same for each byte of a word: a byte is a lower-case letter when its top bit is clear and
// adding 0x80 - 'a' to its low 7 bits sets that bit where adding 0x80 - 'z' - 1 does not.
std::uint64_t ascii_upper_case_8(std::uint64_t bytes) {
  constexpr std::uint64_t kEach = 0x0101010101010101;
  const std::uint64_t low7 = bytes & 0x7F * kEach;
  const std::uint64_t lower =
      (low7 + (0x80 - 'a') * kEach) & ~(low7 + (0x80 - 'z' - 1) * kEach) & ~bytes & 0x80 * kEach;
  return bytes - (lower >> 2);  // 0x20 less in each such byte
}

// What reading the first n entries of a table costs: the entries up to the first whose name is not
// wholly inside the file (that one included: reading fails there, with OutOfBounds), and the code
// units of their string names.
struct TableCost {
  std::uint64_t entries = 0, name_units = 0;
};

TableCost table_cost(const ByteReader& in, std::uint64_t root, std::uint64_t table, std::uint64_t n) {
  TableCost cost;
  while (cost.entries < n) {
    const std::uint32_t name_word = *in.u32_at(table + kTableHeaderSize + kEntrySize * cost.entries++);  // Name
    if (!(name_word & kHighBit)) continue;
    const std::uint64_t s = saturating_add(root, name_word & ~kHighBit);
    const std::optional<std::uint16_t> length = in.u16_at(s);
    if (!length || !in.has(s + 2, std::uint64_t{*length} * 2)) break;
    cost.name_units += *length;
  }
  return cost;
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
  // Only what will be read is charged: a table that claims more entries than the file holds, or
  // names a string outside it, fails there with OutOfBounds, as it would without a budget. The
  // names are charged before any is decoded, so a table that overdraws costs one pass over its
  // length words and nothing more.
  const TableCost cost = table_cost(in, root, table,
                                    std::min<std::uint64_t>(count, (in.size() - table - kTableHeaderSize) / kEntrySize));
  if (!budget.take_entries(cost.entries)) {
    return std::unexpected(ResourceError::invalid_pe("resource directory tables overlap"));
  }
  if (!budget.take_name_units(cost.name_units)) {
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
      name = os::utf8_from_utf16le(*units);  // each unit outside a well-formed pair as U+FFFD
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
  name.remove_prefix(leading_white_space(name));
  name.remove_suffix(trailing_white_space(name));
  // Copied and upper-cased in one pass, nothing zero-filled first, 8 bytes at a time where there
  // are 8: the last word ends at the end of the name, over the one before it if need be. The size
  // passed to the operation is not used: g++ 12 passes the capacity it chose, which may be larger.
  std::string key;
  key.resize_and_overwrite(name.size(), [name](char* out, std::size_t) {
    const std::size_t n = name.size();
    if (n < 8) {
      for (std::size_t i = 0; i < n; ++i) out[i] = ascii_upper_case(name[i]);
      return n;
    }
    for (std::size_t i = 0; i < n; i += 8) {
      const std::size_t at = std::min(i, n - 8);
      std::uint64_t word;
      std::memcpy(&word, name.data() + at, 8);
      word = ascii_upper_case_8(word);
      std::memcpy(out + at, &word, 8);
    }
    return n;
  });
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
