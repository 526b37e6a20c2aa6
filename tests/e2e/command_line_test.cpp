// brjny's texts, reports and exit statuses, seen from outside as a user's shell sees them.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include "brjny_run.h"

namespace brjny::e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A copy of the program in a directory of its own, so that its own directory holds no Resource.dll.
fs::path copy_program(const fs::path& dir, const std::string& name = "brjny") {
  fs::create_directories(dir);
  fs::copy_file(brjny_exe, dir / name);
  return dir / name;
}

// In an empty working directory, without a display.
std::optional<Result> run_brjny(const std::vector<std::string>& args) {
  TempDir cwd;
  return run(brjny(args, cwd.path()));
}

TEST(Help, BothFormsPrintEveryOptionWithItsHelpInOneColumn) {
  struct Entry {
    std::string option, help;
  };
  const std::vector<Entry> entries = {
      {"--data-dir <PATH>", "Directory containing Resource.dll and the other game assets"},
      {"--resource-dll <PATH>", "Explicit path to Resource.dll"},
      {"--skip-splash", "Skip the splash sequence and go straight to the title screen"},
      {"-h, --help", "Print help"},
      {"-V, --version", "Print version"},
  };
  const std::string head = "Open-source Brindlecove Journeys runtime\n\nUsage: brjny [OPTIONS]\n\nOptions:\n";
  for (const std::string flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const auto result = run_brjny({flag});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exit.status, 0);
    EXPECT_EQ(result->err, "");
    ASSERT_TRUE(result->out.starts_with(head)) << result->out;
    const auto lines = lines_of(result->out.substr(head.size()));
    ASSERT_EQ(lines.size(), entries.size()) << result->out;
    const auto column = lines[0].find(entries[0].help);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      const auto option = lines[i].find(entries[i].option);
      ASSERT_NE(option, std::string::npos);
      EXPECT_EQ(lines[i].find_first_not_of(' '), option);
      EXPECT_EQ(lines[i].rfind(entries[i].help), column);
      EXPECT_TRUE(lines[i].ends_with(entries[i].help));
      EXPECT_LT(option + entries[i].option.size(), column);
    }
  }
}

TEST(Version, BothFormsPrintTheVersionLine) {
  for (const std::string flag : {"--version", "-V"}) {
    SCOPED_TRACE(flag);
    const auto result = run_brjny({flag});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exit.status, 0);
    EXPECT_EQ(result->out, "brjny 0.1.4\n");
    EXPECT_EQ(result->err, "");
  }
}

TEST(UsageError, RefusedCommandLinesExitWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string named;  // what the error's first line must show of the offending argument
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "--bogus"},
      {{"--skip-splash=1"}, "--skip-splash"},
      {{"game/Resource.dll"}, "game/Resource.dll"},
      {{"--data-dir"}, "--data-dir"},
      {{"--data-dir="}, "--data-dir"},
      {{"--resource-dll", "a.dll", "--resource-dll", "a.dll"}, "--resource-dll"},
      {{"--skip-splash", "--skip-splash"}, "--skip-splash"},
      {{"--Data-Dir", "game"}, "--Data-Dir"},
      {{"--data", "game"}, "--data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto result = run_brjny(c.args);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exit.status, 2);
    EXPECT_EQ(result->out, "");
    EXPECT_TRUE(result->err.starts_with("error:")) << result->err;
    EXPECT_NE(first_line(result->err).find(c.named), std::string::npos) << result->err;
    EXPECT_NE(result->err.find("Usage: brjny [OPTIONS]"), std::string::npos) << result->err;
    EXPECT_NE(result->err.find("--help"), std::string::npos) << result->err;
  }
}

// As `brjny --help | head -c0` or a pager quit early leave it: the write fails, the status stays.
TEST(ClosedPipe, EachTextIntoAPipeWithoutReaderKeepsItsStatus) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool to_stderr;  // where the text goes, and so the stream that is the pipe
    int status;
  };
  const std::vector<Case> cases = {
      {"help", {"--help"}, false, 0},
      {"version", {"--version"}, false, 0},
      {"usage error", {"--bogus"}, true, 2},
      {"fatal report", {"--resource-dll", "missing.dll"}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);  // the reader is gone before anything is written
    TempDir cwd;
    Spawn spawn = brjny(c.args, cwd.path());
    (c.to_stderr ? spawn.stderr_fd : spawn.stdout_fd) = ends[1];
    const auto result = run(spawn);
    close(ends[1]);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exit.signal, 0);
    EXPECT_EQ(result->exit.status, c.status);
    EXPECT_EQ(result->out + result->err, "");  // nothing went to the other stream
  }
}

TEST(ProgramName, UsageShowsTheFileNameAndVersionShowsTheCommandName) {
  TempDir root;
  const auto exe = copy_program(root.path() / "bin", "journeys");
  const auto version = run(brjny({"--version"}, root.path(), headless(), exe));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->out, "brjny 0.1.4\n");
  const auto usage = run(brjny({"--bogus"}, root.path(), headless(), exe));
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->exit.status, 2);
  EXPECT_NE(usage->err.find("Usage: journeys [OPTIONS]"), std::string::npos) << usage->err;
}

// Each case runs a private copy of the program from <root>/bin with <root>/cwd as its working directory;
// "{root}" in the arguments and the report stands for the root directory.
TEST(FatalReport, FindingOrReadingResourceDllFails) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> lay_out;
    std::vector<std::string> args;
    std::string report;
  };
  const std::string not_found = "Error: could not find Resource.dll; pass --resource-dll or --data-dir\n";
  const std::string not_pe = "\n\nCaused by:\n    invalid PE: missing MZ signature\n";
  const auto junk = [](const std::string& relative) {
    return [relative](const fs::path& root) { write_file(root / relative, "not a PE image, only text\n"); };
  };
  const std::vector<Case> cases = {
      {"nothing anywhere", [](const fs::path&) {}, {}, not_found},
      {"an empty data directory", [](const fs::path&) {}, {"--data-dir", "{root}/data"}, not_found},
      {"directories named Resource.dll are passed over",
       [](const fs::path& root) {
         fs::create_directory(root / "bin/Resource.dll");
         fs::create_directory(root / "cwd/Resource.dll");
         fs::create_directory(root / "data/Resource.dll");
       },
       {"--data-dir", "{root}/data"},
       not_found},
      {"not a PE file, named by --resource-dll",
       junk("data/game.dll"),
       {"--resource-dll", "{root}/data/game.dll"},
       "Error: failed to open {root}/data/game.dll" + not_pe},
      {"not a PE file, found in the data directory",
       junk("data/Resource.dll"),
       {"--data-dir", "{root}/data"},
       "Error: failed to open {root}/data/Resource.dll" + not_pe},
      {"not a PE file, found beside the program",
       junk("bin/Resource.dll"),
       {"--data-dir", "{root}/data"},
       "Error: failed to open {root}/bin/Resource.dll" + not_pe},
      {"not a PE file, found in the working directory", junk("cwd/Resource.dll"), {},
       "Error: failed to open Resource.dll" + not_pe},
      {"a --resource-dll that does not exist",
       [](const fs::path&) {},
       {"--resource-dll", "{root}/data/missing.dll"},
       "Error: failed to open {root}/data/missing.dll\n\nCaused by:\n"
       "    0: io error: No such file or directory (os error 2)\n"
       "    1: No such file or directory (os error 2)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    // The program finds its own directory through the resolved executable path.
    const auto root = fs::canonical(temp.path());
    const auto exe = copy_program(root / "bin");
    fs::create_directory(root / "cwd");
    fs::create_directory(root / "data");
    c.lay_out(root);
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(replace_all(a, "{root}", root.string()));
    const auto result = run(brjny(args, root / "cwd", headless(), exe));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exit.status, 1);
    EXPECT_EQ(result->out, "");
    EXPECT_EQ(result->err, replace_all(c.report, "{root}", root.string()));
  }
}

TEST(FatalReport, NoDisplayGivesSdlsErrorOnOneLine) {
  if (demo_dir.empty()) GTEST_SKIP() << "no demo data (needs the i686 mingw-w64 toolchain)";
  const auto result = run_brjny({"--data-dir", demo_dir.string()});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exit.status, 1);
  EXPECT_EQ(result->out, "");
  EXPECT_TRUE(result->err.starts_with("Error: ")) << result->err;
  EXPECT_GT(result->err.size(), std::string("Error: \n").size()) << result->err;
  EXPECT_EQ(result->err.find('\n'), result->err.size() - 1) << result->err;
}

// A shell over ssh, a service: neither X11 nor Wayland to reach, and no driver asked for. Left to
// choose, SDL takes its off-screen driver; the program refuses it before any window is made, so
// the report is its own and it ends at once instead of running unseen. The session's runtime
// directory is an empty one, where Wayland finds no display and says nothing of its own.
TEST(FatalReport, NoDisplayAndNoDriverAskedForIsReported) {
  if (demo_dir.empty()) GTEST_SKIP() << "no demo data (needs the i686 mingw-w64 toolchain)";
  TempDir cwd, runtime_dir;
  Environment env = headless();
  env.unset("SDL_VIDEODRIVER").set("XDG_RUNTIME_DIR", runtime_dir.path().string());
  const auto result = run(brjny({"--data-dir", demo_dir.string()}, cwd.path(), env));
  ASSERT_TRUE(result) << "still running after 30 s";
  EXPECT_EQ(result->exit.status, 1);
  EXPECT_EQ(result->out, "");
  EXPECT_EQ(result->err,
            "Error: no display found: set DISPLAY or WAYLAND_DISPLAY, or SDL_VIDEODRIVER=offscreen to run "
            "without a window\n");
}

}  // namespace
}  // namespace brjny::e2e
