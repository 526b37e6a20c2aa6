#pragma once
// The command line: the command's definition, and a small parser that knows nothing but what the
// definition says (options, help layout, version line, usage errors).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brjny {

// An argument as the operating system handed it over: bytes on POSIX, UTF-16 on Windows.
using OsString = std::filesystem::path::string_type;

struct CliOption {
  enum class Kind : std::uint8_t { Path, Flag, Help, Version };
  std::string id;
  std::string long_name;
  char short_name = 0;  // 0: none
  Kind kind = Kind::Flag;
  std::string value_name;  // Path only
  std::string help;
};

struct CliCommand {
  std::string name;
  std::string version;
  std::string about;
  std::vector<CliOption> options;  // in the order the help lists them
};

struct Cli {
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> resource_dll;
  bool skip_splash = false;
};

// The parser's answer when there are no values to go on with: help, the version line or a usage
// error, with what goes to each stream and the exit status.
struct CliExit {
  int status = 0;
  std::string out;
  std::string err;
};

// The values of one successful parse, taken out by option id.
class CliMatches {
 public:
  std::optional<std::filesystem::path> path(std::string_view id) const;
  bool flag(std::string_view id) const;

  void set(std::string id, std::optional<std::filesystem::path> value);
  bool has(std::string_view id) const;

 private:
  struct Entry {
    std::string id;
    std::optional<std::filesystem::path> value;  // empty for a flag
  };
  std::vector<Entry> entries_;
};

CliCommand cli_command();

// args holds every process argument, the program's own path first. Pure: nothing is written.
std::expected<CliMatches, CliExit> parse_args(const CliCommand& command, std::span<const OsString> args);
std::expected<Cli, CliExit> parse_cli(const CliCommand& command, std::span<const OsString> args);

// As parse_cli with cli_command(), but help, version and usage errors are written out and end the
// process with their status.
Cli parse_cli_or_exit(std::span<const OsString> args);

}  // namespace brjny
