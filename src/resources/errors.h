#pragma once
// The program's two error types. Each is a closed set of variants with one fixed message; the
// fatal report reads only message() and cause() along the chain.
#include <cstdint>
#include <optional>
#include <string>

namespace brjny {

class Error {
 public:
  virtual ~Error() = default;
  virtual std::string message() const = 0;
  virtual const Error* cause() const = 0;  // lent; null when there is none
};

// An error that is only its text and has no cause: the I/O error below Io, the decoder's error
// below Image.
class TextError final : public Error {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string message() const override { return text_; }
  const Error* cause() const override { return nullptr; }

 private:
  std::string text_;
};

class ResourceError final : public Error {
 public:
  enum class Kind : std::uint8_t { Io, InvalidPe, OutOfBounds };

  static ResourceError io(std::string io_error_text);
  static ResourceError invalid_pe(std::string what);
  static ResourceError out_of_bounds();

  Kind kind() const { return kind_; }
  std::string message() const override;
  const Error* cause() const override;

 private:
  ResourceError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;  // InvalidPe: what is wrong
  std::optional<TextError> cause_;  // Io: the I/O error
};

class RuntimeError final : public Error {
 public:
  enum class Kind : std::uint8_t { Image, InvalidSurface, Other };

  static RuntimeError image(std::string decoder_message);
  static RuntimeError invalid_surface(std::uint64_t expected, std::uint64_t got);
  static RuntimeError other(std::string text);

  Kind kind() const { return kind_; }
  std::uint64_t expected() const { return expected_; }  // InvalidSurface only
  std::uint64_t got() const { return got_; }            // InvalidSurface only
  std::string message() const override;
  const Error* cause() const override;

 private:
  RuntimeError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;  // Other: the message
  std::uint64_t expected_ = 0, got_ = 0;
  std::optional<TextError> cause_;  // Image: the decoder's error
};

}  // namespace brjny
