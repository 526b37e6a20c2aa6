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

// What reading the resource directory of one file may cost in all, so that a small crafted file
// cannot ask for work or memory out of proportion to its length (see the constructor).
class WalkBudget {
 public:
  explicit WalkBudget(std::uint64_t file_length);

  // Each takes n from what is left; false, taking nothing, when less than n is left.
  bool take_entries(std::uint64_t n) { return take(entries_, n); }
  // The name units of one whole table.
  bool take_name_units(std::uint64_t n) { return n <= table_name_units_ && take(name_units_, n); }
  // Bytes of keys the name index gains.
  bool take_index_bytes(std::uint64_t n) { return take(index_bytes_, n); }

 private:
  static bool take(std::uint64_t& left, std::uint64_t n) {
    if (n > left) return false;
    left -= n;
    return true;
  }
  std::uint64_t entries_, name_units_, table_name_units_, index_bytes_;
};

// A table is charged to `budget`; the walk of a file passes one budget to every table it reads.
std::expected<std::vector<ResourceDirEntry>, ResourceError>
read_resource_directory(std::span<const std::uint8_t> file, std::uint64_t root, std::uint64_t table,
                        WalkBudget& budget);

// One table alone, with the budget of the whole file.
std::expected<std::vector<ResourceDirEntry>, ResourceError>
read_resource_directory(std::span<const std::uint8_t> file, std::uint64_t root, std::uint64_t table);

std::expected<void, ResourceError> index_resource_entry(std::span<const std::uint8_t> file, std::uint64_t root,
                                                        std::string name, std::uint32_t entry,
                                                        ResourceIndex& index);

std::string resource_key(std::string_view name);

}  // namespace brjny
