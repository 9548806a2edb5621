// Decoding UTF-8 into UTF-16: the text kernels take the well-formed
// stretches, a sequence at a time takes the rest.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/text_kernels.h"
#include "platform/utf8_sequence.h"
#include "platform/utf8_survey.h"
#include "platform/widen_side_by_side.h"

namespace tzo {

namespace {

using detail::utf8SequenceAt;

// Decodes any bytes one sequence at a time: an ill-formed sequence becomes
// one U+FFFD per maximal subpart, or with kKeepBytes each of its bytes kept
// (all of them 0x80 or above). Without an output only counts the units.
template <bool kKeepBytes>
std::size_t decodeUtf8Slowly(std::string_view bytes, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t written = 0;
    auto put = [&](char16_t unit) {
        if (out != nullptr) {
            out[written] = unit;
        }
        ++written;
    };
    std::size_t i = 0;
    while (i < n) {
        std::size_t maximal = 1;
        std::uint32_t cp = 0;
        const std::size_t len = utf8SequenceAt(p + i, n - i, maximal, cp);
        if (len == 0) {
            if (kKeepBytes) {
                for (std::size_t k = 0; k < maximal; ++k) {
                    put(keptByte(p[i + k]));
                }
            } else {
                put(kReplacementUnit);
            }
            i += maximal;
            continue;
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
    return written;
}

// Well-formed stretches, by far the common case, are measured and decoded
// by the text kernels; a stretch with an ill-formed sequence goes the slow
// way. Stretches end where utf8SplitPoint allows, so the result is that of
// one slow pass over all bytes.
constexpr std::size_t kStretchBytes = std::size_t{1} << 16;

template <class Each>
void forEachStretch(std::string_view bytes, Each each) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t want = std::min(bytes.size(), at + kStretchBytes);
        std::size_t end = want < bytes.size() ? utf8SplitPoint(bytes, want) : want;
        if (end <= at) {
            end = want;  // cannot happen: a split point lies within three bytes
        }
        each(bytes.substr(at, end - at));
        at = end;
    }
}

template <bool kKeepBytes>
std::size_t countUtf8Units(std::string_view bytes) {
    const TextKernels& kernels = textKernels();
    std::size_t total = 0;
    forEachStretch(bytes, [&](std::string_view stretch) {
        std::size_t units = 0;
        bool zero = false;
        if (kernels.measureUtf8(reinterpret_cast<const std::uint8_t*>(stretch.data()),
                                stretch.size(), units, zero)) {
            total += units;
        } else {
            total += decodeUtf8Slowly<kKeepBytes>(stretch, nullptr);
        }
    });
    return total;
}

template <bool kKeepBytes>
char16_t* writeUtf8AsWide(std::string_view bytes, char16_t* out) {
    const TextKernels& kernels = textKernels();
    forEachStretch(bytes, [&](std::string_view stretch) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(stretch.data());
        std::size_t units = 0;
        bool zero = false;
        if (kernels.measureUtf8(data, stretch.size(), units, zero)) {
            out = kernels.decodeValidUtf8(data, stretch.size(), out);
        } else {
            out += decodeUtf8Slowly<kKeepBytes>(stretch, out);
        }
    });
    return out;
}

template <bool kKeepBytes>
std::u16string decodeUtf8(std::string_view bytes) {
    std::u16string out(countUtf8Units<kKeepBytes>(bytes), u'\0');
    writeUtf8AsWide<kKeepBytes>(bytes, out.data());
    return out;
}

}  // namespace

std::size_t utf8SplitPoint(std::string_view bytes, std::size_t near) {
    if (near >= bytes.size()) {
        return bytes.size();
    }
    // A byte that is no continuation byte starts a new sequence or stands
    // alone. Three continuation bytes in a row before `near` end every
    // sequence that began earlier, so a split there is safe as well.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t back = 0; back <= 3 && back <= near; ++back) {
        if ((p[near - back] & 0xC0) != 0x80) {
            return near - back;
        }
    }
    return near;
}

std::size_t utf8TextUnits(std::string_view bytes) {
    return countUtf8Units<true>(bytes);
}

char16_t* writeUtf8TextAsWide(std::string_view bytes, char16_t* out) {
    return writeUtf8AsWide<true>(bytes, out);
}

std::u16string utf8ToWide(std::string_view bytes) {
    return decodeUtf8<false>(bytes);
}

std::u16string utf8TextToWide(std::string_view bytes) {
    return decodeUtf8<true>(bytes);
}

bool isValidUtf8(std::string_view bytes) {
    return Utf8Survey(bytes).wellFormed();
}

std::u16string utf8TextToWide(const Utf8Survey& survey) {
    const std::string_view bytes = survey.bytes();
    const std::vector<Utf8Survey::Piece>& pieces = survey.pieces();
    auto piece = [&](std::size_t k) {
        return bytes.substr(pieces[k].begin, pieces[k].end - pieces[k].begin);
    };
    const TextKernels& kernels = textKernels();
    // Pieces with an ill-formed byte are counted the slow way.
    return detail::widenSideBySide(
        pieces.size(),
        [&](std::size_t k) {
            return pieces[k].wellFormed ? pieces[k].units : countUtf8Units<true>(piece(k));
        },
        [&](std::size_t k, char16_t* at) {
            if (pieces[k].wellFormed) {
                kernels.decodeValidUtf8(reinterpret_cast<const std::uint8_t*>(piece(k).data()),
                                        piece(k).size(), at);
            } else {
                writeUtf8AsWide<true>(piece(k), at);
            }
        });
}

std::vector<std::size_t> utf8CharacterStarts(std::string_view bytes) {
    std::vector<std::size_t> starts;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        starts.push_back(i);
        std::size_t maximal = 1;
        std::uint32_t cp = 0;
        std::size_t len = detail::utf8SequenceAt(p + i, bytes.size() - i, maximal, cp);
        i += len == 0 ? 1 : len;
    }
    return starts;
}

}  // namespace tzo
