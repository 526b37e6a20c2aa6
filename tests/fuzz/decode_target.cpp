// decode_surface on the input, reading every pixel of the surface it makes.
#include <cstdio>
#include <cstdlib>

#include "splash/surface.h"
#include "target.h"

namespace brjny::fuzz {

// Memory is capped by the decoder itself; this only keeps each run short.
const std::size_t kMaxInput = 65536;

namespace {
volatile std::uint8_t sink;
}

void run_one(std::span<const std::uint8_t> input) {
  if (input.size() > kMaxInput) return;
  const auto surface = decode_surface(input);
  if (!surface) {
    if (surface.error().message().empty()) std::abort();
    return;
  }
  if (surface->pixels.size() != std::uint64_t{surface->width} * surface->height * 4) {
    std::fprintf(stderr, "broken invariant: %zu bytes for %ux%u\n", surface->pixels.size(), surface->width,
                 surface->height);
    std::abort();
  }
  std::uint8_t x = 0;
  for (std::uint8_t b : surface->pixels) x ^= b;
  sink = x;
}

}  // namespace brjny::fuzz
