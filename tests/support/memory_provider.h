/*
 * Serves assets by exact name from an in-memory map whose std::less<> comparator lets a
 * string_view look up a key without building a string. Every load, hit or miss, appends the name
 * to a log that tests read through requested().
 */
#pragma once
// A ResourceProvider serving bytes from memory by exact name, and recording every name asked for.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/game_resources.h"

namespace brjny::test {

class MemoryProvider final : public ResourceProvider {
 public:
  MemoryProvider() = default;
  explicit MemoryProvider(std::map<std::string, std::vector<std::uint8_t>, std::less<>> assets)
      : assets_(std::move(assets)) {}

  // A name that is already present has its bytes replaced.
  void add(std::string name, std::vector<std::uint8_t> bytes) { assets_[std::move(name)] = std::move(bytes); }

  std::optional<std::vector<std::uint8_t>> load(std::string_view name) const override {
    requested_.emplace_back(name);
    const auto it = assets_.find(name);
    if (it == assets_.end()) return std::nullopt;
    return it->second;
  }

  const std::vector<std::string>& requested() const { return requested_; }

 private:
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> assets_;
  mutable std::vector<std::string> requested_;
};

}  // namespace brjny::test
