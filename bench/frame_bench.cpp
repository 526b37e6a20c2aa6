// One frame of the opening, splash_update then splash_draw, must allocate nothing: every
// operator new is counted, and a frame that allocates fails the benchmark.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "splash/draw.h"
#include "splash/sequence.h"
#include "support/memory_provider.h"
#include "support/pictures.h"

namespace {
// Counts every operator new in the process, including those made by the benchmark library, from
// any thread.
std::atomic<std::uint64_t> allocations{0};

void* counted_new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which operator new must not do, so a zero size asks for one byte; a
  // real failure throws, as operator new must.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
// The nothrow forms count too, and return null instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Every replaced new takes its memory from malloc, so each delete hands it back to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Draws nowhere, and allocates nothing itself.
class NullCanvas final : public brjny::Canvas {
 public:
  void clear(brjny::Color) override { ++calls; }
  void blit(const brjny::Surface&, std::int32_t, std::int32_t) override { ++calls; }
  void blit_alpha(const brjny::Surface&, std::int32_t, std::int32_t, float) override { ++calls; }
  std::expected<void, brjny::RuntimeError> present() override {
    ++calls;
    return {};
  }
  std::uint64_t calls = 0;
};

void BM_SplashFrame(benchmark::State& state) {
  brjny::test::MemoryProvider provider;
  const brjny::Surface picture = brjny::test::make_picture(
      800, 600, [](std::uint32_t x, std::uint32_t y) { return brjny::test::Rgba{std::uint8_t(x), std::uint8_t(y), 90, 255}; });
  for (const std::string_view name : brjny::kSplashAssetNames)
    provider.add(std::string(name), brjny::test::encode_png(picture));
  // Every asset name maps to the same 800x600 PNG, so the sequence is built without reading any
  // file.
  brjny::SplashSequence sequence = brjny::splash_new(provider, {});
  // The opening's starting state, kept so the sequence can restart once its transitions run out.
  const brjny::SplashScreen first = sequence.current;
  const std::optional<brjny::SplashTransition> first_transition = sequence.transition;
  NullCanvas canvas;

  // Taken after setup, so only allocations made during the timed frames are counted.
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    // Each iteration advances one frame of a 60 Hz display.
    brjny::splash_update(sequence, 1.0 / 60.0);
    benchmark::DoNotOptimize(brjny::splash_draw(sequence, canvas));
    if (!sequence.transition) {  // replay the opening so that every phase keeps being measured
      sequence.current = first;
      sequence.transition = first_transition;
    }
  }
  const std::uint64_t made = allocations.load() - before;
  // kAvgIterations divides the total by the iteration count, giving allocations per frame.
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
  state.counters["canvas_calls_per_frame"] =
      benchmark::Counter(static_cast<double>(canvas.calls), benchmark::Counter::kAvgIterations);
  // A single allocation anywhere across all frames fails the run, not only an average above zero.
  if (made != 0) state.SkipWithError("splash_update + splash_draw allocated");
}

BENCHMARK(BM_SplashFrame);

}  // namespace

BENCHMARK_MAIN();
