#include "os/random.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace brjny::os {

bool system_random(std::span<std::uint8_t> out) {
  // A signal may cut short the wait for the source at boot; a short read goes on where it ended.
  while (!out.empty()) {
    const ssize_t n = getrandom(out.data(), out.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out = out.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(getpid()); }

}  // namespace brjny::os
