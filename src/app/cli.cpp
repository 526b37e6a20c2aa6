/*
 * Parses the process's arguments against a CliCommand definition and gives either the parsed
 * values or a CliExit that holds help, the version line or a usage error. parse_args walks the
 * arguments after the program path and matches the "--name", "--name=value" and "-x" forms against
 * the definition's options. It records each match in a CliMatches, and parse_cli reads those back
 * by option id into a Cli. parse_cli_or_exit writes any CliExit to the streams and ends the
 * process. Each option may appear once, and help or version stops parsing as soon as it is met, so
 * "--help --bogus" prints help while "--bogus --help" is a usage error.
 */
#include "app/cli.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/text.h"
#include "os/host.h"

namespace brjny {
namespace {

using OsChar = OsString::value_type;

// Copies each character into an OsChar, so on a UTF-16 host each ASCII byte becomes one code unit;
// here it only receives literals and option names.
OsString native(std::string_view ascii) { return OsString(ascii.begin(), ascii.end()); }

std::string text_of(const OsString& arg) { return os::path_text(std::filesystem::path(arg)); }

// The last component of the program's path, when it is text; else the command's own name.
std::string program_name(const CliCommand& command, std::span<const OsString> args) {
  // A process started with no arguments at all falls back to the command's name.
  if (args.empty()) return command.name;
  std::optional<OsString> last;
  // For "./bin/brjny/" the components are ".", "bin", "brjny" and an empty one; the "." and the
  // empty one are skipped, so last ends as "brjny".
  for (const std::filesystem::path& part : std::filesystem::path(args.front())) {
    const OsString& part_text = part.native();
    if (part_text.empty() || part_text == native(".")) continue;
    last = part_text;
  }
  // A ".." or a root-only component such as "/" gives no usable name.
  if (!last || *last == native("..") || std::filesystem::path(*last).has_root_path()) return command.name;
  if (!valid_text(*last)) return command.name;
  return text_of(*last);
}

// For example data_dir gives "--data-dir <PATH>" and help gives "--help".
std::string option_label(const CliOption& option) {
  std::string label = "--" + option.long_name;
  if (option.kind == CliOption::Kind::Path) label += " <" + option.value_name + ">";
  return label;
}

std::string usage_line(std::string_view program) { return "Usage: " + std::string(program) + " [OPTIONS]"; }

std::string help_text(const CliCommand& command, std::string_view program) {
  std::size_t width = 0;
  // The longest label sets the column where every option's help text starts.
  for (const CliOption& option : command.options) width = std::max(width, option_label(option).size());
  std::string text = command.about + "\n\n" + usage_line(program) + "\n\nOptions:\n";
  for (const CliOption& option : command.options) {
    // "  -h, " is six characters, the same as the six spaces used for options without a short
    // name.
    text += option.short_name != 0 ? std::string("  -") + option.short_name + ", " : std::string(6, ' ');
    const std::string label = option_label(option);
    // With the longest label "--resource-dll <PATH>" (21 characters), "--help" gets 21 - 6 + 2 =
    // 17 spaces, so every help text starts two spaces past the widest label.
    text += label + std::string(width - label.size() + 2, ' ') + option.help + "\n";
  }
  return text;
}

CliExit usage_error(std::string_view program, const std::string& what) {
  // Status 2 with the message on the error stream and nothing on the output stream.
  return {2, {}, "error: " + what + "\n\n" + usage_line(program) + "\n\nFor more information, try '--help'.\n"};
}

// A next argument that looks like an option is not taken as a value, so that "--data-dir
// --skip-splash" is a missing value rather than a directory of that name; "--data-dir=-x" still
// reaches such a path.
bool looks_like_option(const OsString& arg) { return arg.size() > 1 && arg[0] == OsChar('-'); }

}  // namespace

// The first entry with the id wins; a flag's entry holds no value, so for a flag this gives
// nullopt, the same as for an absent id.
std::optional<std::filesystem::path> CliMatches::path(std::string_view id) const {
  for (const Entry& entry : entries_) {
    if (entry.id == id) return entry.value;
  }
  return std::nullopt;
}

// A flag counts as given when any entry with its id exists, because flags are stored without a
// value.
bool CliMatches::flag(std::string_view id) const { return has(id); }

// Appends without checking for an existing id; parse_args calls has first to reject repeats.
void CliMatches::set(std::string id, std::optional<std::filesystem::path> value) {
  entries_.push_back({std::move(id), std::move(value)});
}

bool CliMatches::has(std::string_view id) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.id == id; });
}

CliCommand cli_command() {
  using Kind = CliOption::Kind;
  return CliCommand{
      .name = "brjny",
      .version = "0.1.4",
      .about = "Open-source Brindlecove Journeys runtime",
      .options = {
          {"data_dir", "data-dir", 0, Kind::Path, "PATH", "Directory containing Resource.dll and the other game assets"},
          {"resource_dll", "resource-dll", 0, Kind::Path, "PATH", "Explicit path to Resource.dll"},
          {"skip_splash", "skip-splash", 0, Kind::Flag, "", "Skip the splash sequence and go straight to the title screen"},
          {"help", "help", 'h', Kind::Help, "", "Print help"},
          {"version", "version", 'V', Kind::Version, "", "Print version"},
      }};
}

std::expected<CliMatches, CliExit> parse_args(const CliCommand& command, std::span<const OsString> args) {
  const std::string program = program_name(command, args);
  CliMatches matches;
  // Starts at 1 because args[0] is the program path.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const OsString& arg = args[i];
    const CliOption* option = nullptr;
    std::optional<OsString> attached;  // the part after "=" in "--name=value"
    // A bare "--" has size 2 and goes to the short branch instead, where no option matches, so it
    // is reported as unexpected.
    if (arg.size() > 2 && arg[0] == OsChar('-') && arg[1] == OsChar('-')) {
      const OsString body = arg.substr(2);
      // "--data-dir=/x" gives the name "data-dir" and the value "/x"; "--data-dir=" gives an empty
      // value, which is rejected further down.
      const std::size_t equals = body.find(OsChar('='));
      const OsString name = body.substr(0, equals);
      if (equals != OsString::npos) attached = body.substr(equals + 1);
      for (const CliOption& candidate : command.options) {
        if (native(candidate.long_name) == name) option = &candidate;
      }
    } else if (arg.size() == 2 && arg[0] == OsChar('-')) {
      for (const CliOption& candidate : command.options) {
        if (candidate.short_name != 0 && OsChar(candidate.short_name) == arg[1]) option = &candidate;
      }
    }
    if (option == nullptr) return std::unexpected(usage_error(program, "unexpected argument '" + text_of(arg) + "' found"));

    const std::string label = option_label(*option);
    // This runs before the kind is acted on, so "--help=1" is a usage error and no help is
    // printed.
    if (option->kind != CliOption::Kind::Path && attached) {
      return std::unexpected(usage_error(
          program, "unexpected value '" + text_of(*attached) + "' for '" + label + "' found; no more were expected"));
    }
    if (matches.has(option->id)) {
      return std::unexpected(usage_error(program, "the argument '" + label + "' cannot be used multiple times"));
    }
    switch (option->kind) {
      case CliOption::Kind::Help: return std::unexpected(CliExit{0, help_text(command, program), {}});
      case CliOption::Kind::Version: return std::unexpected(CliExit{0, command.name + " " + command.version + "\n", {}});
      case CliOption::Kind::Flag: matches.set(option->id, std::nullopt); break;
      case CliOption::Kind::Path: {
        // "--data-dir games" takes "games" and skips past it with ++i. A lone "-" is still taken
        // as a value, because it is only one character long.
        if (!attached && i + 1 < args.size() && !looks_like_option(args[i + 1])) attached = args[++i];
        // An empty value is rejected whether it came from "--data-dir=" or from an empty next
        // argument.
        if (!attached || attached->empty()) {
          return std::unexpected(usage_error(program, "a value is required for '" + label + "' but none was supplied"));
        }
        matches.set(option->id, std::filesystem::path(std::move(*attached)));
        break;
      }
    }
  }
  return matches;
}

std::expected<Cli, CliExit> parse_cli(const CliCommand& command, std::span<const OsString> args) {
  std::expected<CliMatches, CliExit> matches = parse_args(command, args);
  if (!matches) return std::unexpected(std::move(matches.error()));
  Cli cli;
  // Options that were not given come back as nullopt paths and a false flag.
  cli.data_dir = matches->path("data_dir");
  cli.resource_dll = matches->path("resource_dll");
  cli.skip_splash = matches->flag("skip_splash");
  return cli;
}

Cli parse_cli_or_exit(std::span<const OsString> args) {
  std::expected<Cli, CliExit> cli = parse_cli(cli_command(), args);
  if (cli) return std::move(*cli);
  // A stream that cannot be written changes nothing: the status stays.
  const CliExit& exit = cli.error();
  // Help and the version line fill only out, and usage errors fill only err, so each CliExit built
  // here writes to one stream.
  std::fwrite(exit.out.data(), 1, exit.out.size(), stdout);
  std::fwrite(exit.err.data(), 1, exit.err.size(), stderr);
  std::fflush(stdout);
  // Help and version exit with 0 and usage errors with 2.
  std::exit(exit.status);
}

}  // namespace brjny
