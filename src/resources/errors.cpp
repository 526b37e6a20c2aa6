/*
 * Builds the two error types through named factories and renders each variant's message. The Io
 * and Image variants keep the underlying text as a TextError cause, which message() prefixes and
 * cause() lends out.
 */
#include "resources/errors.h"

namespace brjny {

ResourceError ResourceError::io(std::string io_error_text) {
  ResourceError e(Kind::Io, {});
  // Io keeps its text only in the cause, so message() can dereference cause_ for Io without a
  // check.
  e.cause_.emplace(std::move(io_error_text));
  return e;
}

ResourceError ResourceError::invalid_pe(std::string what) {
  return ResourceError(Kind::InvalidPe, std::move(what));
}

ResourceError ResourceError::out_of_bounds() { return ResourceError(Kind::OutOfBounds, {}); }

std::string ResourceError::message() const {
  switch (kind_) {
    case Kind::Io: return "io error: " + cause_->message();
    case Kind::InvalidPe: return "invalid PE: " + text_;
    case Kind::OutOfBounds: break;
  }
  // Only OutOfBounds breaks out of the switch to reach this text.
  return "resource directory out of bounds";
}

// The pointer points into this error and stays valid only while the error lives.
const Error* ResourceError::cause() const { return cause_ ? &*cause_ : nullptr; }

RuntimeError RuntimeError::image(std::string decoder_message) {
  RuntimeError e(Kind::Image, {});
  e.cause_.emplace(std::move(decoder_message));
  return e;
}

RuntimeError RuntimeError::invalid_surface(std::uint64_t expected, std::uint64_t got) {
  RuntimeError e(Kind::InvalidSurface, {});
  e.expected_ = expected;
  e.got_ = got;
  return e;
}

RuntimeError RuntimeError::other(std::string text) { return RuntimeError(Kind::Other, std::move(text)); }

std::string RuntimeError::message() const {
  switch (kind_) {
    case Kind::Image: return "image decode error: " + cause_->message();
    // For example, invalid_surface(1024, 1000) reads "invalid surface: expected 1024 bytes, got
    // 1000".
    case Kind::InvalidSurface:
      return "invalid surface: expected " + std::to_string(expected_) + " bytes, got " +
             std::to_string(got_);
    case Kind::Other: break;
  }
  return text_;
}

const Error* RuntimeError::cause() const { return cause_ ? &*cause_ : nullptr; }

}  // namespace brjny
