#include "os/winpath.h"

namespace brjny::os::win {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// After a verbatim prefix the name is taken literally: only '\' separates.
bool separates(char c, bool verbatim) { return verbatim ? c == '\\' : is_separator(c); }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool starts_with_drive(std::string_view s) {
  return s.size() >= 2 && is_ascii_letter(s[0]) && s[1] == ':';
}

// The end of the component that starts at `from`: the next separator, or the end of the text.
std::size_t component_end(std::string_view path, std::size_t from, bool verbatim) {
  std::size_t i = from;
  while (i < path.size() && !separates(path[i], verbatim)) {
    ++i;
  }
  return i;
}

// A server and a share from `from` on; share_end == server_end when there is no share. An empty
// share is not taken, so the separator after the server stays the root.
struct ServerShare {
  std::size_t server_end;
  std::size_t share_end;
};

ServerShare server_share(std::string_view path, std::size_t from, bool verbatim) {
  const std::size_t server_end = component_end(path, from, verbatim);
  if (server_end == path.size()) {
    return {server_end, server_end};
  }
  const std::size_t share_end = component_end(path, server_end + 1, verbatim);
  return {server_end, share_end == server_end + 1 ? server_end : share_end};
}

// Texts starting with two separators: device, verbatim and network prefixes.
Prefix parse_double_separator_prefix(std::string_view path) {
  if (path.substr(0, 4) == R"(\\?\)") {
    const std::string_view rest = path.substr(4);
    if (rest.size() >= 4 && rest.substr(0, 3) == "UNC" && is_separator(rest[3])) {
      return {PrefixKind::VerbatimUnc, server_share(path, 8, true).share_end};
    }
    if (starts_with_drive(rest) && (rest.size() == 2 || rest[2] == '\\')) {
      return {PrefixKind::VerbatimDisk, 6};
    }
    return {PrefixKind::Verbatim, component_end(path, 4, true)};
  }
  if (path.size() >= 4 && path[2] == '.' && is_separator(path[3])) {
    return {PrefixKind::Device, component_end(path, 4, false)};
  }
  const ServerShare unc = server_share(path, 2, false);
  if (unc.server_end == 2 || unc.share_end == unc.server_end) {
    return {};  // a network prefix needs both names
  }
  return {PrefixKind::Unc, unc.share_end};
}

bool has_root(std::string_view path, const Prefix& prefix) {
  return prefix.length < path.size() && separates(path[prefix.length], prefix.verbatim());
}

bool is_ordinary(std::string_view component) { return component != "." && component != ".."; }

// `base` rebuilt from its components with `path` applied to them: verbatim names reach the
// system unresolved, so "." and ".." have to be settled here.
std::string join_verbatim(std::string_view base, const Prefix& prefix, std::string_view path) {
  const bool rooted = !path.empty() && is_separator(path[0]);
  const bool root = rooted || has_root(base, prefix);
  std::vector<std::string_view> parts;
  if (!rooted) {
    parts = components(base);
  }
  for (std::string_view part : components(path)) {  // `path` has no prefix: "." is already gone
    if (part != "..") {
      parts.push_back(part);
    } else if (!parts.empty() && is_ordinary(parts.back())) {
      parts.pop_back();
    }  // a ".." with no name before it cannot climb above the prefix: dropped
  }
  std::string out(base.substr(0, prefix.length));
  if (root) {
    out += '\\';
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 || !root) {
      out += '\\';
    }
    out += parts[i];
  }
  return out;
}

}  // namespace

Prefix parse_prefix(std::string_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return parse_double_separator_prefix(path);
  }
  if (starts_with_drive(path)) {
    return {PrefixKind::Disk, 2};
  }
  return {};
}

std::vector<std::string_view> components(std::string_view path) {
  const Prefix prefix = parse_prefix(path);
  const bool verbatim = prefix.verbatim();
  std::vector<std::string_view> parts;
  std::size_t start = prefix.length;
  while (start <= path.size()) {
    const std::size_t end = component_end(path, start, verbatim);
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && (verbatim || part != ".")) {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

std::optional<std::string_view> file_name(std::string_view path) {
  const std::vector<std::string_view> parts = components(path);
  if (parts.empty() || !is_ordinary(parts.back())) {
    return std::nullopt;
  }
  return parts.back();
}

std::optional<std::string_view> file_stem(std::string_view path) {
  const std::optional<std::string_view> name = file_name(path);
  if (!name) {
    return std::nullopt;
  }
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return name;  // ".x" is a name, not an extension
  }
  return name->substr(0, dot);
}

std::optional<std::string_view> parent(std::string_view path) {
  const Prefix prefix = parse_prefix(path);
  const bool root = has_root(path, prefix);
  const std::vector<std::string_view> parts = components(path);
  if (parts.empty()) {
    if (prefix.length == path.size() || root) {
      return std::nullopt;  // only a prefix and/or a root
    }
    // Only "." steps of a relative path: the current directory, one step below the prefix.
    return path.substr(0, prefix.length);
  }
  std::size_t end = static_cast<std::size_t>(parts.back().data() - path.data());
  const std::size_t keep = prefix.length + (root ? 1 : 0);
  while (end > keep && separates(path[end - 1], prefix.verbatim())) {
    --end;
  }
  return path.substr(0, end);
}

std::string join(std::string_view base, std::string_view path) {
  if (parse_prefix(path).kind != PrefixKind::None) {
    return std::string(path);
  }
  const Prefix prefix = parse_prefix(base);
  if (prefix.verbatim()) {
    return join_verbatim(base, prefix, path);
  }
  if (!path.empty() && is_separator(path[0])) {
    std::string out(base.substr(0, prefix.length));
    out += path;
    return out;
  }
  std::string out(base);
  const bool drive_only = prefix.kind == PrefixKind::Disk && base.size() == prefix.length;
  if (!base.empty() && !is_separator(base.back()) && !drive_only) {
    out += '\\';  // "C:" + "x" stays "C:x": relative to that drive's current directory
  }
  out += path;
  return out;
}

}  // namespace brjny::os::win
