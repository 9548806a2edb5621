#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tzo {

class Utf8Survey;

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

// The contents of a text file must come back byte for byte after a load and
// a save, also where they are not valid in their encoding. The text-file
// converters below keep each byte they cannot decode as a lone low
// surrogate, U+DC00 + byte, and write such a unit standing alone back as the
// byte. Valid data never decodes to a lone surrogate, so no character the
// data really holds is mistaken for a kept byte.
constexpr char16_t keptByte(std::uint8_t byte) {
    return static_cast<char16_t>(0xDC00 | byte);
}
constexpr bool isKeptByte(char16_t unit) {
    return (unit & 0xFF00) == 0xDC00;
}

// What a converter writes for a character it cannot decode or encode.
inline constexpr char16_t kReplacementUnit = u'\uFFFD';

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

// The converters of text-file contents. Decoding keeps every byte of 0x80 to
// 0xFF that starts no valid code as keptByte(byte); encoding writes a lone
// U+DC80 to U+DCFF as its byte (other lone surrogates become "?" and U+FFFD
// as above). `changesOnSave` is set when the data holds a CP932 code that
// decodes to a character whose own code is another one (the duplicates of
// the NEC and IBM extensions), so that saving would change those bytes.
std::u16string ansiTextToWide(std::string_view bytes, bool* changesOnSave = nullptr);
std::u16string utf8TextToWide(std::string_view bytes);
// utf8TextToWide in two steps, for a text decoded in pieces on several
// threads straight into its final place: the number of units the bytes
// decode to, and the decoding into room for that many (returns the end).
std::size_t utf8TextUnits(std::string_view bytes);
char16_t* writeUtf8TextAsWide(std::string_view bytes, char16_t* out);
// utf8TextToWide of the bytes `survey` covers, on all cores when they are
// many: each piece is decoded straight into its place in the result, and
// the pieces the survey found well formed are not checked again.
std::u16string utf8TextToWide(const Utf8Survey& survey);
// A place at or at most three bytes before `near` where the bytes may be
// cut in two and each part decoded on its own (by any of the UTF-8
// converters here) with the same result as the whole.
std::size_t utf8SplitPoint(std::string_view bytes, std::size_t near);
// The appending forms add to `out`, for a text converted piece by piece; a
// surrogate pair must not be split between two pieces. Reserving room in
// `out` beforehand spares every reallocation.
void appendAnsiText(std::u16string_view text, std::vector<std::uint8_t>& out);
void appendUtf8Text(std::u16string_view text, std::vector<std::uint8_t>& out);
// The same into room the caller holds, which need not be cleared: at least
// kAnsiRoomPerUnit or kUtf8RoomPerUnit bytes a unit. Return the end of the
// bytes written. A long text is encoded on all cores: to UTF-8 each piece
// straight into its place, to CP932 each within the room its units may take
// at most, the pieces then moved together.
inline constexpr std::size_t kAnsiRoomPerUnit = 2;
inline constexpr std::size_t kUtf8RoomPerUnit = 3;
std::uint8_t* writeAnsiText(std::u16string_view text, std::uint8_t* out);
std::uint8_t* writeUtf8Text(std::u16string_view text, std::uint8_t* out);
// writeUtf8Text of a text whose lines are joined by one `separator` unit (no
// surrogate), each written as `lineBreak` (at most three bytes below 0x80)
// instead: the lines as an editing widget holds them, with the file's line
// breaks, encoded on all cores without first being copied into one string.
std::uint8_t* writeUtf8Lines(std::u16string_view text, char16_t separator,
                             std::string_view lineBreak, std::uint8_t* out);

std::string utf8ToAnsi(std::string_view utf8, bool* usedDefault = nullptr);
std::string ansiToUtf8(std::string_view ansi);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// Byte offsets at which the characters of a UTF-8 string begin; a byte that
// is not part of a well-formed sequence counts as one character.
std::vector<std::size_t> utf8CharacterStarts(std::string_view bytes);

}  // namespace tzo
