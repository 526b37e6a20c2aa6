// The reader against Resource.dll files made by a real toolchain (windres and the mingw-w64 linker)
// from data/resources.rc; CMake builds them when the toolchain is found.
#include <gtest/gtest.h>

#include <set>

#include "os/host.h"
#include "resources/resource_dll.h"

namespace brjny {
namespace {

#ifdef BRJNY_WINDRES_PE32

std::vector<std::uint8_t> read(const std::filesystem::path& path) {
  auto bytes = os::read_file(path);
  EXPECT_TRUE(bytes.has_value()) << path << ": " << (bytes ? "" : bytes.error().text);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

TEST(WindresDll, EveryFileUnderItsNameInAnyCase) {
  const auto dll = parse_resource_dll(read(BRJNY_WINDRES_PE32));
  ASSERT_TRUE(dll.has_value()) << dll.error().message();

  // windres upper-cases the names; the numeric RCDATA type is passed over.
  std::set<std::string> keys;
  for (const auto& [key, _] : dll->index) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"TITLE_BACKGROUND.JPG", "TITLE_BACKGROUND", "QUORBELSPLASH.JPG",
                                         "QUORBELSPLASH", "NAME WITH SPACES.PNG", "NAME WITH SPACES", "#101",
                                         "ODD.BIN", "ODD"}));

  const std::filesystem::path inputs = BRJNY_WINDRES_INPUTS;
  const std::pair<const char*, const char*> lookups[] = {
      {"title_background.jpg", "title.jpg"},
      {"TITLE_BACKGROUND.JPG", "title.jpg"},
      {"Title_Background.Jpg", "title.jpg"},
      {"std:title_background.jpg", "title.jpg"},
      {"title_background", "title.jpg"},
      {"quorbelsplash.jpg", "splash.jpg"},
      {"QuorbelSplash.JPG", "splash.jpg"},
      {"name with spaces.png", "dot.png"},
      {" NAME WITH SPACES.PNG ", "dot.png"},
      {"#101", "odd.bin"},
      {"odd.bin", "odd.bin"},
  };
  for (const auto& [name, file] : lookups) {
    SCOPED_TRACE(name);
    const auto view = find_resource(*dll, name);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(std::vector<std::uint8_t>(view->begin(), view->end()), read(inputs / file));
  }
  EXPECT_EQ(find_resource(*dll, "rcdata.bin"), std::nullopt);
}

// Thousands of resources with names of over 200 characters, the same names under three types: far
// inside what the reader allows for a file of its length.
TEST(WindresDll, ThousandsOfLongNamesUnderSeveralTypes) {
  const auto dll = parse_resource_dll(read(BRJNY_WINDRES_MANY));
  ASSERT_TRUE(dll.has_value()) << dll.error().message();
  EXPECT_EQ(dll->index.size(), 2 * 3000);  // each name and its stem; the later types add nothing
  const std::vector<std::uint8_t> odd = read(std::filesystem::path(BRJNY_WINDRES_INPUTS) / "odd.bin");
  const std::string x200(200, 'x');
  for (const int i : {0, 1234, 2999}) {
    for (const std::string& name : {"asset_" + std::to_string(i) + "_" + x200 + ".jpg",
                                    "ASSET_" + std::to_string(i) + "_" + x200}) {
      SCOPED_TRACE(name);
      const auto view = find_resource(*dll, name);
      ASSERT_TRUE(view.has_value());
      EXPECT_EQ(std::vector<std::uint8_t>(view->begin(), view->end()), odd);
    }
  }
  EXPECT_EQ(find_resource(*dll, "asset_3000_" + x200 + ".jpg"), std::nullopt);
}

TEST(WindresDll, Pe32PlusIsRejected) {
  const auto dll = parse_resource_dll(read(BRJNY_WINDRES_PE32_PLUS));
  ASSERT_FALSE(dll.has_value());
  EXPECT_EQ(dll.error().kind(), ResourceError::Kind::InvalidPe);
  EXPECT_EQ(dll.error().message(), "invalid PE: unsupported optional header magic 0x20b");
}

#else

TEST(WindresDll, EveryFileUnderItsNameInAnyCase) {
  GTEST_SKIP() << "i686-w64-mingw32-windres was not found when the build was configured";
}

#endif

}  // namespace
}  // namespace brjny
