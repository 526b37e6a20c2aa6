#pragma once
// One table of the resource directory at a time, and the key rule of the name index.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/errors.h"
#include "resources/resource_dll.h"

namespace brjny {

struct ResourceDirEntry {
  std::string name;  // decoded string name, or "#" and the decimal id
  std::uint32_t offset_to_data;  // as stored, high bit included
};

std::expected<std::vector<ResourceDirEntry>, ResourceError>
read_resource_directory(std::span<const std::uint8_t> file, std::uint64_t root, std::uint64_t table);

std::expected<void, ResourceError> index_resource_entry(std::span<const std::uint8_t> file, std::uint64_t root,
                                                        std::string name, std::uint32_t entry,
                                                        ResourceIndex& index);

std::string resource_key(std::string_view name);

}  // namespace brjny
