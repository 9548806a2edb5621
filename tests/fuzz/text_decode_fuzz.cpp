// Fuzz target: the encoding detector and the text decoders on arbitrary file
// content, then the encoders on every text the decoders make, with the round
// trips that must hold exactly: any data comes back byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "formats/text_detector.h"
#include "formats/text_encoding.h"

namespace {

using tzo::TextEncoding;

constexpr TextEncoding kEncodings[] = {TextEncoding::ANSI, TextEncoding::UTF16LE,
                                       TextEncoding::UTF16BE, TextEncoding::UTF8};

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkStoredForms(TextEncoding encoding, const std::u16string& text) {
    const std::vector<std::uint8_t> encoded = tzo::encodeText(encoding, text);
    const std::size_t terminator =
        encoding == TextEncoding::UTF16LE || encoding == TextEncoding::UTF16BE ? 2 : 1;
    require(encoded.size() >= terminator);
    require(std::all_of(encoded.end() - static_cast<std::ptrdiff_t>(terminator), encoded.end(),
                        [](std::uint8_t b) { return b == 0; }));

    const std::span<const std::uint8_t> mark = tzo::markBytes(encoding);
    const std::vector<std::uint8_t> sealed =
        tzo::encodeForFile(encoding, text, tzo::TextFileKind::encrypted);
    require(sealed.size() >= mark.size());
    require(std::equal(mark.begin(), mark.end(), sealed.begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto code = tzo::detectTextCode(data, tzo::detectionCount(size));
    require(code >= tzo::TextCode::jis && code <= tzo::TextCode::unknown);

    const std::span<const std::uint8_t> bytes(data, size);
    for (TextEncoding source : kEncodings) {
        const tzo::DecodedText decoded = tzo::decodeText(source, bytes);
        require(decoded.text.find(u'\0') == std::u16string::npos);
        require(decoded.text.size() <= size);
        for (TextEncoding target : kEncodings) {
            checkStoredForms(target, decoded.text);
        }
        // Loading and saving without edits gives the data back, unless
        // decoding said that it cannot.
        const std::vector<std::uint8_t> again =
            tzo::encodeForFile(source, decoded.text, tzo::TextFileKind::plain, decoded.terminators);
        if (!decoded.cutAtZero && !decoded.changesOnSave) {
            require(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
        }
        const tzo::DecodedText reloaded = tzo::decodeText(source, again);
        require(reloaded.text == decoded.text);
        require(!reloaded.cutAtZero);
    }
    return 0;
}
