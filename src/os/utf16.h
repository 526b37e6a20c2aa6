#pragma once
// UTF-16 as Windows hands it out (file names, the command line, error descriptions) may hold
// unpaired surrogates. Pure text functions, so they are tested on every host.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brjny::os {

// Well-formed pairs become UTF-8; an unpaired surrogate keeps its own three-byte form (WTF-8),
// so that utf16_from_wtf8 gives the very same units back.
std::string wtf8_from_utf16(std::u16string_view text);

// The inverse of wtf8_from_utf16. UTF-8 is WTF-8 too; bytes that form no well-formed sequence
// become U+FFFD, one for each sequence that breaks off.
std::u16string utf16_from_wtf8(std::string_view text);

// For showing: like wtf8_from_utf16, but each unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);

// utf8_from_utf16 of the units stored as little-endian byte pairs, as a file holds them: the
// first bytes.size() / 2 pairs.
std::string utf8_from_utf16le(std::span<const std::uint8_t> bytes);

// True when every surrogate is part of a pair.
bool is_valid_utf16(std::u16string_view text);

}  // namespace brjny::os
