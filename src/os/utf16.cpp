#include "os/utf16.h"

#include <cstddef>
#include <cstdint>

namespace brjny::os {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-8 length of a code point below 0x110000, surrogates included.
std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

char* put_utf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | c >> 6);
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | c >> 12);
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | c >> 18);
    *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Calls emit with each code point of text; an unpaired surrogate stays, or becomes U+FFFD.
template <typename Emit>
void each_code_point(std::u16string_view text, bool keep_unpaired, Emit emit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (is_high(u) && i + 1 < text.size() && is_low(text[i + 1])) {
      emit(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if ((is_high(u) || is_low(u)) && !keep_unpaired) {
      emit(kReplacement);
    } else {
      emit(u);
    }
  }
}

// Measured, then written in place: resource names run to 65,535 units, and appending byte by
// byte costs several times as much.
std::string from_utf16(std::u16string_view text, bool keep_unpaired) {
  std::size_t length = 0;
  each_code_point(text, keep_unpaired, [&](char32_t c) { length += utf8_length(c); });
  std::string out(length, '\0');
  char* at = out.data();
  each_code_point(text, keep_unpaired, [&](char32_t c) { at = put_utf8(at, c); });
  return out;
}

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::string wtf8_from_utf16(std::u16string_view text) { return from_utf16(text, true); }

std::string utf8_from_utf16(std::u16string_view text) { return from_utf16(text, false); }

std::u16string utf16_from_wtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint8_t b = byte(i);
    // Sequence length and the range of the second byte, which rules out overlong forms and
    // code points past U+10FFFF; surrogates (ED A0..BF) are allowed, that is what WTF-8 adds.
    std::size_t length = 1;
    std::uint8_t low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else if (b >= 0x80) {
      length = 0;
    }
    if (length == 0) {  // a continuation byte or a lead byte that no sequence begins with
      out += static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    // A sequence that breaks off becomes one U+FFFD for the bytes up to the break, as Unicode
    // recommends.
    std::size_t valid = 1;
    while (valid < length && i + valid < text.size() &&
           (valid == 1 ? byte(i + 1) >= low && byte(i + 1) <= high : is_continuation(byte(i + valid)))) {
      ++valid;
    }
    if (valid < length) {
      out += static_cast<char16_t>(kReplacement);
      i += valid;
      continue;
    }
    char32_t c = length == 1 ? b : b & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = c << 6 | (byte(i + k) & 0x3F);
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

bool is_valid_utf16(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_high(text[i]) && i + 1 < text.size() && is_low(text[i + 1])) {
      ++i;
    } else if (is_high(text[i]) || is_low(text[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace brjny::os
