#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tzo {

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
    std::u16string text;
    // A zero character ended the text while non-zero data followed it: that
    // part of the data is not in `text`, and the user should be told.
    // Trailing zeros after the terminator lose nothing and do not count.
    bool cutAtZero = false;
};

// Stored bytes to UTF-16 text. UTF-16 data of odd length loses its last
// byte. Bytes that are invalid in the encoding become U+FFFD.
DecodedText decodeText(TextEncoding encoding, std::span<const std::uint8_t> bytes);

// UTF-16 text to stored bytes, followed by the terminator: one zero byte for
// ANSI and UTF-8, one zero unit for UTF-16. Characters missing from the ANSI
// code page become "?"; lone surrogates become U+FFFD in UTF-8.
std::vector<std::uint8_t> encodeText(TextEncoding encoding, std::u16string_view text);

enum class TextFileKind {
    plain,      // a mark is written only when the text began with one
    encrypted,  // the plaintext always begins with the encoding's mark
};

// Fixes the mark at the start of encodeText's output for the file it goes
// to. The first of FF FE, FE FF, EF BB BF that begins the output is removed,
// whatever the encoding: a text that started with U+FEFF (normally from a
// loaded file with a mark) must not end up with two marks. Then the chosen
// encoding's mark is put in front: for a plain file only when a mark was
// removed, for an encrypted file always. Returns whether a mark was removed.
bool applyLeadingMarkRule(std::vector<std::uint8_t>& encoded, TextEncoding encoding,
                          TextFileKind kind);

// encodeText followed by applyLeadingMarkRule: the bytes to store.
std::vector<std::uint8_t> encodeForFile(TextEncoding encoding, std::u16string_view text,
                                        TextFileKind kind);

// encodeForFile for a text handed over in pieces, so that a text held in
// another form need not first be copied into one string. The pieces may be
// cut anywhere, even between the two halves of a surrogate pair.
class TextEncoder {
  public:
    // `expectedUnits` is the most UTF-16 units all pieces will hold; room for
    // them is reserved once (untouched memory costs nothing until written).
    TextEncoder(TextEncoding encoding, TextFileKind kind, std::size_t expectedUnits = 0);

    void append(std::u16string_view piece);
    // The bytes to store, as encodeForFile gives them for the whole text.
    std::vector<std::uint8_t> finish() &&;

  private:
    // Short pieces (a line each) are gathered and converted this many units
    // at a time, which costs far less than converting each on its own.
    static constexpr std::size_t kGatheredUnits = std::size_t{1} << 15;

    // Converts the gathered units; before the end, a pair's first half at
    // their end waits for the second.
    void convertGathered(bool atEnd);
    void encode(std::u16string_view units);

    TextEncoding encoding_;
    TextFileKind kind_;
    // Bytes kept free at the start for the mark of an encrypted text.
    std::size_t markRoom_;
    std::vector<std::uint8_t> out_;
    std::u16string gathered_;
};

}  // namespace tzo
