// Decode time of the opening's kind of pictures, with the output's size and the peak memory of
// one decode as a multiple of it (all the memory decoding takes: the output and the decoder's own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "heap_count.h"
#include "splash/surface.h"
#include "support/pictures.h"

namespace {

using brjny::test::JpegOptions;

// Smooth gradients with a little noise: compresses like a photograph, not like a flat fill.
brjny::Surface photo_like(std::uint32_t width, std::uint32_t height) {
  // A fixed seed makes every call build the same pixels; the seed advances once per pixel by a
  // linear congruential step that wraps modulo 2^32.
  std::uint32_t seed = 12345;
  return brjny::test::make_picture(width, height, [&](std::uint32_t x, std::uint32_t y) {
    seed = seed * 1664525u + 1013904223u;
    // The top four bits give a noise of 0..15, added to every colour channel.
    const auto noise = static_cast<int>(seed >> 28);
    // The sum is capped at 255: at x = 780 of 800 the red base is 248, and a noise of 15 gives 255
    // instead of 263.
    auto channel = [&](std::uint32_t v) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(v + noise, 255)); };
    // Alpha falls from 255 at the left edge to 128 near the right, since x * 128 / width stays
    // below 128.
    return brjny::test::Rgba{channel(x * 255 / width), channel(y * 255 / height), channel((x + y) * 127 / (width + height) + 64),
                             static_cast<std::uint8_t>(255 - (x * 128 / width))};
  });
}

std::vector<std::uint8_t> camera_jpeg(std::uint32_t width, std::uint32_t height, bool progressive) {
  return brjny::test::encode_jpeg(photo_like(width, height),
                                  JpegOptions{.quality = 90, .progressive = progressive, .subsample_chroma = true});
}

void run(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  // One untimed decode checks that the picture decodes at all and gives the output size that the
  // throughput and memory figures are measured against.
  const auto probe = brjny::decode_surface(bytes);
  if (!probe) {
    state.SkipWithError(probe.error().message().c_str());
    return;
  }
  const auto output = static_cast<double>(probe->pixels.size());
  for (auto _ : state) {
    auto surface = brjny::decode_surface(bytes);
    benchmark::DoNotOptimize(surface);
  }
  // Throughput is counted in decoded output bytes, not input bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(output));
  state.counters["input_bytes"] = static_cast<double>(bytes.size());
  state.counters["output_bytes"] = output;
  if (brjny::bench::kCountsHeap) {
    // The surface is dropped inside the lambda, so the peak covers the output and the decoder's
    // working memory together.
    const std::int64_t peak = brjny::bench::peak_heap_of([&] { auto surface = brjny::decode_surface(bytes); });
    state.counters["peak_per_output"] = static_cast<double>(peak) / output;
  }
}

void BM_Jpeg800x600Baseline(benchmark::State& state) {
  // Encoded once on the first call and kept, so encoding never falls inside the timed loop.
  static const auto bytes = camera_jpeg(800, 600, false);
  run(state, bytes);
}
void BM_Jpeg800x600Progressive(benchmark::State& state) {
  static const auto bytes = camera_jpeg(800, 600, true);
  run(state, bytes);
}
void BM_Jpeg4000x3000Baseline(benchmark::State& state) {
  static const auto bytes = camera_jpeg(4000, 3000, false);
  run(state, bytes);
}
void BM_Png800x600Rgba(benchmark::State& state) {
  static const auto bytes = brjny::test::encode_png(photo_like(800, 600));
  run(state, bytes);
}

BENCHMARK(BM_Jpeg800x600Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg800x600Progressive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpeg4000x3000Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png800x600Rgba)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
