/*
 * Builds FatalError values and turns them into the text written to standard error. A FatalError
 * captures a call stack when it is constructed, if the environment switches allow it. The held
 * ResourceError or RuntimeError supplies the head of a chain of causes. fatal_report follows that
 * chain through cause() links and numbers the lines when there is more than one cause.
 */
#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/call_stack.h"
#include "app/text.h"
#include "os/host.h"

namespace brjny {
namespace {

std::optional<std::string_view> environment_switch(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !valid_text(value)) return std::nullopt;
  return std::string_view(value);
}

std::optional<std::string> call_stack_if_enabled() {
  if (!backtrace_enabled()) return std::nullopt;
  return capture_call_stack();
}

// A message's further lines continue under its first one.
std::string indented(std::string_view message, std::string_view indent) {
  // "a\nb" with a seven-space indent becomes "a\n       b"; a trailing line end also gets the
  // indent.
  std::string text;
  for (const char c : message) {
    text += c;
    if (c == '\n') text += indent;
  }
  return text;
}

std::string cause_number(std::size_t n) {
  char text[32];
  // "%5zu: " pads the number to five columns, so 0 gives "    0: ", seven characters, which
  // matches the seven-space indent for continuation lines.
  std::snprintf(text, sizeof text, "%5zu: ", n);
  return text;
}

}  // namespace

// The call stack is captured here, so it shows where the FatalError was made.
FatalError::FatalError(std::string message, std::variant<std::monostate, ResourceError, RuntimeError> held)
    : message_(std::move(message)), held_(std::move(held)), call_stack_(call_stack_if_enabled()) {}

FatalError FatalError::library_not_found() {
  return FatalError("could not find Resource.dll; pass --resource-dll or --data-dir", std::monostate{});
}

FatalError FatalError::failed_to_open(const std::filesystem::path& library, ResourceError cause) {
  return FatalError("failed to open " + os::path_text(library), std::move(cause));
}

FatalError FatalError::runtime(RuntimeError error) {
  // The message is taken before the error is moved, since the order in which a call's arguments
  // are evaluated is not fixed.
  std::string message = error.message();
  return FatalError(std::move(message), std::move(error));
}

const Error* FatalError::first_cause() const {
  // A ResourceError is the first cause itself. For a RuntimeError the chain starts at its cause,
  // because its own message is already the report's headline.
  if (const auto* resource = std::get_if<ResourceError>(&held_)) return resource;
  if (const auto* runtime = std::get_if<RuntimeError>(&held_)) return runtime->cause();
  return nullptr;
}

bool backtrace_enabled() {
  // The general switch is not even read when the library-level one is set.
  for (const char* name : {"BRJNY_LIB_BACKTRACE", "BRJNY_BACKTRACE"}) {
    // With BRJNY_LIB_BACKTRACE=0 and BRJNY_BACKTRACE=1, the first switch returns false.
    if (const std::optional<std::string_view> value = environment_switch(name)) return *value != "0";
  }
  return false;
}

std::string fatal_report(std::string_view message, const Error* first_cause, std::optional<std::string_view> call_stack) {
  std::string report = "Error: " + std::string(message);
  if (first_cause != nullptr) {
    report += "\n\nCaused by:";
    // A lone cause is indented four spaces with no number; a chain of two or more is numbered from
    // 0.
    const bool numbered = first_cause->cause() != nullptr;
    std::size_t n = 0;
    for (const Error* error = first_cause; error != nullptr; error = error->cause(), ++n) {
      report += "\n";
      report += numbered ? cause_number(n) : std::string(4, ' ');
      report += indented(error->message(), numbered ? std::string(7, ' ') : std::string(4, ' '));
    }
  }
  if (call_stack) {
    std::string_view stack = *call_stack;
    // Trailing whitespace is trimmed; a stack made only of whitespace becomes empty, so only the
    // heading remains.
    const std::size_t end = stack.find_last_not_of(" \t\r\n\v\f");
    stack = end == std::string_view::npos ? std::string_view() : stack.substr(0, end + 1);
    report += "\n\n";
    // A captured stack that already starts with the lower-case heading only gets its first letter
    // capitalised, so the heading is not written twice.
    if (stack.starts_with("stack backtrace:")) {
      report += "S";
      report += stack.substr(1);
    } else {
      report += "Stack backtrace:\n";
      report += stack;
    }
  }
  return report + "\n";
}

std::string fatal_report(const FatalError& error) {
  std::optional<std::string_view> stack;
  // The view points into the error, which outlives the call.
  if (error.call_stack()) stack = *error.call_stack();
  return fatal_report(error.message(), error.first_cause(), stack);
}

}  // namespace brjny
