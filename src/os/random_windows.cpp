/*
 * Draws bytes from BCrypt's system-preferred generator; the process id is Windows'.
 */
#include "os/random.h"

#include <windows.h>
#include <bcrypt.h>

#include <limits>

namespace brjny::os {

bool system_random(std::span<std::uint8_t> out) {
  // The length is passed as ULONG, so a larger span fails rather than being truncated.
  if (out.size() > std::numeric_limits<ULONG>::max()) return false;
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

std::uint64_t process_id() { return GetCurrentProcessId(); }

}  // namespace brjny::os
