#include "resources/resource_directory.h"

#include <algorithm>
#include <initializer_list>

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

bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The rest of the resource key's white space: Unicode White_Space beyond ASCII, all of it encoded
// in two or three bytes of UTF-8.
bool is_white_space_beyond_ascii(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// True when `seq` is exactly the well-formed two- or three-byte encoding of such white space. Only
// whole encodings at the ends count, so this stays well defined for a name that is not valid UTF-8.
bool encodes_white_space(std::string_view seq) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(seq[i])); };
  const auto continues = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
  if (seq.size() == 2 && (byte(0) & 0xE0) == 0xC0 && continues(1)) {
    const char32_t c = (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    return c >= 0x80 && is_white_space_beyond_ascii(c);
  }
  if (seq.size() == 3 && (byte(0) & 0xF0) == 0xE0 && continues(1) && continues(2)) {
    const char32_t c = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    return c >= 0x800 && is_white_space_beyond_ascii(c);
  }
  return false;
}

// Bytes of white space at the start of s (0 when there is none).
std::size_t leading_white_space(std::string_view s) {
  if (s.empty()) return 0;
  if (static_cast<unsigned char>(s.front()) < 0x80) return is_ascii_white_space(s.front()) ? 1 : 0;
  for (const std::size_t n : {2, 3}) {
    if (s.size() >= n && encodes_white_space(s.substr(0, n))) return n;
  }
  return 0;
}

std::size_t trailing_white_space(std::string_view s) {
  if (s.empty()) return 0;
  if (static_cast<unsigned char>(s.back()) < 0x80) return is_ascii_white_space(s.back()) ? 1 : 0;
  for (const std::size_t n : {2, 3}) {
    if (s.size() >= n && encodes_white_space(s.substr(s.size() - n))) return n;
  }
  return 0;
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
