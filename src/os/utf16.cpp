#include "os/utf16.h"

#include <cstddef>
#include <cstdint>

namespace brjny::os {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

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

// Code units held as char16_t, or as the little-endian byte pairs of a file.
struct Units16 {
  std::u16string_view text;
  std::size_t size() const { return text.size(); }
  char16_t operator[](std::size_t i) const { return text[i]; }
};

struct UnitsLe {
  std::span<const std::uint8_t> bytes;
  std::size_t size() const { return bytes.size() / 2; }
  char16_t operator[](std::size_t i) const { return static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); }
};

// An unpaired surrogate takes three bytes whether it stays or becomes U+FFFD, so the length is
// each unit's own, 1 to 3 bytes, less two for the low unit of each pair: a pair's four bytes in
// place of 3 + 3.
template <typename Units>
std::size_t utf8_length_of(const Units& units) {
  const auto extra = [](char16_t before, char16_t u) {
    return (u >= 0x80) + (u >= 0x800) - 2 * (is_high(before) & is_low(u));
  };
  const std::size_t n = units.size();
  if (n == 0) return 0;
  std::size_t length = n + extra(0, units[0]), i = 1;
  // Blocks of a fixed size, which the compiler does with vector instructions.
  constexpr std::size_t kBlock = 8;
  for (; i + kBlock <= n; i += kBlock) {
    int block = 0;
    for (std::size_t k = 0; k < kBlock; ++k) block += extra(units[i + k - 1], units[i + k]);
    length += block;
  }
  for (; i < n; ++i) length += extra(units[i - 1], units[i]);
  return length;
}

// Measured, then written in place, with nothing zero-filled first: resource names run to 65,535
// units, and appending byte by byte costs several times as much.
template <typename Units>
std::string from_utf16(const Units& units, bool keep_unpaired) {
  const std::size_t length = utf8_length_of(units);
  std::string out;
  // The size passed to the operation is not used: g++ 12 passes the capacity it chose.
  out.resize_and_overwrite(length, [&](char* const begin, std::size_t) {
    char* at = begin;
    char* const end = begin + length;
    const std::size_t n = units.size();
    if (length == n) {  // all ASCII
      for (std::size_t i = 0; i < n; ++i) begin[i] = static_cast<char>(units[i]);
      return length;
    }
    // Each unit is settled by itself and its neighbours, without a branch on what it is: a name
    // may mix characters of every width and surrogates, paired or not, at random, and a branch
    // on the kind would guess wrong. The high unit of a pair writes the pair's character, the low
    // one nothing.
    for (std::size_t i = 0; i < n; ++i) {
      const char16_t u = units[i], next = i + 1 < n ? units[i + 1] : u'\0';
      const bool low_of_pair = i > 0 && (is_low(u) & is_high(units[i - 1]));
      char32_t c = is_high(u) & is_low(next) ? 0x10000 + ((char32_t{u} - 0xD800) << 10) + (next - 0xDC00) : u;
      if (is_surrogate(c) & !keep_unpaired) c = kReplacement;
      if (end - at < 4) {  // the last bytes, exactly
        if (!low_of_pair) at = put_utf8(at, c);
        continue;
      }
      // Every form is made, and the right one stored as 4 bytes of which the first 0 to 4 count.
      const std::uint32_t forms[] = {
          0,
          c,
          0x80C0 | c >> 6 | (c & 0x3F) << 8,
          0x8080E0 | c >> 12 | (c >> 6 & 0x3F) << 8 | (c & 0x3F) << 16,
          0x808080F0 | c >> 18 | (c >> 12 & 0x3F) << 8 | (c >> 6 & 0x3F) << 16 | (c & 0x3F) << 24,
      };
      const std::size_t width = low_of_pair ? 0 : 1 + (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
      for (int k = 0; k < 4; ++k) at[k] = static_cast<char>(forms[width] >> 8 * k);
      at += width;
    }
    return length;
  });
  return out;
}

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::string wtf8_from_utf16(std::u16string_view text) { return from_utf16(Units16{text}, true); }

std::string utf8_from_utf16(std::u16string_view text) { return from_utf16(Units16{text}, false); }

std::string utf8_from_utf16le(std::span<const std::uint8_t> bytes) { return from_utf16(UnitsLe{bytes}, false); }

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
