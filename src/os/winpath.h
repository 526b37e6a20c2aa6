#pragma once
// Windows path rules as pure text on UTF-8 strings, so that resource names and Windows paths
// behave the same on every host. '/' and '\' both separate, except after a verbatim prefix.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brjny::os::win {

enum class PrefixKind : std::uint8_t {
  None,
  Disk,          // C:
  Unc,           // \\server\share
  Device,        // \\.\device
  Verbatim,      // \\?\anything
  VerbatimUnc,   // \\?\UNC\server\share
  VerbatimDisk,  // \\?\C:
};

struct Prefix {
  PrefixKind kind = PrefixKind::None;
  std::size_t length = 0;  // bytes of the name the prefix takes
  bool verbatim() const {
    return kind == PrefixKind::Verbatim || kind == PrefixKind::VerbatimUnc ||
           kind == PrefixKind::VerbatimDisk;
  }
};

Prefix parse_prefix(std::string_view path);

// The components after the prefix, with empty and "." components dropped (after a verbatim
// prefix "." stays), ".." kept as it is.
std::vector<std::string_view> components(std::string_view path);

// The last component unless it is "." or "..".
std::optional<std::string_view> file_name(std::string_view path);
// The file name before its last '.', or the whole name when that '.' is its first character.
std::optional<std::string_view> file_stem(std::string_view path);
// The input without its last component and the separators before it. None for an empty path and
// for a path that is only a prefix and/or a root; the empty path (or the drive) for a bare name.
std::optional<std::string_view> parent(std::string_view path);
// `path` after `base`: a path with a prefix replaces `base`, a rooted one keeps only its prefix.
// A verbatim `base` is rebuilt from components, "." and ".." of `path` settled.
std::string join(std::string_view base, std::string_view path);

}  // namespace brjny::os::win
