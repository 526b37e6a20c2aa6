/*
 * Records each call a Canvas receives as a CanvasCall in calls, in call order, so a test can
 * compare the whole sequence with an expected vector. present() also returns whatever
 * present_error holds. Surfaces are recorded by address, so two calls compare equal only when they
 * name the same Surface object.
 */
#pragma once
// A Canvas that records every call with its arguments.
#include <cstdint>
#include <iomanip>
#include <optional>
#include <ostream>
#include <vector>

#include "splash/draw.h"

namespace brjny::test {

struct CanvasCall {
  enum class Op { Clear, Blit, BlitAlpha, Present };
  Op op;
  Color color{};                     // Clear
  const Surface* surface = nullptr;  // Blit, BlitAlpha
  std::int32_t x = 0, y = 0;         // Blit, BlitAlpha
  float opacity = 0.0f;              // BlitAlpha
  // Every field takes part in the comparison, so expected calls must leave the fields their op
  // does not use at their defaults, as the recorder does.
  friend bool operator==(const CanvasCall&, const CanvasCall&) = default;
};

// For readable test failures.
inline void PrintTo(const CanvasCall& call, std::ostream* out) {
  switch (call.op) {
    case CanvasCall::Op::Clear:
      *out << "clear(" << +call.color.r << ", " << +call.color.g << ", " << +call.color.b << ", " << +call.color.a << ")";
      return;
    case CanvasCall::Op::Blit: *out << "blit(" << call.surface << ", " << call.x << ", " << call.y << ")"; return;
    case CanvasCall::Op::BlitAlpha:
      *out << std::setprecision(30) << "blit_alpha(" << call.surface << ", " << call.x << ", " << call.y << ", "
           << call.opacity << ")";
      return;
    case CanvasCall::Op::Present: *out << "present()"; return;
  }
}

class RecordingCanvas final : public Canvas {
 public:
  std::vector<CanvasCall> calls;
  std::optional<RuntimeError> present_error;  // what present() gives; success when empty

  void clear(Color color) override { calls.push_back({CanvasCall::Op::Clear, color}); }
  void blit(const Surface& surface, std::int32_t x, std::int32_t y) override {
    calls.push_back({CanvasCall::Op::Blit, {}, &surface, x, y});
  }
  void blit_alpha(const Surface& surface, std::int32_t x, std::int32_t y, float opacity) override {
    calls.push_back({CanvasCall::Op::BlitAlpha, {}, &surface, x, y, opacity});
  }
  std::expected<void, RuntimeError> present() override {
    calls.push_back({CanvasCall::Op::Present});
    // The call is recorded before the error is returned.
    if (present_error) return std::unexpected(*present_error);
    return {};
  }
};

}  // namespace brjny::test
