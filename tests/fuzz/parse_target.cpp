// parse_resource_dll on the input, then find_resource on every key it indexed and on other names,
// reading every byte of each view it hands out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/resource_dll.h"
#include "splash/surface.h"
#include "target.h"

namespace brjny::fuzz {

// The parse's work is bounded by the file's length, so inputs as large as real directories are
// explored in full.
const std::size_t kMaxInput = 65536;

namespace {

volatile std::uint8_t sink;

[[noreturn]] void broken(const char* what, const std::string& key) {
  std::fprintf(stderr, "broken invariant: %s (key \"%s\")\n", what, key.c_str());
  std::abort();
}

// Reads every byte, so the sanitizers see any view that reaches outside the file.
void touch(std::span<const std::uint8_t> view) {
  std::uint8_t x = 0;
  for (std::uint8_t b : view) x ^= b;
  sink = x;
}

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return s;
}

// A view exactly where the index says, when that lies inside the file; nothing otherwise.
void check_key(const ResourceDll& dll, const std::string& key, ResourceLocation at) {
  const auto view = find_resource(dll, key);
  const auto offset = rva_to_file_offset(dll.sections, dll.data.size(), at.rva);
  const bool inside = offset && at.size <= dll.data.size() - *offset;
  if (view.has_value() != inside) broken("find_resource disagrees with the index", key);
  if (!view) return;
  if (view->data() != dll.data.data() + *offset || view->size() != at.size) broken("view misplaced", key);
  touch(*view);

  // The key rule ignores ASCII case, a leading "std:" and surrounding white space. (A key that
  // begins with "STD:" would lose it when lower-cased.)
  const std::string variants[] = {key.starts_with("STD:") ? key : lower_ascii(key), "std:" + key,
                                  " \t" + key + "\xE3\x80\x80"};
  for (const std::string& name : variants) {
    const auto same = find_resource(dll, name);
    if (!same || same->data() != view->data() || same->size() != view->size()) broken("variant not found", key);
  }
}

}  // namespace

void run_one(std::span<const std::uint8_t> input) {
  if (input.size() > kMaxInput) return;
  const auto dll = parse_resource_dll(std::vector<std::uint8_t>(input.begin(), input.end()));
  if (!dll) {
    if (dll.error().message().empty()) broken("empty error message", {});
    return;
  }
  for (const auto& [key, at] : dll->index) check_key(*dll, key, at);

  // Names the index may not hold: the opening's own, and slices of the input picked by its hash.
  std::vector<std::string> names(kSplashAssetNames.begin(), kSplashAssetNames.end());
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (std::uint8_t b : input) h = (h ^ b) * 1099511628211ull;
  for (int i = 0; i < 3 && !input.empty(); ++i, h = h * 6364136223846793005ull + 1) {
    const std::size_t from = h % input.size();
    const std::size_t length = std::min<std::size_t>((h >> 32) % 24, input.size() - from);
    names.emplace_back(reinterpret_cast<const char*>(input.data() + from), length);
  }
  for (const std::string& name : names) {
    if (const auto view = find_resource(*dll, name)) touch(*view);
  }
}

}  // namespace brjny::fuzz
