/*
 * Tests the UTF-16 conversions: to WTF-8, which keeps each unpaired surrogate as its three-byte
 * form; to UTF-8, which turns it into U+FFFD; back from WTF-8; from little-endian byte pairs; and
 * the validity check. The shared table returned by cases() drives four of the tests. Each row
 * gives both expected byte strings, and validity is read from whether the two are equal.
 */
#include "os/utf16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brjny::os {
namespace {

struct Case {
  const char* what;
  std::u16string units;
  std::string wtf8;  // unpaired surrogates kept
  std::string utf8;  // unpaired surrogates as U+FFFD
};

// A function-local static, built once on the first call and shared by every test after that.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"empty", u"", "", ""},
      {"ASCII", u"C:\\Games\\x.dll", "C:\\Games\\x.dll", "C:\\Games\\x.dll"},
      {"last one-byte form", u"\u007F", "\x7F", "\x7F"},
      {"first two-byte form", u"\u0080", "\xC2\x80", "\xC2\x80"},
      {"last two-byte form", u"\u07FF", "\xDF\xBF", "\xDF\xBF"},
      {"first three-byte form", u"\u0800", "\xE0\xA0\x80", "\xE0\xA0\x80"},
      {"last unit below the surrogates", u"\uD7FF", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"first unit above the surrogates", u"\uE000", "\xEE\x80\x80", "\xEE\x80\x80"},
      {"last three-byte form", u"\uFFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
      {"first pair", u"\U00010000", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
      {"last pair", u"\U0010FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"lone high surrogate", {u'a', char16_t(0xD800), u'b'}, "a\xED\xA0\x80" "b", "a\xEF\xBF\xBD" "b"},
      {"lone low surrogate", {char16_t(0xDFFF)}, "\xED\xBF\xBF", "\xEF\xBF\xBD"},
      {"high surrogate at the end", {u'a', char16_t(0xDBFF)}, "a\xED\xAF\xBF", "a\xEF\xBF\xBD"},
      {"low before high is no pair", {char16_t(0xDC00), char16_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"two highs, then a pair", {char16_t(0xD800), char16_t(0xD83D), char16_t(0xDE00)},
       "\xED\xA0\x80\xF0\x9F\x98\x80", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  return table;
}

TEST(Utf16, ConvertsToWtf8AndToUtf8ForShowing) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wtf8_from_utf16(c.units), c.wtf8);
    EXPECT_EQ(utf8_from_utf16(c.units), c.utf8);
  }
}

// Every case at each offset up to 16 after a run of ASCII, kept apart by 'x' so that no pair forms
// across cases, in one long text: it converts as its parts do, from char16_t or from byte pairs.
TEST(Utf16, LongTextsConvertAsTheirParts) {
  std::u16string units;
  std::string wtf8, utf8;
  for (std::size_t shift = 0; shift <= 16; ++shift) {
    for (const Case& c : cases()) {
      // Each case sits after `shift` ASCII units and before one 'x', so the same cases recur at
      // every offset from 0 to 16.
      units += std::u16string(shift, u'x') + c.units + u'x';
      wtf8 += std::string(shift, 'x') + c.wtf8 + 'x';
      utf8 += std::string(shift, 'x') + c.utf8 + 'x';
    }
  }
  EXPECT_EQ(wtf8_from_utf16(units), wtf8);
  EXPECT_EQ(utf8_from_utf16(units), utf8);
  std::vector<std::uint8_t> bytes;
  for (const char16_t u : units) {
    // Low byte first, then high: the little-endian order that utf8_from_utf16le reads.
    bytes.push_back(static_cast<std::uint8_t>(u));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  EXPECT_EQ(utf8_from_utf16le(bytes), utf8);
  // The added 0xD8 is a lone trailing byte, and the result must not change.
  bytes.push_back(0xD8);  // an odd last byte is no unit
  EXPECT_EQ(utf8_from_utf16le(bytes), utf8);
}

TEST(Utf16, Wtf8GivesTheSameUnitsBack) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    // WTF-8 keeps unpaired surrogates, so every row, the surrogate rows included, must convert
    // back to its exact units.
    EXPECT_EQ(utf16_from_wtf8(c.wtf8), c.units);
  }
}

TEST(Utf16, TellsUnpairedSurrogates) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    // Valid exactly when there is no unpaired surrogate, which is exactly when the UTF-8 form
    // needed no U+FFFD.
    EXPECT_EQ(is_valid_utf16(c.units), c.wtf8 == c.utf8);
  }
}

// A sequence cut short gives one U+FFFD, and each byte of a forbidden form gives one. In the last
// row, ED A0 BD decodes to D83D and ED B8 80 to DE00, which sit next to each other as a valid
// pair.
TEST(Utf16, BytesThatAreNotWtf8BecomeReplacementCharacters) {
  constexpr char16_t R = 0xFFFD;
  const struct {
    const char* what;
    std::string bytes;
    std::u16string units;
  } table[] = {
      {"lone continuation byte", "a\x80" "b", {u'a', R, u'b'}},
      {"overlong two-byte form", "\xC0\xAF", {R, R}},
      {"overlong three-byte form", "\xE0\x9F\xBF", {R, R, R}},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"lead byte that never starts a sequence", "\xF5\x80", {R, R}},
      {"sequence cut short by the end", "x\xE2\x82", {u'x', R}},
      {"four-byte sequence cut short by the end", "\xF0\x9F\x98", {R}},
      {"sequence cut short by an ASCII byte", "\xE2\x82" "A", {R, u'A'}},
      {"sequence cut short by a lead byte", "\xE2\xC3\xA9", {R, 0xE9}},
      {"surrogate halves in separate forms pair up", "\xED\xA0\xBD\xED\xB8\x80", {0xD83D, 0xDE00}},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf16_from_wtf8(c.bytes), c.units);
  }
}

}  // namespace
}  // namespace brjny::os
