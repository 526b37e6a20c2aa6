/*
 * Checks parse_cli on cli_command against native argument lists built from UTF-8 strings. A
 * successful parse gives a Cli with optional paths and the skip_splash flag. Every other outcome
 * comes back as a CliExit holding the status and the exact out and err text. Usage errors give
 * status 2 with text on err only, while help and version give 0 with text on out only. The usage
 * line names the program by the last part of argv[0]. On Windows, a child run of this program
 * checks that the real wide command line reaches the parse unchanged.
 */
#include "app/cli.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/host.h"

#ifdef _WIN32
#include <stdlib.h>

#include "os/args.h"
#endif

namespace brjny {
namespace {

using test::native;
using test::natives;
using Args = std::vector<std::string>;  // UTF-8 (WTF-8), made native before the parse

// Brackets each argument so empty ones and ones with spaces stand out in the trace; an empty
// second argument shows as [brjny][].
std::string trace_of(const Args& args) {
  std::string trace;
  for (const std::string& arg : args) trace += "[" + arg + "]";
  return trace;
}

// The full stderr text expected for a usage error: the first line, then the usage line with the
// program name, then the hint about --help.
std::string usage_error(const std::string& first_line, const std::string& program = "brjny") {
  return "error: " + first_line + "\n\nUsage: " + program + " [OPTIONS]\n\nFor more information, try '--help'.\n";
}

// Expected --help output byte for byte; its usage line fits only when the last part of argv[0] is
// brjny.
const std::string kHelp =
    "Open-source Brindlecove Journeys runtime\n"
    "\n"
    "Usage: brjny [OPTIONS]\n"
    "\n"
    "Options:\n"
    "      --data-dir <PATH>      Directory containing Resource.dll and the other game assets\n"
    "      --resource-dll <PATH>  Explicit path to Resource.dll\n"
    "      --skip-splash          Skip the splash sequence and go straight to the title screen\n"
    "  -h, --help                 Print help\n"
    "  -V, --version              Print version\n";

// Expected parse result; members a case leaves out keep these defaults, unset and false.
struct Values {
  std::optional<std::string> data_dir = std::nullopt;
  std::optional<std::string> resource_dll = std::nullopt;
  bool skip_splash = false;
};

TEST(Cli, ArgumentsGiveValues) {
  struct Case {
    Args args;
    Values values;
  };
  // Values pass through unchanged even when they look like options, as in --data-dir=--skip-splash
  // or --data-dir -.
  const Case cases[] = {
      {{"brjny"}, {}},
      {{"brjny", "--skip-splash"}, {.skip_splash = true}},
      {{"brjny", "--data-dir", "/games/bj"}, {.data_dir = "/games/bj"}},
      {{"brjny", "--data-dir=/games/bj"}, {.data_dir = "/games/bj"}},
      {{"brjny", "--resource-dll", "r.dll", "--skip-splash", "--data-dir=d"},
       {.data_dir = "d", .resource_dll = "r.dll", .skip_splash = true}},
      {{"/usr/bin/brjny", "--data-dir", "d", "--resource-dll=r", "--skip-splash"},
       {.data_dir = "d", .resource_dll = "r", .skip_splash = true}},
      // Values pass byte for byte: "=" after the first, spaces, dots, line feeds, not text at all.
      {{"brjny", "--data-dir=a=b"}, {.data_dir = "a=b"}},
      {{"brjny", "--data-dir", " my games.. "}, {.data_dir = " my games.. "}},
      {{"brjny", "--resource-dll=two\nlines"}, {.resource_dll = "two\nlines"}},
      {{"brjny", "--resource-dll", "\xff\xfe/Resource.dll"}, {.resource_dll = "\xff\xfe/Resource.dll"}},
      {{"brjny", "--data-dir", "-"}, {.data_dir = "-"}},
      {{"brjny", "--data-dir=--skip-splash"}, {.data_dir = "--skip-splash"}},
      {{"brjny", "--data-dir=-x"}, {.data_dir = "-x"}},
      // Windows spellings, and text beyond ASCII: on Windows these are UTF-16 arguments.
      {{"C:\\Games\\brjny.exe", "--data-dir", "C:\\Jeux \xC3\xA9t\xC3\xA9\\donn\xC3\xA9" "es \xE4\xB8\xAD\\"},
       {.data_dir = "C:\\Jeux \xC3\xA9t\xC3\xA9\\donn\xC3\xA9" "es \xE4\xB8\xAD\\"}},
      {{"brjny", "--resource-dll=\\\\server\\share\\Resource.dll", "--data-dir=D:"},
       {.data_dir = "D:", .resource_dll = "\\\\server\\share\\Resource.dll"}},
      {{"brjny", "--resource-dll=C:/x/" + std::string(test::kNotText) + ".dll"},
       {.resource_dll = "C:/x/" + std::string(test::kNotText) + ".dll"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(trace_of(c.args));
    const std::expected<Cli, CliExit> cli = parse_cli(cli_command(), natives(c.args));
    ASSERT_TRUE(cli) << cli.error().err;
    // Path equality compares element by element, so native() is compared as well, to catch any
    // change in the stored characters.
    EXPECT_EQ(cli->data_dir, c.values.data_dir ? std::optional(test::path_of(*c.values.data_dir)) : std::nullopt);
    EXPECT_EQ(cli->resource_dll, c.values.resource_dll ? std::optional(test::path_of(*c.values.resource_dll)) : std::nullopt);
    if (c.values.data_dir) {
      EXPECT_EQ(cli->data_dir->native(), native(*c.values.data_dir));
    }
    if (c.values.resource_dll) {
      EXPECT_EQ(cli->resource_dll->native(), native(*c.values.resource_dll));
    }
    EXPECT_EQ(cli->skip_splash, c.values.skip_splash);
  }
}

TEST(Cli, RefusedCommandLinesAreUsageErrors) {
  struct Case {
    Args args;
    std::string error;  // the first line, after "error: "
  };
  // An empty value, whether attached or separate, counts as missing, and so does a next argument
  // that is itself an option.
  const std::string missing_data_dir = "a value is required for '--data-dir <PATH>' but none was supplied";
  const Case cases[] = {
      {{"brjny", "--data-dir"}, missing_data_dir},
      {{"brjny", "--data-dir="}, missing_data_dir},
      {{"brjny", "--data-dir", ""}, missing_data_dir},
      {{"brjny", "--data-dir", "--skip-splash"}, missing_data_dir},
      {{"brjny", "--resource-dll", "r.dll", "--resource-dll", "r.dll"},
       "the argument '--resource-dll <PATH>' cannot be used multiple times"},
      {{"brjny", "--data-dir=a", "--data-dir", "b"}, "the argument '--data-dir <PATH>' cannot be used multiple times"},
      {{"brjny", "--skip-splash", "--skip-splash"}, "the argument '--skip-splash' cannot be used multiple times"},
      {{"brjny", "--skip-splash=yes"}, "unexpected value 'yes' for '--skip-splash' found; no more were expected"},
      {{"brjny", "--skip-splash="}, "unexpected value '' for '--skip-splash' found; no more were expected"},
      {{"brjny", "--help=me"}, "unexpected value 'me' for '--help' found; no more were expected"},
      {{"brjny", "--Data-dir", "d"}, "unexpected argument '--Data-dir' found"},
      {{"brjny", "--data", "d"}, "unexpected argument '--data' found"},
      {{"brjny", "/games/bj"}, "unexpected argument '/games/bj' found"},
      {{"brjny", "--skip-splash", "extra"}, "unexpected argument 'extra' found"},
      {{"brjny", ""}, "unexpected argument '' found"},
      {{"brjny", "--"}, "unexpected argument '--' found"},
      {{"brjny", "-"}, "unexpected argument '-' found"},
      {{"brjny", "-x"}, "unexpected argument '-x' found"},
      {{"brjny", "-hV"}, "unexpected argument '-hV' found"},
      {{"brjny", "-H"}, "unexpected argument '-H' found"},
      {{"brjny", "C:\\Jeux \xC3\xA9t\xC3\xA9"}, "unexpected argument 'C:\\Jeux \xC3\xA9t\xC3\xA9' found"},
      // What is not text is shown with U+FFFD in its place.
      {{"brjny", "--skip-splash=" + std::string(test::kNotText)}, "unexpected value '" + std::string(test::kNotTextShown) +
                                                                         "' for '--skip-splash' found; no more were expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(trace_of(c.args));
    const std::expected<Cli, CliExit> cli = parse_cli(cli_command(), natives(c.args));
    ASSERT_FALSE(cli);
    // Usage errors use status 2, write nothing to out and put the whole message on err.
    EXPECT_EQ(cli.error().status, 2);
    EXPECT_EQ(cli.error().out, "");
    EXPECT_EQ(cli.error().err, usage_error(c.error));
  }
}

TEST(Cli, HelpAndVersion) {
  struct Case {
    Args args;
    std::string out;
  };
  const Case cases[] = {
      {{"brjny", "--help"}, kHelp},
      {{"./brjny", "-h"}, kHelp},
      {{"brjny", "--skip-splash", "-h"}, kHelp},
      {{"brjny", "--version"}, "brjny 0.1.4\n"},
      {{"brjny", "-V"}, "brjny 0.1.4\n"},
      {{"/opt/journeys/start-game", "-V"}, "brjny 0.1.4\n"},  // the command's name, whatever the file
  };
  for (const Case& c : cases) {
    // Help wins over options given before it, and version prints the fixed command name rather
    // than argv[0].
    SCOPED_TRACE(c.args.back());
    const std::expected<Cli, CliExit> cli = parse_cli(cli_command(), natives(c.args));
    ASSERT_FALSE(cli);
    // Help and version are not failures: status 0, text on out, nothing on err.
    EXPECT_EQ(cli.error().status, 0);
    EXPECT_EQ(cli.error().out, c.out);
    EXPECT_EQ(cli.error().err, "");
  }
}

TEST(Cli, UsageShowsTheProgramFilesName) {
  struct Case {
    Args args;
    std::string program;
  };
  // The name is the last component of argv[0], with a trailing /. ignored. An argv[0] that is
  // empty, a root, or not valid text falls back to brjny. Off Windows a backslash is an ordinary
  // character, so a Windows path is one name.
  const Case cases[] = {
      {{"/opt/journeys/start-game", "--bogus"}, "start-game"},
      {{"start-game", "--bogus"}, "start-game"},
      {{"/opt/journeys/start-game/.", "--bogus"}, "start-game"},
#ifndef _WIN32
      {{"/opt/\xff.bin", "--bogus"}, "brjny"},  // not UTF-8
#endif
      {{"/opt/" + std::string(test::kNotText) + ".bin", "--bogus"}, "brjny"},  // not text
      {{"/opt/jeux/d\xC3\xA9marrer \xE4\xB8\xAD", "--bogus"}, "d\xC3\xA9marrer \xE4\xB8\xAD"},
      {{"/", "--bogus"}, "brjny"},
      {{"", "--bogus"}, "brjny"},
#ifdef _WIN32
      // Windows separates with backslashes too, and a drive is a root.
      {{"C:\\Jeux\\d\xC3\xA9marrer.exe", "--bogus"}, "d\xC3\xA9marrer.exe"},
      {{"C:\\Games/start-game.exe", "--bogus"}, "start-game.exe"},
      {{"C:start-game.exe", "--bogus"}, "start-game.exe"},
      {{"\\\\?\\C:\\Games\\start-game.exe", "--bogus"}, "start-game.exe"},
      {{"C:\\", "--bogus"}, "brjny"},
      {{"C:", "--bogus"}, "brjny"},
#else
      {{"C:\\Games\\start-game.exe", "--bogus"}, "C:\\Games\\start-game.exe"},  // one file name here
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const std::expected<Cli, CliExit> error = parse_cli(cli_command(), natives(c.args));
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().err, usage_error("unexpected argument '--bogus' found", c.program));

    // The same program name must also appear in the --help usage line.
    const Args help = {c.args.front(), "--help"};
    const std::expected<Cli, CliExit> shown = parse_cli(cli_command(), natives(help));
    ASSERT_FALSE(shown);
    EXPECT_NE(shown.error().out.find("\nUsage: " + c.program + " [OPTIONS]\n"), std::string::npos);
  }
}

TEST(Cli, TheWrapperWritesAndExits) {
  // parse_cli_or_exit writes err to stderr and exits with the status, 2 here.
  EXPECT_EXIT(parse_cli_or_exit(natives({"brjny", "--bogus"})), ::testing::ExitedWithCode(2),
              "^error: unexpected argument '--bogus' found\n");
  // Version exits 0 with nothing on stderr; "^$" matches that empty stderr.
  EXPECT_EXIT(parse_cli_or_exit(natives({"brjny", "--version"})), ::testing::ExitedWithCode(0), "^$");
  // A successful parse returns the Cli instead of exiting.
  const Cli cli = parse_cli_or_exit(natives({"brjny", "--skip-splash"}));
  EXPECT_TRUE(cli.skip_splash);
}

#ifdef _WIN32
// The child below gets these after its gtest options, quoted as a Windows shell would: two
// backslashes before a closing quote stand for one.
const std::wstring kChildArgs = L"--data-dir \"C:\\Jeux \u00E9t\u00E9\\donn\u00E9es \u4E2D\\\\\" "
                                L"--resource-dll=D:\\x\xD800.dll --skip-splash";

// Run only as the child of the next test: the program's own command line, as main hands it over.
TEST(Cli, DISABLED_ChildParsesItsCommandLine) {
  // The arguments come from the C runtime's __argc and __argv, as main would receive them.
  std::vector<OsString> args = os::process_args(__argc, __argv);
  // gtest's own options come first on the child's command line and are dropped, so the parser sees
  // only kChildArgs.
  std::erase_if(args, [](const OsString& arg) { return arg.starts_with(L"--gtest_"); });
  const std::expected<Cli, CliExit> cli = parse_cli(cli_command(), args);
  ASSERT_TRUE(cli) << cli.error().err;
  ASSERT_TRUE(cli->data_dir && cli->resource_dll);
  // The quoted path's closing backslash pair before the quote yields one trailing backslash, and
  // the unpaired surrogate in the DLL path must survive as it is.
  EXPECT_EQ(cli->data_dir->native(), L"C:\\Jeux \u00E9t\u00E9\\donn\u00E9es \u4E2D\\");
  EXPECT_EQ(cli->resource_dll->native(), L"D:\\x\xD800.dll");
  EXPECT_TRUE(cli->skip_splash);
}

TEST(Cli, TheWideCommandLineReachesTheParseUnchanged) {
  // The child is a disabled test and runs only because the parent passes
  // --gtest_also_run_disabled_tests with a filter naming it; exit status 0 means all its
  // assertions held.
  EXPECT_EQ(test::run_this_program(L"--gtest_also_run_disabled_tests "
                                   L"--gtest_filter=Cli.DISABLED_ChildParsesItsCommandLine " +
                                   kChildArgs),
            0);
}
#endif

}  // namespace
}  // namespace brjny
