#pragma once
// The asset provider: "std:" names are loose files in the data directory, every other name a
// resource of Resource.dll.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "resources/resource_dll.h"

namespace brjny {

class ResourceProvider {
 public:
  virtual ~ResourceProvider() = default;
  virtual std::optional<std::vector<std::uint8_t>> load(std::string_view name) const = 0;
};

class GameResources final : public ResourceProvider {
 public:
  GameResources(ResourceDll dll, std::filesystem::path data_dir)
      : dll_(std::move(dll)), data_dir_(std::move(data_dir)) {}
  std::optional<std::vector<std::uint8_t>> load(std::string_view name) const override;

 private:
  ResourceDll dll_;
  std::filesystem::path data_dir_;
};

}  // namespace brjny
