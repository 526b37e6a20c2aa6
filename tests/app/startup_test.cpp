/*
 * Tests the startup code's library search and opening against a real temporary tree, whose root
 * holds prog/, work/ (the working directory) and data/. SearchAndDataDirectory drives
 * choose_library through a table of cases written with "{root}" and '/'; each case lays out its
 * files, directories and links, and the test compares the chosen library and data directory, or
 * the not-found report, with what the case expects. The other tests call open_library and
 * find_resource directly on a missing path, a directory, a non-PE file and a built PE image. SetUp
 * must run before any helper, since at(), make_file and reset_tree all work from root_.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "os/host.h"
#include "support/host.h"
#include "support/pe_builder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace brjny {
namespace {

namespace fs = std::filesystem;
using test::path_of;

// The system's codes for the failed reads below.
#ifdef _WIN32
constexpr int kNoSuchDirectory = ERROR_PATH_NOT_FOUND;
constexpr int kIsADirectory = ERROR_ACCESS_DENIED;
#else
constexpr int kNoSuchDirectory = ENOENT;
constexpr int kIsADirectory = EISDIR;
#endif

const std::string kBeyondAscii = "jeux \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD";  // a directory's name

// A fresh directory tree: prog/ holds the program file, work/ is the working directory.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::make_temp_dir("brjny-startup");
    // A failed assertion here ends SetUp early with root_ empty, and TearDown checks for that.
    ASSERT_FALSE(root_.empty());
    old_cwd_ = fs::current_path();
    fs::create_directories(root_ / "work");
    reset_tree();
    // The working directory moves into work/ only after the tree exists, so that relative names
    // such as "Resource.dll" in the cases and in open_library resolve inside work/.
    fs::current_path(root_ / "work");
    // The report's tail must not depend on the developer's environment.
    test::set_env("BRJNY_LIB_BACKTRACE", std::nullopt);
    test::set_env("BRJNY_BACKTRACE", std::nullopt);
  }
  void TearDown() override {
    // An empty root_ means SetUp stopped before changing directory, so there is nothing to restore
    // or remove.
    if (root_.empty()) return;
    // The process leaves the tree first, because its working directory lies inside root_, which is
    // removed next.
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
  }

  // Empty prog/, work/ and data/ and nothing else; work/ is emptied, not removed, since it is the
  // working directory.
  void reset_tree() const {
    // Every entry of the root except work/ goes, including files and links a previous case left at
    // the root itself, such as elsewhere.dll or a bare Resource.dll.
    for (const fs::directory_entry& entry : fs::directory_iterator(root_)) {
      if (entry.path().filename() != "work") fs::remove_all(entry.path());
    }
    // work/ stays because it is the process's working directory; only its contents are removed.
    for (const fs::directory_entry& entry : fs::directory_iterator(root_ / "work")) fs::remove_all(entry.path());
    fs::create_directories(root_ / "prog");
    fs::create_directories(root_ / "data");
  }

  // "{root}" in a text stands for the tree's root, "{drive}" for its first two characters (the
  // drive on Windows).
  std::string at(std::string text) const {
    // The root as UTF-8 text, so that it can be spliced into case strings; path_at turns the
    // result back into a path through path_of.
    const std::string root = test::utf8_of(root_);
    // For a root such as "C:\Temp\brjny-startup-x", "{drive}" becomes "C:"; on POSIX it would
    // become "/t", so only the Windows-only cases use it.
    for (const auto& [marker, value] : {std::pair<std::string, std::string>("{root}", root), {"{drive}", root.substr(0, 2)}}) {
      // The search starts again from the beginning after each replacement, which ends only while
      // the value does not itself contain the marker.
      for (std::size_t i; (i = text.find(marker)) != std::string::npos;) text.replace(i, marker.size(), value);
    }
    return text;
  }
  fs::path path_at(const std::string& text) const { return path_of(at(text)); }
  // Parent directories are made as needed, so a case can name a file in a directory it does not
  // list, such as kBeyondAscii + "/Resource.dll".
  void make_file(const std::string& relative, const std::string& content = "MZ") const {
    const fs::path path = root_ / path_of(relative);
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the test goes on.
    std::ofstream(path, std::ios::binary) << content;
  }

  // As a member, this is constructed before SetUp runs, so it sees both backtrace variables as the
  // environment had them, before SetUp unsets them.
  test::SavedEnvironment saved_{"BRJNY_LIB_BACKTRACE", "BRJNY_BACKTRACE"};
  fs::path root_;
  fs::path old_cwd_;
};

// One search scenario: files, dirs and links build the tree; the optional fields become
// command-line options and the program path; library and data are the expected outcome.
struct SearchCase {
  const char* what;
  std::vector<std::string> files;      // relative to the root
  std::vector<std::string> dirs;       // relative to the root
  std::vector<std::pair<std::string, std::string>> links;  // name, target
  // Only the options that are set are copied into the Cli; an unset one leaves the Cli's field
  // untouched.
  std::optional<std::string> data_dir, resource_dll;
  std::optional<std::string> executable;  // none: the program's path cannot be had
  std::optional<std::string> library;     // none: nothing found
  // The expected data directory; it is not checked when library is nullopt, and those cases leave
  // it empty.
  std::string data;
};

// In the cases for every host, '/' in a path stands for the host's own separator, which is what
// the host joins with.
SearchCase with_host_separators(SearchCase c) {
#ifdef _WIN32
  // On Windows, "{root}/prog/Resource.dll" becomes "{root}\prog\Resource.dll". files, dirs and
  // links are not converted: they only build the tree, relative to root_, through path_of.
  const auto convert = [](std::string& text) { std::replace(text.begin(), text.end(), '/', '\\'); };
  for (std::optional<std::string>* path : {&c.data_dir, &c.resource_dll, &c.executable, &c.library}) {
    if (*path) convert(**path);
  }
  convert(c.data);
#endif
  return c;
}

TEST_F(StartupTest, SearchAndDataDirectory) {
  // The program file itself is never created; the cases lay out only Resource.dll candidates
  // beside it.
  const std::string prog = "{root}/prog/brjny";
  const std::string odd = "{root}/" + kBeyondAscii;
  // Each row reads: name, files, dirs, links, data-dir, resource-dll, executable, expected
  // library, expected data directory. Taken together, the rows expect data-dir to be searched
  // first, then the program's directory, then the working directory. A library found in the
  // working directory is expected as the bare "Resource.dll" with data ".". A resource-dll is
  // taken unsearched, and its parent becomes the data directory unless data-dir is given.
  std::vector<SearchCase> cases = {
      {"beside the program", {"prog/Resource.dll"}, {}, {}, {}, {}, prog, "{root}/prog/Resource.dll", "{root}/prog"},
      {"only in the working directory", {"work/Resource.dll"}, {}, {}, {}, {}, prog, "Resource.dll", "."},
      {"data-dir without it, beside the program", {"prog/Resource.dll", "work/Resource.dll"}, {}, {}, "{root}/data",
       {}, prog, "{root}/prog/Resource.dll", "{root}/data"},
      {"data-dir first", {"data/Resource.dll", "prog/Resource.dll"}, {}, {}, "{root}/data", {}, prog,
       "{root}/data/Resource.dll", "{root}/data"},
      {"data-dir given as it is", {"work/Resource.dll"}, {}, {}, "../data/", {}, prog, "Resource.dll", "../data/"},
      {"data-dir named beyond ASCII", {kBeyondAscii + "/Resource.dll", "prog/Resource.dll"}, {}, {}, odd, {}, prog,
       odd + "/Resource.dll", odd},
      {"the program's directory named beyond ASCII", {kBeyondAscii + "/Resource.dll"}, {}, {}, {}, {},
       odd + "/brjny", odd + "/Resource.dll", odd},
      {"a directory of that name is passed over", {"work/Resource.dll"}, {"prog/Resource.dll"}, {}, {}, {}, prog,
       "Resource.dll", "."},
      {"a link to a file is followed", {"elsewhere.dll"}, {}, {{"prog/Resource.dll", "{root}/elsewhere.dll"}}, {}, {},
       prog, "{root}/prog/Resource.dll", "{root}/prog"},
      {"a dangling link is passed over", {"work/Resource.dll"}, {}, {{"prog/Resource.dll", "{root}/missing.dll"}}, {},
       {}, prog, "Resource.dll", "."},
      {"nowhere", {}, {}, {}, {}, {}, prog, std::nullopt, ""},
      {"nowhere but in data-dir's parent", {"Resource.dll"}, {}, {}, "{root}/data", {}, prog, std::nullopt, ""},
      {"no executable path: beside the program is not looked at", {"prog/Resource.dll"}, {}, {}, {}, {}, {},
       std::nullopt, ""},
      {"no executable path: the working directory still is", {"prog/Resource.dll", "work/Resource.dll"}, {}, {}, {}, {},
       {}, "Resource.dll", "."},
      {"resource-dll is not looked for", {"prog/Resource.dll"}, {}, {}, {}, "{root}/nowhere/game.dll", prog,
       "{root}/nowhere/game.dll", "{root}/nowhere"},
      {"resource-dll as a bare name", {}, {}, {}, {}, "game.dll", prog, "game.dll", "."},
      {"resource-dll with data-dir", {}, {}, {}, "{root}/data", "{root}/prog/game.dll", prog, "{root}/prog/game.dll",
       "{root}/data"},
      {"resource-dll not text", {}, {}, {}, {}, "{root}/" + std::string(test::kNotText) + "/game.dll", prog,
       "{root}/" + std::string(test::kNotText) + "/game.dll", "{root}/" + std::string(test::kNotText)},
      {"resource-dll a root: the program's directory", {}, {}, {}, {}, "/", prog, "/", "{root}/prog"},
      {"resource-dll a root, no executable path", {}, {}, {}, {}, "/", {}, "/", "."},
  };
  // The conversion runs before the Windows cases are appended, so their mixed separators stay
  // exactly as written.
  std::transform(cases.begin(), cases.end(), cases.begin(), with_host_separators);
#ifdef _WIN32
  // Windows spellings, as a user may write them: the paths stay as given and joins add '\\'.
  const std::string win_prog = "{root}\\prog\\brjny.exe";
  // These rows are not passed through with_host_separators, so each '/' and '\' is what a user
  // would type, and the expected joins show a '\' added after a path that uses '/'.
  const std::vector<SearchCase> windows_cases = {
      {"data-dir with forward slashes", {"data/Resource.dll"}, {}, {}, "{root}/data", {}, win_prog,
       "{root}/data\\Resource.dll", "{root}/data"},
      {"data-dir with a trailing separator", {"data/Resource.dll"}, {}, {}, "{root}\\data\\", {}, win_prog,
       "{root}\\data\\Resource.dll", "{root}\\data\\"},
      {"data-dir verbatim", {"data/Resource.dll"}, {}, {}, "\\\\?\\{root}\\data", {}, win_prog,
       "\\\\?\\{root}\\data\\Resource.dll", "\\\\?\\{root}\\data"},
      {"data-dir a drive alone: the drive's working directory", {"work/Resource.dll"}, {}, {}, "{drive}", {},
       win_prog, "{drive}Resource.dll", "{drive}"},
      {"the program's path with forward slashes", {"prog/Resource.dll"}, {}, {}, {}, {}, "{root}/prog/brjny.exe",
       "{root}/prog\\Resource.dll", "{root}/prog"},
      {"letter case does not matter", {"prog/resource.DLL"}, {}, {}, {}, {}, win_prog, "{root}\\prog\\Resource.dll",
       "{root}\\prog"},
      {"resource-dll a drive", {}, {}, {}, {}, "C:", win_prog, "C:", "{root}\\prog"},
      {"resource-dll a drive's root", {}, {}, {}, {}, "C:\\", win_prog, "C:\\", "{root}\\prog"},
      {"resource-dll a share", {}, {}, {}, {}, "\\\\server\\share\\", {}, "\\\\server\\share\\", "."},
      {"resource-dll on a share", {}, {}, {}, {}, "\\\\server\\share\\Resource.dll", win_prog,
       "\\\\server\\share\\Resource.dll", "\\\\server\\share\\"},  // like "C:\\" for a drive
      {"resource-dll relative to a drive", {}, {}, {}, {}, "D:Resource.dll", win_prog, "D:Resource.dll", "D:"},
      {"resource-dll rooted without a drive", {}, {}, {}, {}, "\\Games\\Resource.dll", win_prog,
       "\\Games\\Resource.dll", "\\Games"},
      {"resource-dll with forward slashes", {}, {}, {}, {}, "D:/Games/Resource.dll", win_prog, "D:/Games/Resource.dll",
       "D:/Games"},
  };
  cases.insert(cases.end(), windows_cases.begin(), windows_cases.end());
#endif
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty prog/, work/ and data/, so files from earlier rows cannot
    // change the search.
    reset_tree();
    for (const std::string& dir : c.dirs) fs::create_directories(root_ / path_of(dir));
    for (const std::string& file : c.files) make_file(file);
    bool linked = true;
    for (const auto& [name, target] : c.links) {
      std::error_code error;
      fs::create_symlink(path_at(target), root_ / path_of(name), error);
      // A failure on any link marks the whole case as unlinked; the error_code overload keeps
      // create_symlink from throwing.
      linked = linked && !error;
    }
#ifdef _WIN32
    if (!linked) continue;  // Wine, and Windows without the privilege, make no symbolic links
#endif
    ASSERT_TRUE(linked);

    Cli cli;
    if (c.data_dir) cli.data_dir = path_at(*c.data_dir);
    if (c.resource_dll) cli.resource_dll = path_at(*c.resource_dll);
    // An absent executable stands for a program whose path cannot be had, which the cases expect
    // to skip the beside-the-program step.
    const std::optional<fs::path> executable = c.executable ? std::optional(path_at(*c.executable)) : std::nullopt;

    const std::expected<LibraryChoice, FatalError> choice = choose_library(cli, executable);
    // With no expected library, only the not-found report is checked, and data is ignored.
    if (!c.library) {
      ASSERT_FALSE(choice);
      EXPECT_EQ(fatal_report(choice.error()),
                "Error: could not find Resource.dll; pass --resource-dll or --data-dir\n");
      continue;
    }
    ASSERT_TRUE(choice) << fatal_report(choice.error());
    // native() strings are compared instead of fs::path values, because path equality on Windows
    // would treat "{root}/data\Resource.dll" and "{root}\data\Resource.dll" as equal, while these
    // cases pin down the exact spelling.
    EXPECT_EQ(choice->library.native(), path_at(*c.library).native()) << os::path_text(choice->library);
    EXPECT_EQ(choice->data_dir.native(), path_at(c.data).native()) << os::path_text(choice->data_dir);
  }
}

TEST_F(StartupTest, AFileThatCannotBeReadIsReportedWithItsPath) {
  // The missing part is a directory above the file, so the system code expected is
  // kNoSuchDirectory. The name goes beyond ASCII to check that the report carries it intact.
  const fs::path missing = root_ / path_of("nulle part " + kBeyondAscii) / "Resource.dll";
  const std::string io_text = os::os_error_text(kNoSuchDirectory);
  const std::expected<ResourceDll, FatalError> opened = open_library(missing);
  ASSERT_FALSE(opened);
  // The expected report gives the same system text twice: as cause 0 prefixed with "io error: ",
  // and bare as cause 1.
  EXPECT_EQ(fatal_report(opened.error()), "Error: failed to open " + test::utf8_of(missing) +
                                              "\n\nCaused by:\n    0: io error: " + io_text + "\n    1: " + io_text +
                                              "\n");

  // data/ exists from reset_tree, so opening it as a file fails with the system's code for a
  // directory.
  const fs::path directory = root_ / "data";
  const std::string dir_text = os::os_error_text(kIsADirectory);
  const std::expected<ResourceDll, FatalError> not_a_file = open_library(directory);
  ASSERT_FALSE(not_a_file);
  EXPECT_EQ(fatal_report(not_a_file.error()), "Error: failed to open " + test::utf8_of(directory) +
                                                  "\n\nCaused by:\n    0: io error: " + dir_text + "\n    1: " +
                                                  dir_text + "\n");
}

TEST_F(StartupTest, AFileThatIsNoLibraryIsReportedWithTheParsersError) {
  // 256 bytes that do not begin with "MZ", so the parser rejects the file on its signature, as the
  // expected report shows.
  make_file("work/Resource.dll", std::string(256, 'x'));
  // The bare name resolves in work/, the working directory, and the report repeats the path as it
  // was given.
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
  make_file(kBeyondAscii + "/Resource.dll", std::string(image.bytes.begin(), image.bytes.end()));
  // The same image is opened once by a relative name and once by an absolute path through a
  // directory named beyond ASCII.
  for (const fs::path& library : {fs::path("Resource.dll"), root_ / path_of(kBeyondAscii) / "Resource.dll"}) {
    SCOPED_TRACE(os::path_text(library));
    const std::expected<ResourceDll, FatalError> opened = open_library(library);
    ASSERT_TRUE(opened) << fatal_report(opened.error());
    EXPECT_EQ(opened->data, image.bytes);
    // The lookup name differs in letter case from the stored "title_background.jpg", so the test
    // expects the lookup to ignore case.
    const auto found = find_resource(*opened, "Title_Background.jpg");
    ASSERT_TRUE(found);
    EXPECT_EQ(std::vector<std::uint8_t>(found->begin(), found->end()), (std::vector<std::uint8_t>{1, 2, 3}));
  }
}

}  // namespace
}  // namespace brjny
