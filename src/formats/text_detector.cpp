#include "formats/text_detector.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/cp932_pieces.h"
#include "platform/side_by_side.h"
#include "platform/text_kernels.h"
#include "platform/utf8_survey.h"

namespace tzo {

namespace {

bool inRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) {
    return b >= low && b <= high;
}

bool startsWith(const std::uint8_t* p, std::size_t n, std::span<const std::uint8_t> prefix) {
    return n >= prefix.size() && std::equal(prefix.begin(), prefix.end(), p);
}

// An escape that switches an ISO-2022-JP text into another character set,
// looked for only in the 7-bit part before the first zero or 8-bit byte.
bool hasJisEscape(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (p[i] == 0x00 || p[i] >= 0x80) {
            return false;
        }
        if (p[i] == 0x1B && (p[i + 1] == 0x24 || p[i + 1] == 0x28)) {
            return true;
        }
    }
    return false;
}

bool isSevenBitByte(std::uint8_t b) {
    return b != 0x00 && b < 0x80;
}

// Checked in blocks of a fixed size, which the compiler vectorises, because
// this runs over every byte of every file that is opened.
bool isSevenBitText(const std::uint8_t* p, std::size_t n) {
    constexpr std::size_t kBlock = 64;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        unsigned outside = 0;
        for (std::size_t k = 0; k < kBlock; ++k) {
            outside |= isSevenBitByte(p[i + k]) ? 0u : 1u;
        }
        if (outside != 0) {
            return false;
        }
    }
    return std::all_of(p + i, p + n, isSevenBitByte);
}

// Continuation bytes a UTF-8 lead byte announces, by the wider definition of
// RFC 2279 (sequences of up to six bytes, no check for overlong forms or
// surrogates); -1 when the byte cannot start a character (0x00, 0x80 to 0xC1,
// 0xFE, 0xFF).
int utf8Continuations(std::uint8_t b) {
    struct LeadRange {
        std::uint8_t low, high;
        int continuations;
    };
    static constexpr LeadRange kLeads[] = {
        {0x01, 0x7F, 0}, {0xC2, 0xDF, 1}, {0xE0, 0xEF, 2},
        {0xF0, 0xF7, 3}, {0xF8, 0xFB, 4}, {0xFC, 0xFD, 5},
    };
    for (const LeadRange& range : kLeads) {
        if (inRange(b, range.low, range.high)) {
            return range.continuations;
        }
    }
    return -1;
}

bool isUtf8(const std::uint8_t* p, std::size_t n, const Utf8Survey* survey) {
    // Well-formed UTF-8 without zero bytes, which a survey tells, meets the
    // wider definition too; only other data needs the walk below.
    const std::string_view bytes(reinterpret_cast<const char*>(p), n);
    const bool surveyed = survey != nullptr && survey->covers(bytes);
    if (surveyed ? survey->wellFormedWithoutZero() : Utf8Survey(bytes).wellFormedWithoutZero()) {
        return true;
    }
    std::size_t i = 0;
    while (i < n) {
        const int more = utf8Continuations(p[i++]);
        if (more < 0) {
            return false;
        }
        for (int k = 0; k < more; ++k, ++i) {
            if (i >= n || !inRange(p[i], 0x80, 0xBF)) {
                return false;
            }
        }
    }
    return true;
}

// The first position from `i` on, before `end`, whose byte is zero or has
// its high bit set, or `end`: a run of 7-bit text is passed eight bytes at
// a time.
std::size_t afterSevenBitRun(const std::uint8_t* p, std::size_t i, std::size_t end) {
    constexpr std::uint64_t kLowBits = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    for (; i + 8 <= end; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, sizeof word);
        // A byte with its high bit set, or a zero byte (which borrows).
        if (((word | (word - kLowBits)) & kHighBits) != 0) {
            break;
        }
    }
    while (i < end && isSevenBitByte(p[i])) {
        ++i;
    }
    return i;
}

// What a scan of the bytes from `begin` to `end` of a text of `n` bytes found:
// whether they keep an encoding's rules, and how many of their characters
// lower its likelihood by a tenth. A character that starts in the range is
// read to its end, beyond `end` if need be.
struct Scan {
    bool valid = true;
    std::size_t tenths = 0;
};

constexpr Scan kBroken{false, 0};

// Shift_JIS: a half-width katakana costs a tenth; 0x00, 0x80, 0xA0, 0xFD to
// 0xFF and a lead byte without its second byte break the rules.
Scan scanShiftJis(const std::uint8_t* p, std::size_t n, std::size_t begin, std::size_t end) {
    Scan scan;
    std::size_t i = begin;
    if (const auto blocks = textKernels().scanShiftJis; blocks != nullptr) {
        std::size_t at = 0;
        if (!blocks(p + begin, end - begin, at, scan.tenths)) {
            return kBroken;
        }
        i += at;
    }
    while (i < end) {
        const std::uint8_t b = p[i];
        if (inRange(b, 0x01, 0x7F)) {
            i = afterSevenBitRun(p, i + 1, end);
        } else if (inRange(b, 0xA1, 0xDF)) {
            ++scan.tenths;
            ++i;
        } else if (inRange(b, 0x81, 0x9F) || inRange(b, 0xE0, 0xFC)) {
            if (i + 1 >= n || !(inRange(p[i + 1], 0x40, 0x7E) || inRange(p[i + 1], 0x80, 0xFC))) {
                return kBroken;
            }
            i += 2;
        } else {
            return kBroken;
        }
    }
    return scan;
}

// EUC-JP: a half-width katakana (SS2) and a JIS X 0212 character (SS3) cost
// a tenth each; a zero byte or a sequence with a wrong byte breaks the rules.
// Bytes that start nothing, and a start cut off by the end of the text, are
// passed over.
Scan scanEucJp(const std::uint8_t* p, std::size_t n, std::size_t begin, std::size_t end) {
    Scan scan;
    std::size_t i = begin;
    while (i < end) {
        const std::uint8_t b = p[i];
        if (inRange(b, 0x01, 0x7F)) {
            i = afterSevenBitRun(p, i + 1, end);
            continue;
        }
        const std::size_t after = n - i - 1;
        if (b == 0x00) {
            return kBroken;
        }
        if (inRange(b, 0xA1, 0xFE) && after >= 1) {
            if (!inRange(p[i + 1], 0xA1, 0xFE)) {
                return kBroken;
            }
            i += 2;
        } else if (b == 0x8E && after >= 1) {
            if (!inRange(p[i + 1], 0xA1, 0xDF)) {
                return kBroken;
            }
            ++scan.tenths;
            i += 2;
        } else if (b == 0x8F && after >= 2) {
            if (!inRange(p[i + 1], 0xA1, 0xFE) || !inRange(p[i + 2], 0xA1, 0xFE)) {
                return kBroken;
            }
            ++scan.tenths;
            i += 3;
        } else {
            ++i;
        }
    }
    return scan;
}

// The likelihood of an encoding: 1.0, lowered by a tenth as many times as the
// scan counted, one multiplication after the other; -1 when the rules broke.
// Once the value is so small that a tenth less rounds back to it (a few
// times the smallest subnormal number), the rest of the count changes
// nothing.
double likelihood(const Scan& scan) {
    if (!scan.valid) {
        return -1.0;
    }
    double score = 1.0;
    for (std::size_t k = 0; k < scan.tenths; ++k) {
        const double lower = score * 0.9;
        if (lower == score) {
            break;
        }
        score = lower;
    }
    return score;
}

// From this size on, both scans run side by side on pieces of the text, cut
// before bytes below 0x40. Neither encoding has such a byte inside a
// character, so a scan reaches the cut at the start of a character or breaks
// on it, just as one scan over the whole text does.
constexpr std::size_t kPiecewiseBytes = std::size_t{1} << 22;

struct Scores {
    double shiftJis;
    double eucJp;
};

Scores scoreBothEncodings(const std::uint8_t* p, std::size_t n) {
    const std::string_view text(reinterpret_cast<const char*>(p), n);
    const std::vector<std::string_view> pieces = n >= kPiecewiseBytes
                                                     ? detail::cp932Pieces(text, sideBySideCores())
                                                     : std::vector<std::string_view>{text};
    std::vector<Scan> shiftJis(pieces.size());
    std::vector<Scan> eucJp(pieces.size());
    runSideBySide(pieces.size(), [&](std::size_t k) {
        const auto begin = static_cast<std::size_t>(pieces[k].data() - text.data());
        const std::size_t end = begin + pieces[k].size();
        shiftJis[k] = scanShiftJis(p, n, begin, end);
        eucJp[k] = scanEucJp(p, n, begin, end);
    });
    const auto whole = [](const std::vector<Scan>& scans) {
        Scan all;
        for (const Scan& scan : scans) {
            all.valid = all.valid && scan.valid;
            all.tenths += scan.tenths;
        }
        return likelihood(all);
    };
    return {whole(shiftJis), whole(eucJp)};
}

TextCode compareScores(double shiftJis, double eucJp) {
    if (shiftJis > 0 && eucJp > 0) {
        return shiftJis < eucJp ? TextCode::eucJp : TextCode::shiftJis;
    }
    if (shiftJis > 0) {
        return TextCode::shiftJis;
    }
    return eucJp > 0 ? TextCode::eucJp : TextCode::unknown;
}

}  // namespace

TextCode detectTextCode(const std::uint8_t* data, std::int32_t count, const Utf8Survey* survey) {
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    // UTF-32LE's mark begins with UTF-16LE's, so the longer marks go first.
    struct Mark {
        std::uint8_t bytes[4];
        std::size_t length;
        TextCode code;
    };
    static constexpr Mark kMarks[] = {
        {{0xFF, 0xFE, 0x00, 0x00}, 4, TextCode::utf32LeMark},
        {{0x00, 0x00, 0xFE, 0xFF}, 4, TextCode::utf32BeMark},
        {{0xFE, 0xFF}, 2, TextCode::utf16BeMark},
        {{0xFF, 0xFE}, 2, TextCode::utf16LeMark},
    };
    for (const Mark& mark : kMarks) {
        if (startsWith(data, n, {mark.bytes, mark.length})) {
            return mark.code;
        }
    }
    if (hasJisEscape(data, n)) {
        return TextCode::jis;
    }
    if (isSevenBitText(data, n)) {
        return TextCode::ascii;
    }
    if (isUtf8(data, n, survey)) {
        return startsWith(data, n, markBytes(TextEncoding::UTF8)) ? TextCode::utf8WithMark
                                                                  : TextCode::utf8;
    }
    const Scores scores = scoreBothEncodings(data, n);
    return compareScores(scores.shiftJis, scores.eucJp);
}

std::int32_t detectionCount(std::uint64_t length) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(length));
}

bool settingAccepts(TextEncoding setting, TextCode detected) {
    switch (setting) {
        case TextEncoding::ANSI:
            return detected == TextCode::shiftJis || detected == TextCode::ascii;
        case TextEncoding::UTF16LE:
            return detected == TextCode::utf16LeMark;
        case TextEncoding::UTF16BE:
            return detected == TextCode::utf16BeMark;
        case TextEncoding::UTF8:
            return detected == TextCode::utf8 || detected == TextCode::utf8WithMark ||
                   detected == TextCode::ascii;
    }
    return detected == TextCode::unknown || settingAccepts(TextEncoding::ANSI, detected);
}

EncodingChange encodingChangeFor(TextCode detected) {
    switch (detected) {
        case TextCode::utf8:
        case TextCode::utf8WithMark:
            return {TextEncoding::UTF8, "文字コードの設定をUTF8に変更しました。"};
        case TextCode::utf16BeMark:
            return {TextEncoding::UTF16BE, "文字コードの設定をUTF16BEに変更しました。"};
        case TextCode::utf16LeMark:
            return {TextEncoding::UTF16LE, "文字コードの設定をUTF16LEに変更しました。"};
        case TextCode::shiftJis:
        case TextCode::ascii:
        case TextCode::unknown:
            return {TextEncoding::ANSI, "文字コードの設定をANSIに変更しました。"};
        case TextCode::jis:
        case TextCode::utf32BeMark:
        case TextCode::utf32LeMark:
        case TextCode::eucJp:
            break;
    }
    return {kUnconvertibleEncoding, {}};
}

}  // namespace tzo
