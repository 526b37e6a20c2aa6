#include "resources/keyed_hash.h"

#include <array>
#include <bit>
#include <chrono>
#include <cstring>

#include "os/random.h"

namespace brjny {
namespace {

template <typename Word>
Word load_le(const std::uint8_t* p) {
  Word v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

// The n < 8 bytes at p, least significant first, in two loads that may overlap (their common
// bytes agree), or for fewer than 4 bytes from the first, middle and last.
std::uint64_t tail_le(const std::uint8_t* p, std::size_t n) {
  if (n >= 4) return load_le<std::uint32_t>(p) | std::uint64_t{load_le<std::uint32_t>(p + n - 4)} << (8 * (n - 4));
  if (n == 0) return 0;
  return p[0] | std::uint64_t{p[n / 2]} << (8 * (n / 2)) | std::uint64_t{p[n - 1]} << (8 * (n - 1));
}

// SipHash-c-d: c rounds for each 8-byte word of the message, d rounds to finish.
template <int C, int D>
class Sip {
 public:
  explicit Sip(const HashKey& key)
      : v0_(key.k0 ^ 0x736f6d6570736575), v1_(key.k1 ^ 0x646f72616e646f6d), v2_(key.k0 ^ 0x6c7967656e657261),
        v3_(key.k1 ^ 0x7465646279746573) {}

  void absorb(std::uint64_t word) {
    v3_ ^= word;
    for (int i = 0; i < C; ++i) round();
    v0_ ^= word;
  }

  // `last` holds the bytes after the last whole word, and the message length's low byte on top.
  std::uint64_t finish(std::uint64_t last) {
    absorb(last);
    v2_ ^= 0xFF;
    for (int i = 0; i < D; ++i) round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

  static std::uint64_t of(const HashKey& key, std::span<const std::uint8_t> bytes) {
    Sip sip(key);
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) sip.absorb(load_le<std::uint64_t>(bytes.data() + i));
    return sip.finish(std::uint64_t{bytes.size()} << 56 | tail_le(bytes.data() + whole, bytes.size() - whole));
  }

 private:
  void round() {
    v0_ += v1_, v1_ = std::rotl(v1_, 13), v1_ ^= v0_, v0_ = std::rotl(v0_, 32);
    v2_ += v3_, v3_ = std::rotl(v3_, 16), v3_ ^= v2_;
    v0_ += v3_, v3_ = std::rotl(v3_, 21), v3_ ^= v0_;
    v2_ += v1_, v1_ = std::rotl(v1_, 17), v1_ ^= v2_, v2_ = std::rotl(v2_, 32);
  }

  std::uint64_t v0_, v1_, v2_, v3_;
};

using Sip13 = Sip<1, 3>;

}  // namespace

std::uint64_t siphash13(const HashKey& key, std::span<const std::uint8_t> bytes) { return Sip13::of(key, bytes); }
std::uint64_t siphash24(const HashKey& key, std::span<const std::uint8_t> bytes) { return Sip<2, 4>::of(key, bytes); }

HashKey draw_hash_key() {
  std::array<std::uint8_t, 16> secret;
  if (os::system_random(secret)) {
    return {load_le<std::uint64_t>(secret.data()), load_le<std::uint64_t>(secret.data() + 8)};
  }
  return fallback_hash_key();
}

// Without the system's source the key cannot be secret, but it still differs from one process to
// the next, so that no one file floods every run.
HashKey fallback_hash_key() {
  const std::uint64_t parts[] = {
      os::process_id(),
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()),
      reinterpret_cast<std::uintptr_t>(&fallback_hash_key),  // moved by address space randomisation
  };
  std::array<std::uint8_t, sizeof parts> bytes;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(parts[i / 8] >> (8 * (i % 8)));
  return {Sip13::of({0, 0}, bytes), Sip13::of({0, 1}, bytes)};
}

const HashKey& process_hash_key() {
  static const HashKey key = draw_hash_key();
  return key;
}

std::size_t KeyedHash::operator()(std::string_view text) const {
  return static_cast<std::size_t>(Sip13::of(key_, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

}  // namespace brjny
