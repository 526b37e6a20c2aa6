#include "resources/resource_dll.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <variant>

#include "resources/byte_reader.h"
#include "resources/resource_directory.h"

namespace brjny {
namespace {

using detail::ByteReader;

constexpr std::uint32_t kHighBit = 0x80000000;
constexpr std::uint16_t kMzSignature = 0x5A4D;      // "MZ"
constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint64_t kDataEntrySize = 16;  // IMAGE_RESOURCE_DATA_ENTRY

std::string hex(std::uint32_t value) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  return "0x" + std::string(digits, end);
}

// Values by the file offset of a table, for the tables the walk has met. The file chooses the
// offsets, so no hash of them is used: a linker lays tables out in the order the walk meets them,
// and rising offsets are appended to a sorted vector; any other goes to an ordered map. A lookup
// or an insert costs O(log n) at most whatever the file holds, and a file laid out in order costs
// no allocation per table.
template <typename Value>
class OffsetMemo {
 public:
  // The value kept for `offset`, and true when it was not there before (it is then Value()). The
  // reference holds until the next call.
  std::pair<Value&, bool> try_emplace(std::uint64_t offset) {
    if (rising_.empty() || offset > rising_.back().first) {
      rising_.emplace_back(offset, Value());
      return {rising_.back().second, true};
    }
    const auto at = std::ranges::lower_bound(rising_, offset, {}, &std::pair<std::uint64_t, Value>::first);
    if (at->first == offset) return {at->second, false};
    const auto [it, added] = rest_.try_emplace(offset);
    return {it->second, added};
  }

 private:
  std::vector<std::pair<std::uint64_t, Value>> rising_;  // ascending; each offset is here or in rest_
  std::map<std::uint64_t, Value> rest_;
};

// Types are followed only when they are string-named subdirectories; numeric ids read as "#<id>"
// and are passed over. Below a type, the name entry's name is what is indexed, whether its data
// entry sits at the name level or under one of its languages.
//
// Entries of different tables may lead to one table, so a crafted file can make a plain walk
// revisit a big table once per entry that leads there (~10^10 steps in a megabyte). Walking a table
// again cannot change the result: every bound failure in it would have ended the parse the first
// time, and the first entry met under a key wins. So a names table is walked once: its second walk
// would offer only keys it already entered. A languages table is read once, and only its first
// data entry is indexed under the name: once that has settled the name's key (added, or found
// taken), every later data entry offers the same key again and can only fail its bound test.
// Reached again through another name, only that first data entry can add anything.
// Tables at different offsets may still overlap; the budget bounds what those can cost.
class TreeWalk {
 public:
  TreeWalk(std::span<const std::uint8_t> file, std::uint64_t root, ResourceIndex& index)
      : file_(file), root_(root), index_(index), budget_(file.size()) {}

  std::expected<void, ResourceError> walk() {
    const auto types = read_resource_directory(file_, root_, root_, budget_);
    if (!types) return std::unexpected(types.error());
    for (const ResourceDirEntry& type : *types) {
      if (!(type.offset_to_data & kHighBit) || type.name.starts_with('#')) continue;
      if (auto r = walk_names(table_of(type)); !r) return r;
    }
    return {};
  }

 private:
  std::uint64_t table_of(const ResourceDirEntry& entry) const { return root_ + (entry.offset_to_data & ~kHighBit); }

  std::expected<void, ResourceError> walk_names(std::uint64_t table) {
    if (!walked_names_.try_emplace(table).second) return {};
    auto names = read_resource_directory(file_, root_, table, budget_);
    if (!names) return std::unexpected(names.error());
    for (ResourceDirEntry& name : *names) {
      auto r = name.offset_to_data & kHighBit ? walk_languages(std::move(name.name), table_of(name))
                                              : index(std::move(name.name), name.offset_to_data);
      if (!r) return r;
    }
    return {};
  }

  std::expected<void, ResourceError> walk_languages(std::string name, std::uint64_t table) {
    const auto [first, first_visit] = first_data_entry_.try_emplace(table);
    if (!first_visit) {
      if (!first) return {};
      return index(std::move(name), *first);
    }
    const auto languages = read_resource_directory(file_, root_, table, budget_);
    if (!languages) return std::unexpected(languages.error());
    for (const ResourceDirEntry& language : *languages) {
      if (language.offset_to_data & kHighBit) continue;
      if (first) {
        if (!ByteReader(file_).has(detail::saturating_add(root_, language.offset_to_data), kDataEntrySize)) {
          return std::unexpected(ResourceError::out_of_bounds());
        }
        continue;
      }
      first = language.offset_to_data;  // later entries find it set: the name is handed over once
      if (auto r = index(std::move(name), language.offset_to_data); !r) return r;
    }
    return {};
  }

  // Each key and alias the index gains is charged at the name's length, which neither exceeds.
  std::expected<void, ResourceError> index(std::string name, std::uint32_t entry) {
    const std::size_t before = index_.size(), length = name.size();
    if (auto r = index_resource_entry(file_, root_, std::move(name), entry, index_); !r) return r;
    if (!budget_.take_index_bytes((index_.size() - before) * length)) {
      return std::unexpected(ResourceError::invalid_pe("resource name strings overlap"));
    }
    return {};
  }

  std::span<const std::uint8_t> file_;
  std::uint64_t root_;
  ResourceIndex& index_;
  WalkBudget budget_;
  OffsetMemo<std::monostate> walked_names_;  // the names tables walked
  // Languages tables read, with their first data entry (none when they have none).
  OffsetMemo<std::optional<std::uint32_t>> first_data_entry_;
};

}  // namespace

std::expected<ResourceDll, ResourceError> parse_resource_dll(std::vector<std::uint8_t> bytes) {
  const ByteReader in(bytes);
  const std::uint64_t length = in.size();
  const auto fail = [](std::string what) { return std::unexpected(ResourceError::invalid_pe(std::move(what))); };

  // IMAGE_DOS_HEADER: e_magic at 0, e_lfanew at 0x3C; a DOS header is 64 bytes.
  if (length < 64 || in.u16_at(0) != kMzSignature) return fail("missing MZ signature");
  const std::uint64_t e_lfanew = *in.u32_at(0x3C);

  // The PE signature and the whole 20-byte IMAGE_FILE_HEADER must be there.
  if (!in.has(e_lfanew, 24) || in.u32_at(e_lfanew) != kPeSignature) return fail("missing PE signature");
  const std::uint16_t number_of_sections = *in.u16_at(e_lfanew + 6);
  const std::uint16_t size_of_optional_header = *in.u16_at(e_lfanew + 20);

  // The section table may begin exactly at the end of the file.
  const std::uint64_t section_table = e_lfanew + 24 + size_of_optional_header;
  if (length < section_table) return fail("optional header out of bounds");

  // Magic is read at its fixed place whatever SizeOfOptionalHeader says, and before any section.
  const std::optional<std::uint16_t> magic = in.u16_at(e_lfanew + 24);
  if (!magic) return std::unexpected(ResourceError::out_of_bounds());
  if (*magic != kPe32Magic) return fail("unsupported optional header magic " + hex(*magic));

  std::vector<PeSection> sections;
  sections.reserve(number_of_sections);
  for (std::uint64_t i = 0; i < number_of_sections; ++i) {
    const std::uint64_t header = section_table + kSectionHeaderSize * i;  // IMAGE_SECTION_HEADER
    if (!in.has(header, kSectionHeaderSize)) return fail("section table out of bounds");
    sections.push_back({
        .virtual_address = *in.u32_at(header + 12),
        .virtual_size = *in.u32_at(header + 8),
        .pointer_to_raw_data = *in.u32_at(header + 20),
        .size_of_raw_data = *in.u32_at(header + 16),
    });
  }

  // The resource table's VirtualAddress, data directory 2, at its fixed PE32 place;
  // NumberOfRvaAndSizes is not consulted.
  const std::optional<std::uint32_t> resource_rva = in.u32_at(e_lfanew + 136);
  if (!resource_rva) return std::unexpected(ResourceError::out_of_bounds());

  ResourceIndex index;
  if (*resource_rva != 0) {
    const std::optional<std::uint64_t> root = rva_to_file_offset(sections, length, *resource_rva);
    if (!root) return std::unexpected(ResourceError::out_of_bounds());
    if (auto walked = TreeWalk(bytes, *root, index).walk(); !walked) return std::unexpected(walked.error());
  }
  return ResourceDll{.data = std::move(bytes), .sections = std::move(sections), .index = std::move(index)};
}

std::optional<std::uint64_t> rva_to_file_offset(std::span<const PeSection> sections,
                                                std::uint64_t file_length, std::uint32_t rva) {
  for (const PeSection& s : sections) {
    // A section spans the larger of its two sizes; an end past 32 bits saturates, so 0xFFFFFFFF
    // never maps.
    const std::uint32_t span = std::max(s.virtual_size, s.size_of_raw_data);
    const std::uint32_t end = span > std::numeric_limits<std::uint32_t>::max() - s.virtual_address
                                  ? std::numeric_limits<std::uint32_t>::max()
                                  : s.virtual_address + span;
    if (s.virtual_address <= rva && rva < end) {
      const std::uint64_t offset = std::uint64_t{rva - s.virtual_address} + s.pointer_to_raw_data;
      if (offset >= file_length) return std::nullopt;
      return offset;
    }
  }
  return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> find_resource(const ResourceDll& dll, std::string_view name) {
  const auto found = dll.index.find(resource_key(name));
  if (found == dll.index.end()) return std::nullopt;
  const ResourceLocation location = found->second;
  const std::optional<std::uint64_t> offset = rva_to_file_offset(dll.sections, dll.data.size(), location.rva);
  if (!offset) return std::nullopt;
  return ByteReader(dll.data).bytes_at(*offset, location.size);
}

}  // namespace brjny
