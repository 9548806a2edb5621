#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scratch_bytes.h"

namespace tzo {

class Utf8Survey;

// Encoding of the edited text in its files, as kept in the settings record.
enum class TextEncoding : std::int32_t { ANSI = 0, UTF16LE = 1, UTF16BE = 2, UTF8 = 3 };

// Stored by the encoding check when the user accepts an encoding the editor
// cannot convert (JIS, EUC-JP, UTF-32). Like every value outside 0…3 it is
// read and written as ANSI, but it expects no particular detected code.
inline constexpr TextEncoding kUnconvertibleEncoding = static_cast<TextEncoding>(7);

// The encoding a stored value is converted with: values outside 0…3 are ANSI.
TextEncoding effectiveEncoding(TextEncoding stored);

// The byte order mark of an encoding: FF FE, FE FF, EF BB BF, none for ANSI.
std::span<const std::uint8_t> markBytes(TextEncoding encoding);

struct DecodedText {
    // The text up to (not including) its first zero character. A mark at the
    // start of the data is kept as U+FEFF, so that saving can restore it.
    // Bytes the encoding cannot decode are kept as lone low surrogates
    // (keptByte, platform/code_page.h): see decodeText.
    std::u16string text;
    // A zero character ended the text while more than whole zero characters
    // followed it: that part of the data is not in `text`, and the user
    // should be told.
    bool cutAtZero = false;
    // How many zero characters (bytes; units in UTF-16) end the data after
    // the text: normally one, the terminator every saved text gets; none when
    // the data has no terminator. Saving writes as many back. One when
    // cutAtZero.
    std::size_t terminators = 0;
    // Some CP932 code of the data is one of two codes of its character and
    // is written back as the other (the NEC and IBM duplicates): saving
    // changes those bytes, and the user should be told.
    bool changesOnSave = false;
};

// Stored bytes to UTF-16 text, such that encoding the text with the same
// encoding (and `terminators`) gives the same bytes unless cutAtZero or
// changesOnSave is set. Bytes that UTF-8 or CP932 cannot decode become
// keptByte(byte). In UTF-16, a lone surrogate of the data becomes its two
// bytes kept, in the data's order, and an odd last byte is kept too, so that
// every surrogate the text holds alone stands for a byte.
//
// A UTF-8 text is checked and measured through a survey (platform/
// utf8_survey.h). One the caller took already, of the bytes without a last
// zero byte (withoutLastZero), is used instead of a new one, so that the
// encoding check and the decoding share it.
DecodedText decodeText(TextEncoding encoding, std::span<const std::uint8_t> bytes,
                       const Utf8Survey* survey = nullptr);

// The bytes without the one zero byte that ends them, if one does: what a
// survey for decodeText and for the encoding check covers.
std::string_view withoutLastZero(std::string_view bytes);

enum class TextFileKind {
    plain,      // a mark only when the text begins with U+FEFF
    encrypted,  // the plaintext always begins with the encoding's mark
};

// UTF-16 text to the bytes to store, followed by `terminators` zero
// characters (one byte for ANSI and UTF-8, one unit for UTF-16). Characters
// missing from the ANSI code page become "?"; a lone U+DC80 to U+DCFF (in
// UTF-16 from U+DC00) becomes the byte it keeps; other lone surrogates become
// U+FFFD in UTF-8, "?" in ANSI and stay as they are in UTF-16.
//
// A text that begins with U+FEFF begins with that character's bytes, which
// in UTF-8 and UTF-16 are the encoding's mark (a text loaded from a file
// with a mark keeps it as U+FEFF). An encrypted text that does not begin with
// U+FEFF gets the encoding's mark in front.
std::vector<std::uint8_t> encodeForFile(TextEncoding encoding, std::u16string_view text,
                                        TextFileKind kind, std::size_t terminators = 1);

// encodeForFile of a plain text with one terminator.
std::vector<std::uint8_t> encodeText(TextEncoding encoding, std::u16string_view text);

// encodeForFile for a text handed over in pieces, so that a text held in
// another form need not first be copied into one string. The pieces may be
// cut anywhere, even between the two halves of a surrogate pair.
class TextEncoder {
  public:
    // `expectedUnits` is the most UTF-16 units all pieces will hold; room for
    // them is reserved once (untouched memory costs nothing until written).
    TextEncoder(TextEncoding encoding, TextFileKind kind, std::size_t expectedUnits = 0,
                std::size_t terminators = 1);
    TextEncoder(TextEncoder&&) noexcept = default;
    TextEncoder& operator=(TextEncoder&& other) noexcept;
    // Gathered units are plaintext: they are wiped once converted, and
    // those still waiting when the encoder goes.
    ~TextEncoder();

    void append(std::u16string_view piece);
    // append of the piece with every `separator` (no surrogate) replaced by
    // `lineBreak`: the lines of a text as an editing widget joins them. A
    // UTF-8 text is encoded where it is, on all cores.
    void appendLines(std::u16string_view piece, char16_t separator, std::u16string_view lineBreak);
    // The bytes to store, as encodeForFile gives them for the whole text.
    ScratchBytes finish() &&;

  private:
    // Short pieces (a line each) are gathered and converted this many units
    // at a time, which costs far less than converting each on its own and
    // leaves enough to share among the cores.
    static constexpr std::size_t kGatheredUnits = std::size_t{1} << 20;

    // Converts the gathered units; before the end, a pair's first half at
    // their end waits for the second.
    void convertGathered(bool atEnd);
    void wipeGathered() noexcept;
    void encode(std::u16string_view units);

    TextEncoding encoding_;
    std::size_t terminators_;
    // Bytes kept free at the start for the mark of an encrypted text.
    std::size_t markRoom_;
    bool started_ = false;
    ScratchBytes out_;
    std::u16string gathered_;
};

}  // namespace tzo
