#include "resources/game_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/host.h"
#include "support/pe_builder.h"

namespace brjny {
namespace {

namespace fs = std::filesystem;
using test::build_pe;
using test::PeSpec;
using test::resource_tree;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string text(const std::optional<std::vector<std::uint8_t>>& v) {
  return v ? std::string(v->begin(), v->end()) : "<none>";
}

void write_file(const fs::path& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  ASSERT_TRUE(out.good()) << path;
}

ResourceDll library() {
  PeSpec spec;
  spec.resources = resource_tree({
      {"BIN", "empty.bin", {}},  // not last: an empty resource at the file's very end is not found
      {"JPG", "quorbelsplash.jpg", bytes("library quorbel")},
      {"JPG", "distributor.jpg", bytes("library distributor")},
      {"JPG", "STD:distributor.jpg", bytes("library STD:")},
      {"JPG", "missing.jpg", bytes("library missing")},
      {"JPG", "", bytes("library empty name")},
  });
  auto dll = parse_resource_dll(build_pe(spec).bytes);
  EXPECT_TRUE(dll.has_value()) << dll.error().message();
  return dll ? std::move(*dll) : ResourceDll{};
}

class GameResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = test::make_temp_dir("brjny-data");
    ASSERT_FALSE(root_.empty());
    // Named beyond ASCII, so that every join and open must keep the name whole.
    dir_ = root_ / test::path_of("donn\xC3\xA9" "es \xE4\xB8\xAD");
    ASSERT_TRUE(fs::create_directory(dir_));
    write_file(dir_ / "case.probe", "");
    case_sensitive_ = !fs::exists(dir_ / "CASE.PROBE");
    fs::remove(dir_ / "case.probe");

    write_file(dir_ / "distributor.jpg", "loose distributor");
    write_file(dir_ / "UPPER.JPG", "only upper");
    write_file(dir_ / "lower.jpg", "only lower");
    write_file(dir_ / "Mixed.jpg", "only mixed");
    write_file(dir_ / "order.jpg", "order lower");
    write_file(dir_ / "zero.jpg", "");
    write_file(dir_ / test::path_of("CAF\xC3\xA9.JPG"), "cafe upper");
    fs::create_directory(dir_ / "sub");  // a directory where the first candidate points
    if (case_sensitive_) {
      // Where case is ignored these would be the files above.
      write_file(dir_ / "ORDER.JPG", "order upper");
      write_file(dir_ / "SUB", "sub upper");
    }
    fs::create_directory(dir_ / "nested");
    write_file(dir_ / "nested" / "inner.jpg", "inner");
    write_file(root_ / "outside.jpg", "outside");  // not in the data directory

    resources_.emplace(library(), dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
  fs::path dir_;
  bool case_sensitive_ = true;
  std::optional<GameResources> resources_;
};

TEST_F(GameResourcesTest, Load) {
  struct Case {
    std::string name;
    const char* found;
    const char* found_ignoring_case = nullptr;  // where the file system ignores letter case, if other
  };
  const std::string outside = test::utf8_of(root_ / "outside.jpg");
  const std::vector<Case> cases = {
      {"std:distributor.jpg", "loose distributor"},  // first read; the library's copy is not used
      {"std:upper.jpg", "only upper"},               // second read: upper-cased
      {"std:LOWER.JPG", "only lower"},               // third read: lower-cased
      {"std:mixed.jpg", "<none>", "only mixed"},     // where case is ignored, the first read decides
      {"std:Order.jpg", "order upper", "order lower"},  // upper-cased is tried before lower-cased
      {"std:order.jpg", "order lower"},
      {"std:caf\xC3\xA9.jpg", "cafe upper"},  // only ASCII letters change
      {"std:sub", "sub upper", "<none>"},     // a directory fails the read; the next candidate is tried
      {"std:nested/inner.jpg", "inner"},
      {"std:nested/../distributor.jpg", "loose distributor"},
      {"std:" + outside, "outside"},  // an absolute path replaces the data directory
      {"std:zero.jpg", ""},
      {"std:", "<none>"},                     // the data directory itself cannot be read as a file
      {"std:missing.jpg", "<none>"},          // the library is not consulted for a loose name
      {"STD:distributor.jpg", "library STD:"},  // a library name, keeping its prefix in the key
      {"quorbelsplash.jpg", "library quorbel"},
      {" QuorbelSplash.JPG ", "library quorbel"},
      {"quorbelsplash", "library quorbel"},
      {"empty.bin", ""},
      {"", "library empty name"},
      {"nope.jpg", "<none>"},
      {"std", "<none>"},
#ifdef _WIN32
      {"std:nested\\inner.jpg", "inner"},
      // Rooted without a drive: the data directory's drive stays.
      {"std:" + outside.substr(outside.find('\\')), "outside"},
#else
      {"std:nested\\inner.jpg", "<none>"},  // a backslash is part of a file name here
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* found = !case_sensitive_ && c.found_ignoring_case ? c.found_ignoring_case : c.found;
    EXPECT_EQ(text(resources_->load(c.name)), found);
  }
}

#ifdef _WIN32
// However the data directory is spelt, the files in it are found; after a verbatim prefix the
// system resolves no "." or "..", so the join does.
TEST_F(GameResourcesTest, TheDataDirectoryInWindowsSpellings) {
  const std::string dir = test::utf8_of(dir_);
  std::string forward = dir;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  for (const std::string& spelling : {dir, dir + "\\", forward, forward + "/", "\\\\?\\" + dir}) {
    SCOPED_TRACE(spelling);
    const GameResources resources(library(), test::path_of(spelling));
    EXPECT_EQ(text(resources.load("std:distributor.jpg")), "loose distributor");
    EXPECT_EQ(text(resources.load("std:nested/inner.jpg")), "inner");
    EXPECT_EQ(text(resources.load("std:nested\\.\\..\\distributor.jpg")), "loose distributor");
    EXPECT_EQ(text(resources.load("std:nested")), "<none>");
  }
}
#endif

TEST_F(GameResourcesTest, EmptyResultsArePresent) {
  const auto resource = resources_->load("empty.bin");
  ASSERT_TRUE(resource.has_value());
  EXPECT_TRUE(resource->empty());
  const auto loose = resources_->load("std:zero.jpg");
  ASSERT_TRUE(loose.has_value());
  EXPECT_TRUE(loose->empty());
}

TEST_F(GameResourcesTest, EveryCallGivesItsOwnCopy) {
  auto first = resources_->load("quorbelsplash.jpg");
  const auto second = resources_->load("quorbelsplash.jpg");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->data(), second->data());
  (*first)[0] = 'X';
  EXPECT_EQ(text(second), "library quorbel");
  EXPECT_EQ(text(resources_->load("quorbelsplash.jpg")), "library quorbel");

  // Loose files are read afresh each time, not cached.
  EXPECT_EQ(text(resources_->load("std:distributor.jpg")), "loose distributor");
  write_file(dir_ / "distributor.jpg", "changed");
  EXPECT_EQ(text(resources_->load("std:distributor.jpg")), "changed");
  fs::remove(dir_ / "distributor.jpg");
  EXPECT_EQ(text(resources_->load("std:distributor.jpg")), "<none>");
}

}  // namespace
}  // namespace brjny
