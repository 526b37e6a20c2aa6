// Writes the starting inputs of a fuzz target into a directory, built by the tests' own fixtures:
// PE32 images from the PE builder for "parse", JPEG and PNG pictures for "decode".
//   make_fuzz_seeds <parse|decode> <directory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/pe_builder.h"
#include "support/pictures.h"

namespace {

using namespace brjny;
using namespace brjny::test;

using Seeds = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Copies the text's bytes without a terminator.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A name whose table holds one language entry pointing at the payload; mark lets a later step find
// that entry in the built image.
ResEntry one_language(ResName name, std::string_view payload, std::string mark = {}) {
  return {std::move(name), directory({{ResName::of_id(0x409), data(payload), {}}}), std::move(mark)};
}

Seeds parse_seeds() {
  Seeds seeds;
  // Builds the image and keeps only its bytes.
  const auto add = [&](std::string name, const PeSpec& spec) {
    seeds.emplace_back(std::move(name), build_pe(spec).bytes);
  };

  PeSpec opening;
  opening.resources = resource_tree({{"JPG", "quorbelsplash.jpg", bytes_of("SPLASH")},
                                     {"JPG", "title_background.jpg", bytes_of("TITLE")}});
  add("opening", opening);

  // What the walk follows and what it passes over, with names that exercise the key rule.
  PeSpec mixed;
  mixed.sections.push_back({bytes_of("data before the resources"), {}, 0x3000, {}, {}});
  // The JPG names vary case, use a numeric id, add white space and a "std:" prefix, path
  // separators and dots, non-ASCII units and unpaired surrogates; the other types give a numeric
  // type, a type whose entry is data rather than a table, and language levels with two entries, a
  // nested table, data at the name level and a named language.
  mixed.resources = directory({
      {"JPG",
       directory({one_language("Title_Background.JPG", "T"), one_language(ResName::of_id(101), "ID"),
                  one_language(" std:x.jpg\t", "X"), one_language("dir\\sub/a.b.c", "P"),
                  one_language(ResName::of_units(u"caf\u00e9\u3000"), "U"),
                  one_language(ResName::of_units({0xD83D, 0xDE00, 0xDC00, 0xD800}), "S")}),
       {}},
      {"#PNG", directory({one_language("hidden.png", "H")}), {}},
      {ResName::of_id(10), directory({one_language("rc.bin", "R")}), {}},
      {"DATA", data("not a table"), {}},
      {"BIN",
       directory({
           {"two-lang",
            directory({{ResName::of_id(0x409), data("FIRST"), {}}, {ResName::of_id(0x407), data("SECOND"), {}}}), {}},
           {"sub-lang",
            directory({{ResName::of_id(1), directory({{ResName::of_id(2), data("DEEP"), {}}}), {}},
                       {ResName::of_id(3), data("SIBLING"), {}}}),
            {}},
           {"flat", data("FLAT"), {}},
           {"named-lang", directory({{"LANG", data("NAMED"), {}}}), {}},
       }),
       {}},
  });
  add("mixed", mixed);

  // A second type leading to the first one's names table, and a name leading to another's languages.
  PeSpec shared;
  shared.resources = directory({
      {"A", directory({one_language("a.jpg", "AA", "a"), one_language("b.jpg", "BB", "b")}), "ta"},
      {"B", directory({}), "tb"},
  });
  PeImage image = build_pe(shared);
  // The high bit marks a subdirectory, and the rest is the table's offset from the start of the
  // resource data: a table 0x18 bytes in gives 0x80000018.
  const auto subdirectory = [&](const char* mark) {  // OffsetToData of the marked table, from the root
    return 0x80000000 | static_cast<std::uint32_t>(image.marks.at(mark) - image.rsrc);
  };
  // The word four bytes into an entry is its OffsetToData. Type B now leads to A's names table,
  // and b.jpg's entry to a.jpg's language table, so two paths reach the same tables.
  image.put_u32(image.marks.at("tb") + 4, subdirectory("ta/node"));
  image.put_u32(image.marks.at("b") + 4, subdirectory("a/node"));
  // Pushed directly, since the patched bytes would be lost by building the spec again.
  seeds.emplace_back("shared", image.bytes);

  PeSpec none;
  // Two sections and no resource tree at all.
  none.sections.resize(2);
  add("no-resources", none);

  PeSpec wide = opening;  // the section spans more than its raw data
  wide.sections.push_back({bytes_of("x"), 0x00100000, 0x20000, {}, {}});
  add("wide-section", wide);

  PeSpec plus = opening;
  plus.magic = 0x20B;  // PE32+, refused
  add("pe32plus", plus);
  return seeds;
}

Seeds decode_seeds() {
  // Each channel follows x and y so that no two neighbours are alike; alpha wraps modulo 256 where
  // x * y passes 255, so x = 23, y = 15 gives 255 - 345 + 256 = 166.
  const Surface picture = make_picture(24, 16, [](std::uint32_t x, std::uint32_t y) -> Rgba {
    return {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 15), static_cast<std::uint8_t>(x ^ y),
            static_cast<std::uint8_t>(255 - x * y)};
  });
  // One picture through several encoder settings.
  Seeds seeds = {
      {"rgb.jpg", encode_jpeg(picture, {.quality = 75})},
      {"subsampled.jpg", encode_jpeg(picture, {.quality = 90, .subsample_chroma = true})},
      {"grey.jpg", encode_jpeg(picture, {.color = JpegColor::Grey})},
      {"progressive.jpg", encode_jpeg(picture, {.quality = 80, .progressive = true})},
      {"scans.jpg", encode_jpeg(picture, {.color = JpegColor::Grey, .progressive = true, .scans = 12})},
      {"cmyk.jpg", encode_jpeg(picture, {.color = JpegColor::Cmyk, .quality = 80})},
      {"ycck.jpg", encode_jpeg(picture, {.color = JpegColor::Ycck, .quality = 80})},
      {"rgba.png", encode_png(picture)},
  };
  // Hand-made images for PNG forms that encode_png of a Surface does not produce.
  PngImage palette{4, 2, 3, 2, {0x1B, 0xE4},
                   {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {9, 9, 9, 255}}, {}, false};
  seeds.emplace_back("palette.png", encode_png(palette));
  PngImage grey16{2, 2, 0, 16, {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x00, 0xAB, 0xCD}, {}, 0xFFFF, false};
  seeds.emplace_back("grey16.png", encode_png(grey16));
  PngImage interlaced{9, 9, 4, 8, std::vector<std::uint8_t>(9 * 9 * 2, 0x80), {}, {}, true};
  seeds.emplace_back("interlaced.png", encode_png(interlaced));
  PngImage bits{8, 3, 0, 1, {0xA5, 0x5A, 0xFF}, {}, {}, false};
  seeds.emplace_back("grey1.png", encode_png(bits));
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  // Any count of arguments other than exactly two gives the empty target and the usage message, so
  // argv[2] is read only once it exists.
  const std::string target = argc == 3 ? argv[1] : "";
  if (target != "parse" && target != "decode") {
    std::fprintf(stderr, "usage: %s <parse|decode> <directory>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[2];
  // Parents are created too; files already there under a seed's name are overwritten.
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : target == "parse" ? parse_seeds() : decode_seeds()) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed write stops at once with status 1, leaving the seeds written before it in place.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
      return 1;
    }
  }
  return 0;
}
