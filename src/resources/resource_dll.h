#pragma once
// Resource.dll read as a plain file: a PE32 image whose resource directory is indexed by name.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "resources/errors.h"
#include "resources/keyed_hash.h"

namespace brjny {

struct PeSection {
  std::uint32_t virtual_address, virtual_size, pointer_to_raw_data, size_of_raw_data;
};

struct ResourceLocation {
  std::uint32_t rva;
  std::uint32_t size;
};

using ResourceIndex = std::unordered_map<std::string, ResourceLocation, KeyedHash>;

struct ResourceDll {
  std::vector<std::uint8_t> data;  // the whole file
  std::vector<PeSection> sections;
  ResourceIndex index;
};

std::expected<ResourceDll, ResourceError> parse_resource_dll(std::vector<std::uint8_t> bytes);

// A view into dll.data, or nothing when the name is unknown or its bytes lie outside the file.
std::optional<std::span<const std::uint8_t>> find_resource(const ResourceDll& dll, std::string_view name);

std::optional<std::uint64_t> rva_to_file_offset(std::span<const PeSection> sections,
                                                std::uint64_t file_length, std::uint32_t rva);

}  // namespace brjny
