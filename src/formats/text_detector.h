#pragma once

#include <cstdint>
#include <string_view>

#include "formats/text_encoding.h"

namespace tzo {

class Utf8Survey;

// The detector's guess at the encoding of loaded bytes. The numbers are the
// detector's fixed answers; the encoding check compares them with the code
// each setting expects.
enum class TextCode : std::int32_t {
    jis = 0,           // ISO-2022-JP: ESC "$" or ESC "(" in the leading 7-bit part
    utf8 = 1,          // UTF-8 without a mark
    utf8WithMark = 2,  // UTF-8 that begins with EF BB BF
    utf16BeMark = 3,   // begins FE FF
    utf16LeMark = 4,   // begins FF FE
    utf32BeMark = 5,   // begins 00 00 FE FF
    utf32LeMark = 6,   // begins FF FE 00 00
    shiftJis = 7,
    eucJp = 8,
    ascii = 9,     // only bytes 0x01 to 0x7F, or no bytes at all
    unknown = 10,  // none of these; any zero byte usually ends here
};

// Guesses the encoding of data[0 .. count - 1]. A count of zero or below
// means no bytes. No byte at or beyond `count` is read. A survey that covers
// exactly those bytes answers whether they are UTF-8 without a new pass.
TextCode detectTextCode(const std::uint8_t* data, std::int32_t count,
                        const Utf8Survey* survey = nullptr);

// The count the detector is given for data of `length` bytes: the length
// cut to its low 32 bits, as a signed number (so 4 GiB + 5 bytes count as 5,
// and 3 GiB as a negative count, that is as no bytes).
std::int32_t detectionCount(std::uint64_t length);

// Whether a detected code agrees with an encoding setting: ANSI takes
// Shift_JIS, UTF-8 UTF-8 with or without its mark, UTF-16 its mark; plain
// ASCII suits both ANSI and UTF-8. Any value outside 0…3 (read and written as
// ANSI) takes what ANSI takes and `unknown`.
bool settingAccepts(TextEncoding setting, TextCode detected);

// What the encoding check does when the user accepts a change for a
// detected code: the new setting, and the message that tells it (empty when
// the code names an encoding the editor cannot convert; the setting then
// becomes kUnconvertibleEncoding and no message is shown).
struct EncodingChange {
    TextEncoding newSetting;
    std::string_view message;
};
EncodingChange encodingChangeFor(TextCode detected);

}  // namespace tzo
