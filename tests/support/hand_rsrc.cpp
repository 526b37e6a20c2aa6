#include "support/hand_rsrc.h"

#include <algorithm>

namespace brjny::test {
namespace {

constexpr std::uint32_t kHighBit = 0x80000000;

}  // namespace

void HandRsrc::grow(std::uint64_t size) {
  if (bytes.size() < size) bytes.resize(size);
}

void HandRsrc::u16(std::uint64_t at, std::uint16_t v) {
  grow(at + 2);
  bytes[at] = static_cast<std::uint8_t>(v);
  bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void HandRsrc::u32(std::uint64_t at, std::uint32_t v) {
  u16(at, static_cast<std::uint16_t>(v));
  u16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

void HandRsrc::table(std::uint64_t at, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
  grow(at + 16 + 8 * entries.size());
  const auto ids = static_cast<std::uint16_t>(std::min<std::size_t>(entries.size(), 0xFFFF));
  u16(at + 12, static_cast<std::uint16_t>(entries.size() - ids));  // NumberOfNamedEntries
  u16(at + 14, ids);                                               // NumberOfIdEntries
  for (std::size_t j = 0; j < entries.size(); ++j) {
    u32(at + 16 + 8 * j, entries[j].first);
    u32(at + 16 + 8 * j + 4, entries[j].second);
  }
}

std::uint32_t HandRsrc::string(std::uint64_t at, std::string_view text) {
  u16(at, static_cast<std::uint16_t>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) u16(at + 2 + 2 * i, static_cast<unsigned char>(text[i]));
  return kHighBit | static_cast<std::uint32_t>(at);
}

std::uint32_t HandRsrc::repeated(std::uint64_t at, char16_t unit, std::uint16_t count) {
  u16(at, count);
  for (std::uint64_t i = 0; i < count; ++i) u16(at + 2 + 2 * i, unit);
  return kHighBit | static_cast<std::uint32_t>(at);
}

void HandRsrc::data_entry(std::uint64_t at, std::uint64_t payload_at, std::string_view payload) {
  u32(at, kHandRsrcRva + static_cast<std::uint32_t>(payload_at));  // OffsetToData
  u32(at + 4, static_cast<std::uint32_t>(payload.size()));         // Size
  grow(at + 16);
  grow(payload_at + payload.size());
  std::copy(payload.begin(), payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(payload_at));
}

std::uint32_t subdir(std::uint64_t table) { return kHighBit | static_cast<std::uint32_t>(table); }

PeImage image_of(const HandRsrc& rsrc) {
  PeSpec spec;
  SectionSpec section;
  section.raw = rsrc.bytes;
  section.virtual_address = kHandRsrcRva;
  spec.sections.push_back(std::move(section));
  spec.resource_rva = kHandRsrcRva;
  return build_pe(spec);
}

std::uint64_t root_of(const PeImage& image, const HandRsrc& rsrc) { return image.bytes.size() - rsrc.bytes.size(); }

HandRsrc types_sharing_one_name(std::uint32_t entries, std::uint16_t units) {
  HandRsrc r;
  const std::uint64_t name = 16 + 8 * std::uint64_t{entries};
  const std::uint64_t data = (name + 2 + 2 * std::uint64_t{units} + 3) / 4 * 4;
  // U+3042 takes three bytes in UTF-8, as much as any one unit can.
  const std::uint32_t name_word = r.repeated(name, 0x3042, units);
  r.table(0, std::vector<std::pair<std::uint32_t, std::uint32_t>>(entries, {name_word, static_cast<std::uint32_t>(data)}));
  r.data_entry(data, data + 16, "DATA");
  return r;
}

HandRsrc overlapping_names_tables(std::uint32_t types, std::uint32_t offset_to_data) {
  HandRsrc r;
  const std::uint64_t type_name = 16 + 8 * std::uint64_t{types};
  const std::uint64_t run = type_name + 8;  // the type name "T" takes 4 bytes
  const std::uint64_t count = (offset_to_data & 0xFFFF) + (offset_to_data >> 16);
  // The last shifted table starts 8 * (types - 1) in and reads its header and `count` entries.
  const std::uint64_t run_words = types + 1 + count;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> roots;
  roots.reserve(types);
  const std::uint32_t name_word = r.string(type_name, "T");
  for (std::uint32_t j = 0; j < types; ++j) roots.push_back({name_word, subdir(run + 8 * std::uint64_t{j})});
  r.table(0, roots);
  for (std::uint64_t i = 0; i < run_words; ++i) {
    r.u32(run + 8 * i, 1);                    // Name: id 1
    r.u32(run + 8 * i + 4, offset_to_data);  // OffsetToData
  }
  if (offset_to_data & kHighBit) {
    const std::uint64_t languages = offset_to_data & ~kHighBit;
    r.table(languages, {{0x409, static_cast<std::uint32_t>(languages + 16 + 8)}});
    r.data_entry(languages + 24, languages + 40, "DATA");
  }
  return r;
}

HandRsrc languages_of_one_long_name(std::uint32_t languages) {
  HandRsrc r;
  const std::uint64_t name = 0x20, names_table = name + 2 + 2 * 0xFFFF + 2, languages_table = names_table + 24;
  const std::uint64_t data = languages_table + 16 + 8 * std::uint64_t{languages};
  const std::uint32_t name_word = r.repeated(name, 'n', 0xFFFF);
  r.table(0, {{r.string(0x10, "T"), subdir(names_table)}});
  r.table(names_table, {{name_word, subdir(languages_table)}});
  r.table(languages_table, std::vector<std::pair<std::uint32_t, std::uint32_t>>(
                               languages, {0x409, static_cast<std::uint32_t>(data)}));
  r.data_entry(data, data + 16, "DATA");
  return r;
}

HandRsrc types_naming_white_space(std::uint32_t types, std::uint32_t names, std::uint64_t size) {
  // The whole White_Space set by the width of its UTF-8 form. Each unit's width is drawn at random,
  // then a character of that width, so that no branch on the width settles.
  constexpr std::u16string_view kByWidth[] = {
      u"\t\n\v\f\r ", u"\x85\xA0",
      u"\x1680\x2000\x2001\x2002\x2003\x2004\x2005\x2006\x2007\x2008\x2009\x200A\x2028\x2029\x202F\x205F\x3000"};
  constexpr std::uint64_t kUnits = 0xFFFF;
  HandRsrc r;
  const std::uint64_t type_name = 16 + 8 * std::uint64_t{types}, data = type_name + 4;
  const std::uint64_t tables = data + 0x20, table_size = 16 + 8 * std::uint64_t{names};
  const std::uint64_t name = tables + types * table_size;
  r.u16(name, static_cast<std::uint16_t>(kUnits));  // Length
  std::uint32_t seed = 1;
  for (std::uint64_t i = 0; i < kUnits; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const std::u16string_view width = kByWidth[(seed >> 16) % 3];
    r.u16(name + 2 + 2 * i, width[(seed >> 24) % width.size()]);
  }
  r.data_entry(data, data + 16, "DATA");
  const std::uint32_t type_word = r.string(type_name, "T");
  std::vector<std::pair<std::uint32_t, std::uint32_t>> roots;
  for (std::uint64_t t = 0; t < types; ++t) {
    roots.push_back({type_word, subdir(tables + t * table_size)});
    r.table(tables + t * table_size, std::vector<std::pair<std::uint32_t, std::uint32_t>>(
                                         names, {kHighBit | static_cast<std::uint32_t>(name),
                                                 static_cast<std::uint32_t>(data)}));
  }
  r.table(0, roots);
  r.grow(size);
  return r;
}

}  // namespace brjny::test
