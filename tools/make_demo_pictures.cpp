// Draws the four demo pictures and writes them as JPEG files into the directory given on the command line.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "demo_pictures.h"
#include "support/pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    // Exit code 2 means wrong usage; 1 means a file system failure.
    std::fprintf(stderr, "usage: %s <output directory>\n", argc > 0 ? argv[0] : "make_demo_pictures");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  // The error_code form reports a failure instead of throwing, and an existing directory is not an
  // error.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  for (const brjny::demo::Picture& picture : brjny::demo::pictures) {
    const auto surface = brjny::test::make_picture(picture.width, picture.height, [&](std::uint32_t x, std::uint32_t y) {
      const auto c = brjny::demo::colour_at(picture, x, y);
      return brjny::test::Rgba{c.r, c.g, c.b, 255};
    });
    // Default options: RGB, quality 100, baseline, chroma not subsampled, so the flat areas stay
    // close to their colours.
    const auto bytes = brjny::test::encode_jpeg(surface);
    const auto path = dir / picture.file_name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failure while flushing show in the stream state.
    file.close();
    if (!file) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
