#include "resources/game_resources.h"

#include <array>
#include <string>

#include "os/host.h"

namespace brjny {
namespace {

std::string ascii_mapped(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out) {
    if (c >= from && c <= static_cast<char>(from + 25)) c = static_cast<char>(c - from + to);
  }
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> GameResources::load(std::string_view name) const {
  if (!name.starts_with("std:")) {
    const auto view = find_resource(dll_, name);
    if (!view) return std::nullopt;
    return std::vector<std::uint8_t>(view->begin(), view->end());
  }

  // A loose file: the rest of the name as given, then upper-cased, then lower-cased, so a data
  // directory on a case-sensitive file system is still found. Equal candidates are all tried.
  const std::string_view rest = name.substr(4);
  const std::array<std::string, 3> candidates = {std::string(rest), ascii_mapped(rest, 'a', 'A'),
                                                 ascii_mapped(rest, 'A', 'a')};
  for (const std::string& candidate : candidates) {
    if (auto bytes = os::read_file(os::join(data_dir_, candidate))) return std::move(*bytes);
  }
  return std::nullopt;
}

}  // namespace brjny
