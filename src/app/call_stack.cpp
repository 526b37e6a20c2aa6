#include "app/call_stack.h"

#include <backward.hpp>
#include <cstdio>
#include <string>
#include <vector>

namespace brjny {
namespace {

std::string frame_number(std::size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "%4zu: ", n);
  return text;
}

}  // namespace

std::string capture_call_stack() {
  backward::StackTrace trace;
  trace.load_here(128);
  backward::TraceResolver resolver;
  resolver.load_stacktrace(trace);

  std::string text;
  std::size_t number = 0;
  bool inside_capture = true;  // the frames of this function and of the unwinder are left out
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const backward::ResolvedTrace frame = resolver.resolve(trace[i]);
    if (inside_capture) {
      const bool ours = frame.object_function.starts_with("backward::") ||
                        frame.object_function.find("capture_call_stack") != std::string::npos;
      if (ours) continue;
      inside_capture = false;
    }
    if (frame.object_function.empty() && frame.source.function.empty()) continue;  // nothing known
    // An inlined call shows as several places of one frame, innermost first; the last of them is
    // the function the code lies in, which has its full name.
    std::vector<backward::ResolvedTrace::SourceLoc> places;
    places.push_back(frame.source);
    places.insert(places.end(), frame.inliners.begin(), frame.inliners.end());
    for (std::size_t k = 0; k < places.size(); ++k) {
      const auto& place = places[k];
      const bool outermost = k + 1 == places.size();
      const std::string& function =
          (outermost && !frame.object_function.empty()) || place.function.empty() ? frame.object_function : place.function;
      text += frame_number(number) + function + "\n";
      if (!place.filename.empty()) {
        text += "             at " + place.filename + ":" + std::to_string(place.line) + "\n";
      }
    }
    ++number;
  }
  return text;
}

}  // namespace brjny
