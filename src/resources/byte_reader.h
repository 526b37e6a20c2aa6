#pragma once
// The one way the resource reader touches the file's bytes: every read first checks that it lies
// inside the buffer. Bounds are compared by subtraction (n <= size - offset), so no sum of an
// offset and a length can wrap; integers are assembled little-endian with shifts.
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace brjny::detail {

// a + b, or the largest offset when the sum would wrap, which no buffer can reach.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t size() const { return bytes_.size(); }

  // True when the n bytes starting at offset all lie inside the buffer.
  bool has(std::uint64_t offset, std::uint64_t n) const { return offset <= size() && n <= size() - offset; }

  std::optional<std::uint16_t> u16_at(std::uint64_t offset) const {
    if (!has(offset, 2)) return std::nullopt;
    const std::uint8_t* p = bytes_.data() + offset;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
  }

  std::optional<std::uint32_t> u32_at(std::uint64_t offset) const {
    if (!has(offset, 4)) return std::nullopt;
    const std::uint8_t* p = bytes_.data() + offset;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }

  std::optional<std::span<const std::uint8_t>> bytes_at(std::uint64_t offset, std::uint64_t n) const {
    if (!has(offset, n)) return std::nullopt;
    return bytes_.subspan(offset, n);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace brjny::detail
