#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tzo {

// The halves of a UTF-16 surrogate pair.
constexpr bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr bool isSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// Conversions between UTF-16 text, UTF-8 and the system's narrow ("ANSI")
// code page, which is CP932 (Japanese) on every build.
//
// Narrow output: a character that CP932 cannot represent becomes "?" and sets
// *usedDefault. Wide output: bytes that are not valid in the source encoding
// become U+FFFD.

std::string wideToAnsi(std::u16string_view text, bool* usedDefault = nullptr);
std::u16string ansiToWide(std::string_view bytes);

std::string wideToUtf8(std::u16string_view text);
std::u16string utf8ToWide(std::string_view bytes);

// As wideToAnsi and wideToUtf8, as a byte buffer followed by one zero byte:
// the form in which texts are stored, built without copying a large result.
std::vector<std::uint8_t> wideToAnsiTerminated(std::u16string_view text,
                                               bool* usedDefault = nullptr);
std::vector<std::uint8_t> wideToUtf8Terminated(std::u16string_view text);

// Append the CP932 or UTF-8 form of `text` to `out`, for a text converted
// piece by piece. A surrogate pair must not be split between two pieces.
// Reserving room in `out` beforehand spares every reallocation.
void appendAnsi(std::u16string_view text, std::vector<std::uint8_t>& out);
void appendUtf8(std::u16string_view text, std::vector<std::uint8_t>& out);

std::string utf8ToAnsi(std::string_view utf8, bool* usedDefault = nullptr);
std::string ansiToUtf8(std::string_view ansi);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// Byte offsets at which the characters of a UTF-8 string begin; a byte that
// is not part of a well-formed sequence counts as one character.
std::vector<std::size_t> utf8CharacterStarts(std::string_view bytes);

}  // namespace tzo
