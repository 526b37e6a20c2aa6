#pragma once
// Host facilities: files, the executable's path, and the host's own path rules (POSIX on Linux,
// the Windows rules of winpath.h on Windows). Knows nothing of the game.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brjny::os {

// An I/O failure as the system reported it, already worded: "<description> (os error N)", or
// "out of memory" for a file too large to hold.
struct IoError {
  std::string text;
};

// The system's description of an error code, trailing white space removed, then " (os error N)".
std::string os_error_text(int code);

// The whole file. Reading a directory fails (on Linux with EISDIR's text).
std::expected<std::vector<std::uint8_t>, IoError> read_file(const std::filesystem::path& path);

// True when the path names an existing file that is not a directory; links are followed.
bool is_file(const std::filesystem::path& path);

std::optional<std::filesystem::path> executable_path();

// None for an empty path and a bare root (or drive); the empty path for a bare file name.
// Trailing separators and "." steps are passed over first: the parent of "a/b/" is "a".
std::optional<std::filesystem::path> parent(const std::filesystem::path& path);
std::filesystem::path join(const std::filesystem::path& base, std::string_view name);

// The path as UTF-8 text for messages: each invalid UTF-8 sequence (Linux) or unpaired surrogate
// (Windows) is shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace brjny::os
