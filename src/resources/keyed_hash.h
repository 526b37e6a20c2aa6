#pragma once
// The hash of the tables that hold values chosen by a file: keyed with a secret of the process, so
// that the file's author cannot choose values that share a bucket (see KeyedHash).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace brjny {

struct HashKey {
  std::uint64_t k0, k1;
  friend bool operator==(const HashKey&, const HashKey&) = default;
};

// SipHash-1-3 of the bytes under the key, and SipHash-2-4: the same steps with more rounds, which
// its authors' reference vectors check.
std::uint64_t siphash13(const HashKey& key, std::span<const std::uint8_t> bytes);
std::uint64_t siphash24(const HashKey& key, std::span<const std::uint8_t> bytes);

// A key from the system's random source; without one, from what differs between processes (the
// process id, the clocks, where the program was loaded), as fallback_hash_key makes it.
HashKey draw_hash_key();
HashKey fallback_hash_key();

// Drawn once, at the first call.
const HashKey& process_hash_key();

// SipHash-1-3 under a 128-bit secret key: a hash built for hash tables that hold what others
// choose. An unkeyed hash is a fixed function: a file's author can compute it offline and choose
// keys whose hashes agree modulo the bucket count, so that every insert and lookup walks one chain
// of all of them. SipHash is a pseudorandom function of its key: without the key, its outputs for
// chosen inputs cannot be told from random ones, so no key can be chosen to land in a given bucket,
// nor two keys to land together, more often than by chance. Nothing the program shows depends on
// the hashes or on the order they give the table, and the key is drawn afresh for every process,
// so nothing learnt from one run carries over to the next.
class KeyedHash {
 public:
  KeyedHash() : key_(process_hash_key()) {}
  explicit KeyedHash(const HashKey& key) : key_(key) {}

  // Not noexcept: libstdc++ then keeps each element's hash beside it, so that walking a bucket or
  // growing the table never hashes a key again.
  std::size_t operator()(std::string_view text) const;

 private:
  HashKey key_;
};

}  // namespace brjny
