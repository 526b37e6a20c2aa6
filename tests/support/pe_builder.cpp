#include "pe_builder.h"

#include <algorithm>
#include <cstring>

namespace brjny::test {
namespace {

constexpr std::uint32_t kHighBit = 0x80000000;
constexpr std::uint32_t kStandardOptionalHeaderSize = 224;  // PE32 with 16 data directories
constexpr std::uint32_t kSectionAlignment = 0x1000;

std::uint64_t align(std::uint64_t value, std::uint64_t to) { return (value + to - 1) / to * to; }

class Writer {
 public:
  std::vector<std::uint8_t>& bytes;
  void grow(std::uint64_t end) {
    if (bytes.size() < end) bytes.resize(end);
  }
  void u16(std::uint64_t at, std::uint16_t v) {
    grow(at + 2);
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void u32(std::uint64_t at, std::uint32_t v) {
    u16(at, static_cast<std::uint16_t>(v));
    u16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }
  void raw(std::uint64_t at, const std::vector<std::uint8_t>& data) {
    grow(at + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  void text(std::uint64_t at, std::string_view s) {
    grow(at + s.size());
    std::memcpy(bytes.data() + at, s.data(), s.size());
  }
};

// Where each part of the resource tree goes, as offsets from the start of .rsrc: all tables
// first (pre-order), then the name strings, then the data entries, then the payloads. The last
// payload ends the section, so a test can make a resource end exactly at the end of the file.
struct RsrcLayout {
  std::map<const ResNode*, std::uint64_t> tables, data_entries, payloads;
  std::map<const ResEntry*, std::uint64_t> strings;
  std::vector<const ResNode*> table_order, data_order;
  std::vector<const ResEntry*> string_order;
  std::uint64_t size = 0;

  void collect(const ResNode& node) {
    if (!node.is_directory) {
      data_order.push_back(&node);
      return;
    }
    table_order.push_back(&node);
    for (const ResEntry& e : node.entries) {
      if (!e.name.id) string_order.push_back(&e);
    }
    for (const ResEntry& e : node.entries) collect(e.node);
  }

  explicit RsrcLayout(const ResNode& root) {
    collect(root);
    for (const ResNode* t : table_order) {
      tables[t] = size;
      size += 16 + 8 * t->entries.size();
    }
    for (const ResEntry* e : string_order) {
      strings[e] = size;
      size = align(size + 2 + 2 * e->name.units.size(), 2);
    }
    size = align(size, 4);
    for (const ResNode* d : data_order) {
      data_entries[d] = size;
      size += 16;
    }
    for (const ResNode* d : data_order) {
      size = align(size, 4);
      payloads[d] = size;
      size += d->payload.size();
    }
  }
};

std::vector<std::uint8_t> write_rsrc(const ResNode& root, std::uint32_t rsrc_rva, std::uint64_t rsrc_file_offset,
                                     std::map<std::string, std::uint64_t>& marks) {
  const RsrcLayout layout(root);
  std::vector<std::uint8_t> bytes(layout.size);
  Writer w{bytes};

  for (const ResNode* t : layout.table_order) {
    const std::uint64_t at = layout.tables.at(t);
    // IMAGE_RESOURCE_DIRECTORY: Characteristics, TimeDateStamp, Major/MinorVersion stay 0.
    const auto named =
        std::count_if(t->entries.begin(), t->entries.end(), [](const ResEntry& e) { return !e.name.id; });
    w.u16(at + 12, static_cast<std::uint16_t>(named));                      // NumberOfNamedEntries
    w.u16(at + 14, static_cast<std::uint16_t>(t->entries.size() - named));  // NumberOfIdEntries
    for (std::size_t j = 0; j < t->entries.size(); ++j) {
      const ResEntry& e = t->entries[j];
      const std::uint64_t entry = at + 16 + 8 * j;  // IMAGE_RESOURCE_DIRECTORY_ENTRY
      // Name: the id, or the high bit and the string's offset from the root.
      w.u32(entry, e.name.id ? *e.name.id : kHighBit | static_cast<std::uint32_t>(layout.strings.at(&e)));
      // OffsetToData: the high bit and a subdirectory's offset, or a data entry's offset.
      w.u32(entry + 4, e.node.is_directory ? kHighBit | static_cast<std::uint32_t>(layout.tables.at(&e.node))
                                           : static_cast<std::uint32_t>(layout.data_entries.at(&e.node)));
      if (!e.mark.empty()) {
        marks[e.mark] = rsrc_file_offset + entry;
        if (!e.name.id) marks[e.mark + "/name"] = rsrc_file_offset + layout.strings.at(&e);
        marks[e.mark + "/node"] = rsrc_file_offset + (e.node.is_directory ? layout.tables.at(&e.node)
                                                                          : layout.data_entries.at(&e.node));
        if (!e.node.is_directory) marks[e.mark + "/payload"] = rsrc_file_offset + layout.payloads.at(&e.node);
      }
    }
  }
  for (const ResEntry* e : layout.string_order) {
    // IMAGE_RESOURCE_DIR_STRING_U: Length in code units, then the units, no terminator.
    const std::uint64_t at = layout.strings.at(e);
    w.u16(at, static_cast<std::uint16_t>(e->name.units.size()));
    for (std::size_t i = 0; i < e->name.units.size(); ++i) w.u16(at + 2 + 2 * i, e->name.units[i]);
  }
  for (const ResNode* d : layout.data_order) {
    // IMAGE_RESOURCE_DATA_ENTRY: OffsetToData is an RVA, not an offset from the root.
    const std::uint64_t at = layout.data_entries.at(d);
    const std::uint64_t payload = layout.payloads.at(d);
    w.u32(at, d->rva.value_or(rsrc_rva + static_cast<std::uint32_t>(payload)));        // OffsetToData
    w.u32(at + 4, d->size.value_or(static_cast<std::uint32_t>(d->payload.size())));  // Size
    w.u32(at + 8, 0);                                                                // CodePage
    w.u32(at + 12, 0);                                                               // Reserved
    w.raw(payload, d->payload);
  }
  return bytes;
}

}  // namespace

ResName::ResName(const char* ascii) {
  for (const char* p = ascii; *p != '\0'; ++p) units.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
}

ResNode directory(std::vector<ResEntry> entries) {
  ResNode node;
  node.entries = std::move(entries);
  return node;
}

ResNode data(std::vector<std::uint8_t> payload) {
  ResNode node;
  node.is_directory = false;
  node.payload = std::move(payload);
  return node;
}

ResNode data(std::string_view payload) { return data(std::vector<std::uint8_t>(payload.begin(), payload.end())); }

ResNode resource_tree(const std::vector<ResFile>& files) {
  ResNode root = directory({});
  for (const ResFile& f : files) {
    auto type = std::find_if(root.entries.begin(), root.entries.end(), [&](const ResEntry& e) {
      return e.name.id == f.type.id && e.name.units == f.type.units;
    });
    if (type == root.entries.end()) {
      root.entries.push_back({f.type, directory({}), {}});
      type = root.entries.end() - 1;
    }
    ResEntry language{ResName::of_id(0x409), data(f.payload), {}};  // en-US
    type->node.entries.push_back({f.name, directory({std::move(language)}), {}});
  }
  return root;
}

PeImage build_pe(const PeSpec& spec) {
  PeImage image;
  Writer w{image.bytes};
  const std::uint64_t pe = spec.e_lfanew;
  const std::uint16_t optional_size = spec.size_of_optional_header.value_or(kStandardOptionalHeaderSize);
  const std::size_t written_sections = spec.sections.size() + (spec.resources ? 1 : 0);
  image.section_table = pe + 24 + optional_size;

  // Section data follows the headers; the virtual layout starts at 0x1000 like a linker's.
  std::uint64_t cursor = align(std::max(pe + 24 + kStandardOptionalHeaderSize,
                                        image.section_table + 40 * written_sections), 16);
  std::uint32_t next_rva = kSectionAlignment;
  struct Placed {
    std::uint32_t va, vs, ptr, raw_size;
    std::uint64_t file_offset;
    const char* name;
  };
  std::vector<Placed> placed;
  const auto place = [&](const SectionSpec& s, const char* name) {
    const auto raw_size = static_cast<std::uint32_t>(s.raw.size());
    Placed p{s.virtual_address.value_or(next_rva), s.virtual_size.value_or(raw_size),
             s.pointer_to_raw_data.value_or(static_cast<std::uint32_t>(cursor)), s.size_of_raw_data.value_or(raw_size),
             cursor, name};
    next_rva = static_cast<std::uint32_t>(align(std::uint64_t{p.va} + std::max(p.vs, raw_size), kSectionAlignment));
    w.raw(cursor, s.raw);
    cursor = align(cursor + s.raw.size(), 16);
    placed.push_back(p);
  };
  for (const SectionSpec& s : spec.sections) place(s, ".data");
  if (spec.resources) {
    image.rsrc = cursor;
    image.rsrc_rva = next_rva;
    SectionSpec rsrc;
    rsrc.raw = write_rsrc(*spec.resources, image.rsrc_rva, image.rsrc, image.marks);
    place(rsrc, ".rsrc");
  }

  // IMAGE_DOS_HEADER: only e_magic and e_lfanew matter.
  w.u16(0, 0x5A4D);       // e_magic "MZ"
  w.u32(0x3C, spec.e_lfanew);  // e_lfanew
  w.grow(64);

  w.u32(pe, 0x00004550);  // "PE\0\0"
  // IMAGE_FILE_HEADER
  w.u16(pe + 4, 0x014C);  // Machine: i386
  w.u16(pe + 6, spec.number_of_sections.value_or(static_cast<std::uint16_t>(written_sections)));  // NumberOfSections
  w.u32(pe + 8, 0);       // TimeDateStamp
  w.u32(pe + 12, 0);      // PointerToSymbolTable
  w.u32(pe + 16, 0);      // NumberOfSymbols
  w.u16(pe + 20, optional_size);  // SizeOfOptionalHeader
  w.u16(pe + 22, 0x2102);  // Characteristics: executable, 32-bit, DLL

  // IMAGE_OPTIONAL_HEADER32, always written at its full size; a shorter SizeOfOptionalHeader
  // lets the section table below overwrite its tail.
  const std::uint64_t opt = pe + 24;
  w.u16(opt, spec.magic);                 // Magic
  w.u32(opt + 28, 0x10000000);            // ImageBase
  w.u32(opt + 32, kSectionAlignment);     // SectionAlignment
  w.u32(opt + 36, 16);                    // FileAlignment
  w.u16(opt + 40, 4);                     // MajorOperatingSystemVersion
  w.u16(opt + 48, 4);                     // MajorSubsystemVersion
  w.u32(opt + 56, next_rva);              // SizeOfImage
  w.u32(opt + 60, static_cast<std::uint32_t>(image.section_table + 40 * written_sections));  // SizeOfHeaders
  w.u16(opt + 68, 2);                     // Subsystem: Windows GUI
  w.u32(opt + 92, 16);                    // NumberOfRvaAndSizes
  const std::uint32_t rsrc_size = spec.resources ? placed.back().raw_size : 0;
  w.u32(opt + 112, spec.resource_rva.value_or(spec.resources ? image.rsrc_rva : 0));  // resource table VirtualAddress
  w.u32(opt + 116, rsrc_size);            // resource table Size
  w.grow(opt + kStandardOptionalHeaderSize);

  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    const std::uint64_t h = image.section_table + 40 * i;  // IMAGE_SECTION_HEADER
    w.grow(h + 40);
    std::fill_n(image.bytes.begin() + static_cast<std::ptrdiff_t>(h), 40, 0);
    w.text(h, p.name);        // Name, 8 bytes, zero-padded
    w.u32(h + 8, p.vs);       // VirtualSize
    w.u32(h + 12, p.va);      // VirtualAddress
    w.u32(h + 16, p.raw_size);  // SizeOfRawData
    w.u32(h + 20, p.ptr);     // PointerToRawData
    w.u32(h + 36, 0x40000040);  // Characteristics: initialised data, readable
  }
  return image;
}

PeImage& PeImage::put_u16(std::uint64_t offset, std::uint16_t value) {
  Writer{bytes}.u16(offset, value);
  return *this;
}

PeImage& PeImage::put_u32(std::uint64_t offset, std::uint32_t value) {
  Writer{bytes}.u32(offset, value);
  return *this;
}

PeImage& PeImage::cut(std::uint64_t length) {
  bytes.resize(length);
  return *this;
}

}  // namespace brjny::test
