#pragma once
// The one error that ends a run early, and the report that shows it on standard error.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "resources/errors.h"

namespace brjny {

class FatalError {
 public:
  static FatalError library_not_found();
  static FatalError failed_to_open(const std::filesystem::path& library, ResourceError cause);
  static FatalError runtime(RuntimeError error);

  const std::string& message() const { return message_; }
  const Error* first_cause() const;  // lent; null when there is none
  const std::optional<std::string>& call_stack() const { return call_stack_; }

 private:
  FatalError(std::string message, std::variant<std::monostate, ResourceError, RuntimeError> held);
  std::string message_;
  // What the chain of causes hangs from: the ResourceError itself, or the RuntimeError whose cause
  // comes first.
  std::variant<std::monostate, ResourceError, RuntimeError> held_;
  std::optional<std::string> call_stack_;
};

// Whether call stacks are captured: BRJNY_LIB_BACKTRACE decides when it is set, BRJNY_BACKTRACE
// only otherwise; a set switch enables capture unless it is exactly "0". A switch whose value is
// not text counts as unset.
bool backtrace_enabled();

// The whole text for standard error: "Error: ", the message, the causes, the call stack, a line end.
std::string fatal_report(std::string_view message, const Error* first_cause, std::optional<std::string_view> call_stack);
std::string fatal_report(const FatalError& error);

}  // namespace brjny
