#include "app/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "os/host.h"
#include "support/pe_builder.h"

namespace brjny {
namespace {

namespace fs = std::filesystem;

// A fresh directory tree: prog/ holds the program file, work/ is the working directory.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/brjny-startup-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    fs::create_directories(root_ / "prog");
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "data");
    old_cwd_ = fs::current_path();
    fs::current_path(root_ / "work");
    // The report's tail must not depend on the developer's environment.
    unsetenv("BRJNY_LIB_BACKTRACE");
    unsetenv("BRJNY_BACKTRACE");
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
  }

  // "{root}" in a text stands for the tree's root.
  std::string at(std::string text) const {
    const std::string marker = "{root}";
    for (std::size_t i; (i = text.find(marker)) != std::string::npos;) text.replace(i, marker.size(), root_.string());
    return text;
  }
  void make_file(const std::string& relative, const std::string& content = "MZ") const {
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }

  fs::path root_;
  fs::path old_cwd_;
};

TEST_F(StartupTest, SearchAndDataDirectory) {
  struct Case {
    const char* what;
    std::vector<std::string> files;      // relative to the root
    std::vector<std::string> dirs;       // relative to the root
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::optional<std::string> data_dir, resource_dll;
    bool executable_known;
    std::optional<std::string> library;  // none: nothing found
    std::string data;
  };
  const Case cases[] = {
      {"beside the program", {"prog/Resource.dll"}, {}, {}, {}, {}, true,
       "{root}/prog/Resource.dll", "{root}/prog"},
      {"only in the working directory", {"work/Resource.dll"}, {}, {}, {}, {}, true, "Resource.dll", "."},
      {"data-dir without it, beside the program", {"prog/Resource.dll", "work/Resource.dll"}, {}, {},
       "{root}/data", {}, true, "{root}/prog/Resource.dll", "{root}/data"},
      {"data-dir first", {"data/Resource.dll", "prog/Resource.dll"}, {}, {}, "{root}/data", {}, true,
       "{root}/data/Resource.dll", "{root}/data"},
      {"data-dir given as it is", {"work/Resource.dll"}, {}, {}, "../data/", {}, true, "Resource.dll", "../data/"},
      {"a directory of that name is passed over", {"work/Resource.dll"}, {"prog/Resource.dll"}, {}, {}, {}, true,
       "Resource.dll", "."},
      {"a link to a file is followed", {"elsewhere.dll"}, {}, {{"prog/Resource.dll", "{root}/elsewhere.dll"}}, {}, {},
       true, "{root}/prog/Resource.dll", "{root}/prog"},
      {"a dangling link is passed over", {"work/Resource.dll"}, {}, {{"prog/Resource.dll", "{root}/missing.dll"}}, {},
       {}, true, "Resource.dll", "."},
      {"nowhere", {}, {}, {}, {}, {}, true, std::nullopt, ""},
      {"nowhere but in data-dir's parent", {"Resource.dll"}, {}, {}, "{root}/data", {}, true, std::nullopt, ""},
      {"no executable path: beside the program is not looked at", {"prog/Resource.dll"}, {}, {}, {}, {}, false,
       std::nullopt, ""},
      {"no executable path: the working directory still is", {"prog/Resource.dll", "work/Resource.dll"}, {}, {}, {}, {},
       false, "Resource.dll", "."},
      {"resource-dll is not looked for", {"prog/Resource.dll"}, {}, {}, {}, "{root}/nowhere/game.dll", true,
       "{root}/nowhere/game.dll", "{root}/nowhere"},
      {"resource-dll as a bare name", {}, {}, {}, {}, "game.dll", true, "game.dll", "."},
      {"resource-dll with data-dir", {}, {}, {}, "{root}/data", "{root}/prog/game.dll", true, "{root}/prog/game.dll",
       "{root}/data"},
      {"resource-dll a root: the program's directory", {}, {}, {}, {}, "/", true, "/", "{root}/prog"},
      {"resource-dll a root, no executable path", {}, {}, {}, {}, "/", false, "/", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied, not removed: work/ stays the working directory.
    for (const char* sub : {"prog", "work", "data"}) {
      for (const fs::directory_entry& entry : fs::directory_iterator(root_ / sub)) fs::remove_all(entry.path());
    }
    fs::remove(root_ / "Resource.dll");
    fs::remove(root_ / "elsewhere.dll");
    for (const std::string& dir : c.dirs) fs::create_directories(root_ / dir);
    for (const std::string& file : c.files) make_file(file);
    for (const auto& [name, target] : c.links) fs::create_symlink(at(target), root_ / name);

    Cli cli;
    if (c.data_dir) cli.data_dir = at(*c.data_dir);
    if (c.resource_dll) cli.resource_dll = at(*c.resource_dll);
    const std::optional<fs::path> executable =
        c.executable_known ? std::optional<fs::path>(root_ / "prog" / "brjny") : std::nullopt;

    const std::expected<LibraryChoice, FatalError> choice = choose_library(cli, executable);
    if (!c.library) {
      ASSERT_FALSE(choice);
      EXPECT_EQ(fatal_report(choice.error()),
                "Error: could not find Resource.dll; pass --resource-dll or --data-dir\n");
      continue;
    }
    ASSERT_TRUE(choice) << fatal_report(choice.error());
    EXPECT_EQ(choice->library.native(), at(*c.library));
    EXPECT_EQ(choice->data_dir.native(), at(c.data));
  }
}

TEST_F(StartupTest, AFileThatCannotBeReadIsReportedWithItsPath) {
  const std::string missing = (root_ / "nowhere" / "Resource.dll").string();
  const std::string io_text = os::os_error_text(ENOENT);
  const std::expected<ResourceDll, FatalError> opened = open_library(missing);
  ASSERT_FALSE(opened);
  EXPECT_EQ(fatal_report(opened.error()), "Error: failed to open " + missing + "\n\nCaused by:\n    0: io error: " +
                                              io_text + "\n    1: " + io_text + "\n");

  const std::string directory = (root_ / "data").string();
  const std::expected<ResourceDll, FatalError> not_a_file = open_library(directory);
  ASSERT_FALSE(not_a_file);
  EXPECT_EQ(fatal_report(not_a_file.error()), "Error: failed to open " + directory +
                                                  "\n\nCaused by:\n    0: io error: " + os::os_error_text(EISDIR) +
                                                  "\n    1: " + os::os_error_text(EISDIR) + "\n");
}

TEST_F(StartupTest, AFileThatIsNoLibraryIsReportedWithTheParsersError) {
  make_file("work/Resource.dll", std::string(256, 'x'));
  const std::expected<ResourceDll, FatalError> opened = open_library("Resource.dll");
  ASSERT_FALSE(opened);
  EXPECT_EQ(fatal_report(opened.error()),
            "Error: failed to open Resource.dll\n\nCaused by:\n    invalid PE: missing MZ signature\n");
}

TEST_F(StartupTest, ALibraryIsReadWholeAndParsed) {
  test::PeSpec spec;
  spec.resources = test::resource_tree({{"JPG", "title_background.jpg", {1, 2, 3}}});
  const test::PeImage image = test::build_pe(spec);
  make_file("work/Resource.dll", std::string(image.bytes.begin(), image.bytes.end()));
  const std::expected<ResourceDll, FatalError> opened = open_library("Resource.dll");
  ASSERT_TRUE(opened) << fatal_report(opened.error());
  EXPECT_EQ(opened->data, image.bytes);
  const auto found = find_resource(*opened, "Title_Background.jpg");
  ASSERT_TRUE(found);
  EXPECT_EQ(std::vector<std::uint8_t>(found->begin(), found->end()), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace brjny
