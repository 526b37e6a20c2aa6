/*
 * Tests parse_resource_dll, rva_to_file_offset and find_resource against PE images built in memory
 * by the test builder, with single fields then overwritten at fixed offsets or at offsets the
 * builder records under marks. The header cases pin the exact error and message for each malformed
 * header. Later tests pin how RVAs map to file offsets, which directory entries the walk follows
 * or passes over, how names become index keys, and that every failure is one of the parser's own
 * errors. A data entry outside the file fails the whole parse, while a payload running past the
 * file only makes its lookup come back empty.
 */
#include "resources/resource_dll.h"

#include <gtest/gtest.h>

#include <set>

#include "resources/resource_directory.h"
#include "support/pe_builder.h"

namespace brjny {
namespace {

using test::build_pe;
using test::data;
using test::directory;
using test::PeImage;
using test::PeSpec;
using test::ResEntry;
using test::ResName;
using test::ResNode;
using test::SectionSpec;

// In an entry's OffsetToData this bit marks a subdirectory; clear, the offset leads to a data
// entry. Patches OR it in to keep an entry a subdirectory while moving its table far outside the
// file.
constexpr std::uint32_t kHighBit = 0x80000000;
constexpr std::uint64_t kLfanew = 0x80;                   // the builder's default e_lfanew
// 24 bytes are the PE signature and file header and 224 the PE32 optional header, so the table
// starts at 0x80 + 248 = 0x178.
constexpr std::uint64_t kSectionTable = kLfanew + 24 + 224;  // S with the usual optional header

std::string text(std::optional<std::span<const std::uint8_t>> view) {
  return view ? std::string(view->begin(), view->end()) : "<none>";
}

// What parse_resource_dll should give: success, or an error of this kind with this message.
struct Outcome {
  // Unset means the parse must succeed, and message is then ignored.
  std::optional<ResourceError::Kind> kind;
  std::string message;
};
const Outcome kParses{};
Outcome invalid_pe(const std::string& what) { return {ResourceError::Kind::InvalidPe, "invalid PE: " + what}; }
const Outcome kOutOfBounds{ResourceError::Kind::OutOfBounds, "resource directory out of bounds"};

// The bytes are moved into the parser. On failure the cause must also be null, so each of these
// errors comes straight from the parser.
void expect_outcome(std::vector<std::uint8_t> bytes, const Outcome& expected) {
  const auto dll = parse_resource_dll(std::move(bytes));
  if (!expected.kind) {
    // gtest evaluates the streamed message only when the check fails, so error() is read only when
    // there is one.
    EXPECT_TRUE(dll.has_value()) << dll.error().message();
    return;
  }
  // ASSERT stops here on success, before error() could be read from a value.
  ASSERT_FALSE(dll.has_value());
  EXPECT_EQ(dll.error().kind(), *expected.kind);
  EXPECT_EQ(dll.error().message(), expected.message);
  EXPECT_EQ(dll.error().cause(), nullptr);
}

// Default section specs are left to the builder to fill; only the count matters to callers.
PeSpec with_sections(std::uint16_t count) {
  PeSpec spec;
  spec.sections.resize(count);
  return spec;
}

TEST(ParseResourceDll, HeaderChecks) {
  struct Case {
    const char* what;
    PeImage file;
    Outcome outcome;
  };
  const PeImage base = build_pe({});  // no sections, resource RVA 0, ends after the optional header
  // Each case patches its own copy of base, so no case sees another's change.
  const auto patched = [&](auto&& change) {
    PeImage image = base;
    change(image);
    return image;
  };
  PeSpec no_optional_header;
  no_optional_header.size_of_optional_header = 0;
  PeSpec short_optional_header;
  // 96 bytes end before the data directories, so the resource RVA at e_lfanew + 136 lies past the
  // declared header.
  short_optional_header.size_of_optional_header = 96;
  PeSpec pe32_plus;
  pe32_plus.magic = 0x20B;
  pe32_plus.number_of_sections = 5;  // none written: the Magic is still reported first
  PeSpec no_header_magic = with_sections(1);
  no_header_magic.size_of_optional_header = 0;
  const auto with_magic = [](std::uint16_t magic) {
    PeSpec spec;
    spec.magic = magic;
    return build_pe(spec);
  };

  // MZ needs a file of at least 64 bytes. e_lfanew is taken unsigned, and the signature and file
  // header must fit whole. The Magic is reported before the section table is checked. A Magic or
  // resource RVA field lying outside the file gives OutOfBounds instead. With SizeOfOptionalHeader
  // 96 the RVA field spans e_lfanew + 136 up to 140, and 0x80 + 140 = 268, so 268 bytes parse and
  // 267 fail. Three section headers take 3 * 40 = 120 bytes.
  const Case cases[] = {
      {"63 bytes starting with MZ", PeImage{}.put_u16(0, 0x5A4D).cut(63), invalid_pe("missing MZ signature")},
      {"64 bytes of zeros", PeImage{}.cut(64), invalid_pe("missing MZ signature")},
      {"ZM", patched([](PeImage& i) { i.put_u16(0, 0x4D5A); }), invalid_pe("missing MZ signature")},
      {"64 bytes, MZ, e_lfanew 0x40", PeImage{}.put_u16(0, 0x5A4D).put_u32(0x3C, 0x40).cut(64),
       invalid_pe("missing PE signature")},
      {"e_lfanew read unsigned", patched([](PeImage& i) { i.put_u32(0x3C, 0xFFFFFF00); }),
       invalid_pe("missing PE signature")},
      {"file header one byte short, signature present", PeImage(base).cut(kLfanew + 23),
       invalid_pe("missing PE signature")},
      {"signature PE\\0\\1", patched([](PeImage& i) { i.put_u32(kLfanew, 0x01004550); }),
       invalid_pe("missing PE signature")},
      {"file ends one byte before the section table", PeImage(base).cut(kSectionTable - 1),
       invalid_pe("optional header out of bounds")},
      {"file ends at the section table", PeImage(base).cut(kSectionTable), kParses},
      {"SizeOfOptionalHeader 0xFFFF", patched([](PeImage& i) { i.put_u16(kLfanew + 20, 0xFFFF); }),
       invalid_pe("optional header out of bounds")},
      {"SizeOfOptionalHeader 0, file ends at e_lfanew + 24", build_pe(no_optional_header).cut(kLfanew + 24),
       kOutOfBounds},
      {"SizeOfOptionalHeader 0, file ends at e_lfanew + 25", build_pe(no_optional_header).cut(kLfanew + 25),
       kOutOfBounds},
      {"SizeOfOptionalHeader 1, file ends at e_lfanew + 25",
       build_pe(no_optional_header).put_u16(kLfanew + 20, 1).cut(kLfanew + 25), kOutOfBounds},
      // The Magic then comes from the first section header's Name, ".d".
      {"SizeOfOptionalHeader 0, Magic read from the section table", build_pe(no_header_magic),
       invalid_pe("unsupported optional header magic 0x642e")},
      {"PE32+", build_pe(pe32_plus).cut(kSectionTable), invalid_pe("unsupported optional header magic 0x20b")},
      {"Magic 0x107", with_magic(0x107), invalid_pe("unsupported optional header magic 0x107")},
      {"Magic 0", with_magic(0), invalid_pe("unsupported optional header magic 0x0")},
      {"Magic 0xFFFF", with_magic(0xFFFF), invalid_pe("unsupported optional header magic 0xffff")},
      {"Magic 0x10C", with_magic(0x10C), invalid_pe("unsupported optional header magic 0x10c")},
      {"three sections, all headers inside", build_pe(with_sections(3)).cut(kSectionTable + 120), kParses},
      {"three sections, third one byte short", build_pe(with_sections(3)).cut(kSectionTable + 119),
       invalid_pe("section table out of bounds")},
      {"NumberOfSections beyond the file", patched([](PeImage& i) { i.put_u16(kLfanew + 6, 0xFFFF); }),
       invalid_pe("section table out of bounds")},
      {"e_lfanew + 140 not inside: 267 bytes", build_pe(short_optional_header).cut(267), kOutOfBounds},
      {"e_lfanew + 140 inside: 268 bytes", build_pe(short_optional_header).cut(268), kParses},
      {"resource RVA but no sections", patched([](PeImage& i) { i.put_u32(kLfanew + 136, 0x1000); }),
       kOutOfBounds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_outcome(c.file.bytes, c.outcome);
  }
}

// The root is found by mapping the resource RVA through the section table. An RVA that maps
// nowhere or past the file fails with OutOfBounds, and so does one from which the 16-byte root
// header no longer fits, as at 0x1001.
TEST(ParseResourceDll, ResourceRootMustMapInsideTheFile) {
  PeSpec spec;
  SectionSpec section;
  section.raw = std::vector<std::uint8_t>(16);  // an empty root table
  spec.sections = {section};
  struct Case {
    const char* what;
    std::uint32_t rva;
    std::optional<std::uint32_t> pointer_to_raw_data;
    Outcome outcome;
  };
  const Case cases[] = {
      {"root table at the section's start", 0x1000, std::nullopt, kParses},
      {"RVA in no section", 0x2000, std::nullopt, kOutOfBounds},
      {"RVA below every section", 0x0FFF, std::nullopt, kOutOfBounds},
      {"RVA maps past the end of the file", 0x1000, 0x00100000, kOutOfBounds},
      {"root table cut short", 0x1001, std::nullopt, kOutOfBounds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // spec is reused, so both fields are set on every pass; nullopt leaves the raw data pointer to
    // the builder.
    spec.resource_rva = c.rva;
    spec.sections[0].pointer_to_raw_data = c.pointer_to_raw_data;
    expect_outcome(build_pe(spec).bytes, c.outcome);
  }
}

// Neither a zero PointerToRawData nor a SizeOfRawData of 0xFFFFFFFF fails the parse when no
// resource RVA leads into them.
TEST(ParseResourceDll, KeepsTheBytesAndTheSectionTable) {
  PeSpec spec = with_sections(2);
  spec.sections[0] = {.raw = {1, 2, 3}, .virtual_address = 0x1000, .virtual_size = 0x3000,
                      .pointer_to_raw_data = 0x400, .size_of_raw_data = 0x200};
  spec.sections[1] = {.raw = {}, .virtual_address = 0x5000, .virtual_size = 7, .pointer_to_raw_data = 0,
                      .size_of_raw_data = 0xFFFFFFFF};
  std::vector<std::uint8_t> bytes = build_pe(spec).bytes;
  // The copy is taken before the move, since a moved-from vector is left unspecified.
  const std::vector<std::uint8_t> copy = bytes;
  const std::uint8_t* const storage = bytes.data();

  const auto dll = parse_resource_dll(std::move(bytes));
  ASSERT_TRUE(dll.has_value()) << dll.error().message();
  EXPECT_EQ(dll->data, copy);
  EXPECT_EQ(dll->data.data(), storage);  // moved in, not copied
  ASSERT_EQ(dll->sections.size(), 2u);
  EXPECT_EQ(dll->sections[0].virtual_address, 0x1000u);
  EXPECT_EQ(dll->sections[0].virtual_size, 0x3000u);
  EXPECT_EQ(dll->sections[0].pointer_to_raw_data, 0x400u);
  EXPECT_EQ(dll->sections[0].size_of_raw_data, 0x200u);
  EXPECT_EQ(dll->sections[1].virtual_address, 0x5000u);
  EXPECT_EQ(dll->sections[1].virtual_size, 7u);
  EXPECT_EQ(dll->sections[1].pointer_to_raw_data, 0u);
  EXPECT_EQ(dll->sections[1].size_of_raw_data, 0xFFFFFFFFu);
  EXPECT_TRUE(dll->index.empty());  // resource RVA 0
  EXPECT_EQ(find_resource(*dll, ""), std::nullopt);
}

// A section covers [VirtualAddress, VirtualAddress + max(VirtualSize, SizeOfRawData)), its end
// capped at 0xFFFFFFFF. The first covering section gives rva - VirtualAddress + PointerToRawData
// in 64 bits, kept only if it is below the file length, and no later section is tried. For tail,
// 0x2FFF gives 0x1FFF + 0x400 = 0x23FF, which is inside a 0x2400-byte file but not a 0x23FF-byte
// one.
TEST(RvaToFileOffset, Mapping) {
  struct Case {
    const char* what;
    std::vector<PeSection> sections;
    std::uint64_t file_length;
    std::uint32_t rva;
    std::optional<std::uint64_t> offset;
  };
  // {virtual_address, virtual_size, pointer_to_raw_data, size_of_raw_data}
  const PeSection tail{0x1000, 0x3000, 0x400, 0x200};  // virtual size beyond the raw data
  // Its raw size 0x200 exceeds its virtual size 0x10, so it covers up to 0x1200.
  const PeSection raw_longer{0x1000, 0x10, 0, 0x200};
  const PeSection top{0xFFFFF000, 0x2000, 0x100, 0};   // its end overflows 32 bits
  // 0xF00 into it gives 0xFFFFFF00 + 0xF00 = 0x100000E00, past 32 bits.
  const PeSection far{0x1000, 0x1000, 0xFFFFFF00, 0x1000};
  // In the overlap cases 0x2800 lies in both sections and the first serves it, giving 0x1800 +
  // 0x100 = 0x1900. 0x3000 is past the first section's end, so the second gives 0x1000 + 0x5000 =
  // 0x6000.
  const Case cases[] = {
      {"no sections", {}, 0x10000, 0x1000, std::nullopt},
      {"section start", {tail}, 0x10000, 0x1000, 0x400},
      {"tail beyond the raw data", {tail}, 0x2400, 0x2FFF, 0x23FF},
      {"tail, offset at the file's end", {tail}, 0x23FF, 0x2FFF, std::nullopt},
      {"last RVA of the section", {tail}, 0x10000, 0x3FFF, 0x33FF},
      {"section end is exclusive", {tail}, 0x10000, 0x4000, std::nullopt},
      {"below the section", {tail}, 0x10000, 0x0FFF, std::nullopt},
      {"raw size larger than virtual size counts", {raw_longer}, 0x10000, 0x11FF, 0x1FF},
      {"past the raw size", {raw_longer}, 0x10000, 0x1200, std::nullopt},
      {"empty section holds nothing", {{0x1000, 0, 0, 0}}, 0x10000, 0x1000, std::nullopt},
      {"end saturates: 0xFFFFFFFE maps", {top}, 0x10000, 0xFFFFFFFE, 0x10FE},
      {"end saturates: 0xFFFFFFFF never maps", {top}, 0x10000, 0xFFFFFFFF, std::nullopt},
      {"offset above 32 bits is not wrapped", {far}, 0x200000000, 0x1F00, 0x100000E00},
      {"offset above 32 bits, past the file", {far}, 0x100000E00, 0x1F00, std::nullopt},
      {"overlap: the earlier section serves", {{0x1000, 0x2000, 0x100, 0}, {0x2000, 0x1000, 0x5000, 0}}, 0x10000,
       0x2800, 0x1900},
      {"overlap: later section only past the first", {{0x1000, 0x2000, 0x100, 0}, {0x2000, 0x2000, 0x5000, 0}},
       0x10000, 0x3000, 0x6000},
      {"first match decides, even when it maps past the file",
       {{0x1000, 0x1000, 0x9000, 0}, {0x1000, 0x1000, 0x100, 0}}, 0x1000, 0x1000, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rva_to_file_offset(c.sections, c.file_length, c.rva), c.offset);
  }
}

// A tree with what the walk must follow and what it must pass over.
ResNode sample_tree() {
  // The mark names the entry in image.marks, where the patch tests look up its offset.
  const auto lang = [](std::uint32_t id, ResNode node, std::string mark = {}) {
    return ResEntry{ResName::of_id(id), std::move(node), std::move(mark)};
  };
  const auto one = [&](ResName name, std::string payload) {  // one language, en-US
    return ResEntry{std::move(name), directory({lang(0x409, test::data(payload))}), {}};
  };
  // JPG, the empty name and BIN are followed. "#PNG", the numeric type 10 and DATA, which holds
  // data instead of a table, are passed over. BIN's names cover two languages, a language that is
  // itself a table, a data entry at the name level and a string-named language.
  return directory({
      {"JPG", directory({one("title_background.jpg", "TITLE"), one(ResName::of_id(101), "ONE-O-ONE")}), "jpg"},
      {"#PNG", directory({one("hidden.png", "HIDDEN")}), "hash-type"},
      {ResName::of_id(10), directory({one("rc.bin", "RC")}), "id-type"},
      {"", directory({one("empty-type.txt", "E")}), {}},
      {"DATA", data("not a table"), "data-type"},
      {"BIN",
       directory({
           {"two-lang", directory({lang(0x409, data("FIRST"), "first"), lang(0x407, data("SECOND"))}), "two-lang"},
           {"sub-lang", directory({lang(1, directory({lang(2, data("DEEP"))})), lang(3, data("SIBLING"))}), {}},
           {"flat", data("FLAT"), "flat"},
           {"named-lang", directory({{"LANG", data("NAMED"), "named-lang"}}), {}},
       }),
       {}},
  });
}

PeImage sample_image() {
  PeSpec spec;
  spec.resources = sample_tree();
  return build_pe(spec);
}

// Keys are upper-cased names, each with its extensionless stem as a second key, and numeric names
// written as '#' and the decimal id. Lookup ignores case, surrounding whitespace and a lower-case
// "std:" prefix but not "STD:", and only matches whole keys.
TEST(ParseResourceDll, WalksStringNamedTypes) {
  const auto dll = parse_resource_dll(sample_image().bytes);
  ASSERT_TRUE(dll.has_value()) << dll.error().message();

  std::set<std::string> keys;
  // Only the keys are compared here; what they lead to is checked through find_resource below.
  for (const auto& [key, _] : dll->index) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"TITLE_BACKGROUND.JPG", "TITLE_BACKGROUND", "#101", "EMPTY-TYPE.TXT",
                                         "EMPTY-TYPE", "TWO-LANG", "SUB-LANG", "FLAT", "NAMED-LANG"}));

  const std::pair<const char*, const char*> lookups[] = {
      {"title_background.jpg", "TITLE"},
      {"Title_Background.JPG", "TITLE"},
      {"std:title_background.jpg", "TITLE"},
      {"std:Title_Background.JPG", "TITLE"},
      {" title_background.jpg\t", "TITLE"},
      {"title_background", "TITLE"},  // the stem alias
      {"#101", "ONE-O-ONE"},
      {"empty-type.txt", "E"},  // a type with an empty name is followed
      {"two-lang", "FIRST"},    // the first language on disk
      {"sub-lang", "SIBLING"},  // a language subdirectory is passed over
      {"flat", "FLAT"},         // a data entry at the name level
      {"named-lang", "NAMED"},  // language names are not used
      {"hidden.png", "<none>"},  // under a type whose name begins with '#'
      {"rc.bin", "<none>"},      // under a numeric type
      {"STD:title_background.jpg", "<none>"},
      {"title", "<none>"},
  };
  for (const auto& [name, expected] : lookups) {
    SCOPED_TRACE(name);
    EXPECT_EQ(text(find_resource(*dll, name)), expected);
  }
}

// One field of the sample image overwritten, found by the mark of the entry or part it belongs to.
struct Patch {
  const char* what;
  std::string mark;
  std::uint64_t field;  // from the marked place
  bool wide;            // a 32-bit field, else 16-bit
  std::uint32_t value;

  // The image is taken by value, so the caller's copy stays intact. A narrow field gets only the
  // low 16 bits of value.
  std::vector<std::uint8_t> apply(PeImage image) const {
    const std::uint64_t at = image.marks.at(mark) + field;
    if (wide) return image.put_u32(at, value).bytes;
    return image.put_u16(at, static_cast<std::uint16_t>(value)).bytes;
  }
};

// Offset 4 of an entry is its OffsetToData, and each patch sends a passed-over type's target far
// outside the file. The parse must still succeed, which shows skipped targets are never read.
TEST(ParseResourceDll, WhatIsPassedOverIsNeverRead) {
  const Patch patches[] = {
      {"numeric type's table outside the file", "id-type", 4, true, kHighBit | 0x7FFFFFF0},
      {"'#' type's table outside the file", "hash-type", 4, true, kHighBit | 0x7FFFFFF0},
      {"type that is not a subdirectory points outside the file", "data-type", 4, true, 0x7FFFFFF0},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    const auto dll = parse_resource_dll(p.apply(sample_image()));
    ASSERT_TRUE(dll.has_value()) << dll.error().message();
    EXPECT_EQ(text(find_resource(*dll, "title_background.jpg")), "TITLE");
  }
}

// Offset 0 of an entry is its name field, which with kHighBit set points at a name string. Each
// patch moves a read the walk does make outside the file, and the whole parse must then fail with
// OutOfBounds rather than drop one entry.
TEST(ParseResourceDll, AnythingReadOutsideTheFileFailsTheWholeParse) {
  const Patch patches[] = {
      // Every name of a table is read with the table, followed type or not.
      {"passed-over type's name outside the file", "hash-type", 0, true, kHighBit | 0x7FFFFFF0},
      {"language name outside the file", "named-lang", 0, true, kHighBit | 0x7FFFFFF0},
      {"name string's Length runs past the end", "named-lang/name", 0, false, 0xFFFF},
      {"followed type's table outside the file", "jpg", 4, true, kHighBit | 0x7FFFFFF0},
      {"name table's entries run past the end", "jpg/node", 14, false, 0xFFFF},  // NumberOfIdEntries
      {"language table outside the file", "two-lang", 4, true, kHighBit | 0x7FFFFFF0},
      {"data entry outside the file", "first", 4, true, 0x7FFFFFF0},
      {"data entry at the name level outside the file", "flat", 4, true, 0x7FFFFFF0},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    expect_outcome(p.apply(sample_image()), kOutOfBounds);
  }
}

// Cut anywhere or with any byte spoiled, a file gives one of the parser's own errors or a
// ResourceDll whose views all lie inside its bytes (the sanitizer build checks every read).
TEST(ParseResourceDll, TruncatedOrSpoiledFilesGiveOnlyTypedErrors) {
  const PeImage base = sample_image();
  const std::set<std::string> messages = {
      "invalid PE: missing MZ signature", "invalid PE: missing PE signature",
      "invalid PE: optional header out of bounds", "invalid PE: section table out of bounds",
      "resource directory out of bounds"};
  const char* const names[] = {"title_background.jpg", "#101", "two-lang", "sub-lang", "flat", "named-lang"};
  // The Magic message carries a varying hex value, so it is matched by prefix. A success is probed
  // with names from each branch of the tree, and every view found must end inside dll->data.
  const auto check = [&](const std::vector<std::uint8_t>& bytes) {
    const auto dll = parse_resource_dll(bytes);
    if (!dll) {
      EXPECT_TRUE(messages.contains(dll.error().message()) ||
                  dll.error().message().starts_with("invalid PE: unsupported optional header magic 0x"))
          << dll.error().message();
      return;
    }
    for (const char* name : names) {
      if (const auto view = find_resource(*dll, name)) {
        EXPECT_LE(view->data() + view->size(), dll->data.data() + dll->data.size());
      }
    }
  };
  // Every prefix of the image, from empty to one byte short.
  for (std::uint64_t length = 0; length < base.bytes.size(); ++length) {
    SCOPED_TRACE(length);
    check(std::vector<std::uint8_t>(base.bytes.begin(), base.bytes.begin() + static_cast<std::ptrdiff_t>(length)));
  }
  for (std::size_t at = 0; at < base.bytes.size(); ++at) {
    SCOPED_TRACE(at);
    std::vector<std::uint8_t> spoiled = base.bytes;
    // Inverting all eight bits changes the byte whatever it held.
    spoiled[at] ^= 0xFF;
    check(spoiled);
  }
  // Cut inside the last payload, the directory still parses and only that resource is lost.
  const auto cut = parse_resource_dll(PeImage(base).cut(base.bytes.size() - 1).bytes);
  ASSERT_TRUE(cut.has_value());
  // The cut falls in named-lang's payload, which now runs one byte past the end; flat's payload
  // still lies inside.
  EXPECT_EQ(text(find_resource(*cut, "named-lang")), "<none>");
  EXPECT_EQ(text(find_resource(*cut, "flat")), "FLAT");
}

// Two resources, the second one's bytes ending the file; .rsrc is the last section.
struct Boundary {
  PeImage image;
  std::uint64_t a_entry, last_entry;  // file offsets of the data entries
};
// The data entries' offsets come from the builder's marks, so the cases can patch them.
Boundary boundary_image() {
  PeSpec spec;
  spec.resources = directory({{"BIN",
                               directory({{"a.bin", data("abc"), "a"}, {"last.bin", data("xyz"), "last"}}),
                               {}}});
  Boundary b{build_pe(spec), 0, 0};
  b.a_entry = b.image.marks.at("a/node");
  b.last_entry = b.image.marks.at("last/node");
  return b;
}

TEST(FindResource, Boundaries) {
  const Boundary base = boundary_image();
  const std::uint32_t file_length = static_cast<std::uint32_t>(base.image.bytes.size());
  // With .rsrc last, its raw data runs from image.rsrc to the end of the file.
  const std::uint32_t rsrc_raw_size = file_length - static_cast<std::uint32_t>(base.image.rsrc);
  const std::uint32_t end_rva = base.image.rsrc_rva + rsrc_raw_size;  // would map to the file's end
  // This checks the premise that last.bin's three payload bytes end exactly at the file's end.
  ASSERT_EQ(base.image.marks.at("last/payload") + 3, file_length);

  struct Case {
    const char* what;
    std::string name;
    std::uint64_t entry;  // data entry to patch, with
    std::optional<std::uint32_t> rva, size;
    bool widen_rsrc;  // VirtualSize of .rsrc grown, so RVAs past its raw data still map
    std::string found;
  };
  // end_rva maps to offset file_length, which is not below the file length, so even size 0 finds
  // nothing there, while size 0 inside the file gives an empty view. end_rva - 1 with size 1 gives
  // "z", but size 2 runs one byte past. widen_rsrc keeps these RVAs inside .rsrc, so the file's
  // end is what rejects them. A size of 0xFFFFFFFF must not wrap around into range.
  const Case cases[] = {
      {"ends exactly at the end of the file", "last.bin", 0, {}, {}, false, "xyz"},
      {"one byte longer", "last.bin", base.last_entry, {}, 4, false, "<none>"},
      {"size 0 inside the file", "a.bin", base.a_entry, {}, 0, false, ""},
      {"size 0 at the file's end", "last.bin", base.last_entry, end_rva, 0, true, "<none>"},
      {"last byte of the file", "last.bin", base.last_entry, end_rva - 1, 1, true, "z"},
      {"last byte, two long", "last.bin", base.last_entry, end_rva - 1, 2, true, "<none>"},
      {"size 0xFFFFFFFF", "a.bin", base.a_entry, {}, 0xFFFFFFFF, false, "<none>"},
      {"RVA in no section", "a.bin", base.a_entry, 0x00500000, {}, false, "<none>"},
      {"RVA 0xFFFFFFFF", "a.bin", base.a_entry, 0xFFFFFFFF, 0, false, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeImage image = base.image;
    if (c.rva) image.put_u32(c.entry, *c.rva);       // OffsetToData
    if (c.size) image.put_u32(c.entry + 4, *c.size);  // Size
    if (c.widen_rsrc) image.put_u32(image.section_table + 8, 0x10000);  // VirtualSize of .rsrc
    const auto dll = parse_resource_dll(image.bytes);
    ASSERT_TRUE(dll.has_value()) << dll.error().message();
    EXPECT_TRUE(dll->index.contains(resource_key(c.name)));  // recorded, whatever it points at
    const auto view = find_resource(*dll, c.name);
    EXPECT_EQ(text(view), c.found);
    if (view) {
      EXPECT_GE(view->data(), dll->data.data());  // a view into the file, not a copy
      EXPECT_LE(view->data() + view->size(), dll->data.data() + dll->data.size());
    }
  }
}

}  // namespace
}  // namespace brjny
