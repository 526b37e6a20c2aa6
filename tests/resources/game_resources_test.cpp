#include "resources/game_resources.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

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

class GameResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "brjny-data-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Loose files; the directory's file system tells letter case apart.
    write_file(dir_ / "distributor.jpg", "loose distributor");
    write_file(dir_ / "UPPER.JPG", "only upper");
    write_file(dir_ / "lower.jpg", "only lower");
    write_file(dir_ / "Mixed.jpg", "only mixed");
    write_file(dir_ / "order.jpg", "order lower");
    write_file(dir_ / "ORDER.JPG", "order upper");
    write_file(dir_ / "zero.jpg", "");
    write_file(dir_ / "CAF\xC3\xA9.JPG", "cafe upper");
    fs::create_directory(dir_ / "sub");  // a directory where the first candidate points
    write_file(dir_ / "SUB", "sub upper");
    fs::create_directory(dir_ / "nested");
    write_file(dir_ / "nested" / "inner.jpg", "inner");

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
    ASSERT_TRUE(dll.has_value()) << dll.error().message();
    resources_.emplace(std::move(*dll), dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path dir_;
  std::optional<GameResources> resources_;
};

TEST_F(GameResourcesTest, Load) {
  struct Case {
    const char* name;
    const char* found;
  };
  const Case cases[] = {
      {"std:distributor.jpg", "loose distributor"},  // first read; the library's copy is not used
      {"std:upper.jpg", "only upper"},               // second read: upper-cased
      {"std:LOWER.JPG", "only lower"},               // third read: lower-cased
      {"std:mixed.jpg", "<none>"},
      {"std:Order.jpg", "order upper"},  // upper-cased is tried before lower-cased
      {"std:order.jpg", "order lower"},
      {"std:caf\xC3\xA9.jpg", "cafe upper"},  // only ASCII letters change
      {"std:sub", "sub upper"},               // a directory fails the read; the next candidate is tried
      {"std:nested/inner.jpg", "inner"},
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text(resources_->load(c.name)), c.found);
  }
}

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
