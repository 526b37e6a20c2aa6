#pragma once
// Builds PE32 images in code from a description, for tests and benchmarks: headers with fields
// that can be overridden, sections, and a resource tree laid out in its own ".rsrc" section.
// The built image records where each part landed, so a test can cut the file at any length or
// patch any field afterwards.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brjny::test {

// A directory entry's name: a numeric id, or a string given as raw UTF-16 code units (so
// malformed UTF-16 can be written).
struct ResName {
  std::optional<std::uint32_t> id;
  std::u16string units;

  static ResName of_id(std::uint32_t id) { return {id, {}}; }
  static ResName of_units(std::u16string units) { return {std::nullopt, std::move(units)}; }
  ResName(const char* ascii);  // a string name made of ASCII characters
  ResName(std::optional<std::uint32_t> i, std::u16string u) : id(i), units(std::move(u)) {}
};

struct ResEntry;

// A node of the resource tree: a directory table of entries, or a data entry with its payload.
struct ResNode {
  bool is_directory = true;
  std::vector<ResEntry> entries;       // directory
  std::vector<std::uint8_t> payload;   // data: placed in .rsrc after the data entries
  std::optional<std::uint32_t> rva;    // data: OffsetToData, default the payload's RVA
  std::optional<std::uint32_t> size;   // data: Size, default the payload's length
};

struct ResEntry {
  ResName name;
  ResNode node;
  std::string mark;  // non-empty: PeImage::marks gets mark, mark + "/name", mark + "/node", mark + "/payload"
};

ResNode directory(std::vector<ResEntry> entries);
ResNode data(std::vector<std::uint8_t> payload);
ResNode data(std::string_view payload);

// The usual three levels: each type holds names, each name one language (0x409) with the payload.
struct ResFile {
  ResName type, name;
  std::vector<std::uint8_t> payload;
};
ResNode resource_tree(const std::vector<ResFile>& files);

struct SectionSpec {
  std::vector<std::uint8_t> raw;  // the section's data in the file
  // Header fields; unset ones follow the layout (the sizes default to raw.size()).
  std::optional<std::uint32_t> virtual_address, virtual_size, pointer_to_raw_data, size_of_raw_data;
};

struct PeSpec {
  std::uint32_t e_lfanew = 0x80;
  std::uint16_t magic = 0x10B;                            // PE32
  std::optional<std::uint16_t> number_of_sections;        // default: the sections written
  std::optional<std::uint16_t> size_of_optional_header;   // default 224, the PE32 size
  std::optional<std::uint32_t> resource_rva;              // default: the .rsrc section's RVA, else 0
  std::vector<SectionSpec> sections;                      // written before .rsrc
  std::optional<ResNode> resources;                       // the root table; adds a last section .rsrc
};

struct PeImage {
  std::vector<std::uint8_t> bytes;
  std::uint64_t section_table = 0;  // file offset of the first section header
  std::uint64_t rsrc = 0;           // file offset of .rsrc, the root table
  std::uint32_t rsrc_rva = 0;
  std::map<std::string, std::uint64_t> marks;  // file offsets of marked entries and their parts

  PeImage& put_u16(std::uint64_t offset, std::uint16_t value);  // grows the file when needed
  PeImage& put_u32(std::uint64_t offset, std::uint32_t value);
  PeImage& cut(std::uint64_t length);  // truncates, or pads with zeros
};

PeImage build_pe(const PeSpec& spec);

}  // namespace brjny::test
