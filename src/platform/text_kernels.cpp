#include "platform/text_kernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/cpu_features.h"
#include "platform/utf8_sequence.h"

namespace tzo {

namespace {

bool measureUtf8Portable(const std::uint8_t* bytes, std::size_t count, std::size_t& units,
                         bool& anyZero) {
    std::size_t total = 0;
    bool zero = false;
    std::size_t i = 0;
    while (i < count) {
        std::size_t maximal = 1;
        std::uint32_t cp = 0;
        const std::size_t length = detail::utf8SequenceAt(bytes + i, count - i, maximal, cp);
        if (length == 0) {
            return false;
        }
        total += cp >= 0x10000 ? 2 : 1;
        zero = zero || cp == 0;
        i += length;
    }
    units = total;
    anyZero = zero;
    return true;
}

char16_t* decodeValidUtf8Portable(const std::uint8_t* bytes, std::size_t count, char16_t* out) {
    const std::uint8_t* end = bytes + count;
    while (bytes < end) {
        out = detail::decodeValidSequence(bytes, out);
    }
    return out;
}

std::size_t encodeUtf8UpToSurrogatePortable(const char16_t* units, std::size_t count,
                                            std::uint8_t*& out) {
    std::size_t i = 0;
    for (; i < count && (units[i] & 0xF800) != 0xD800; ++i) {
        out = detail::encodeUnit(units[i], out);
    }
    return i;
}

std::size_t widenAsciiPortable(const std::uint8_t* bytes, std::size_t count, char16_t* out) {
    std::size_t i = 0;
    for (; i < count && bytes[i] < 0x80; ++i) {
        out[i] = bytes[i];
    }
    return i;
}

std::size_t narrowAsciiPortable(const char16_t* units, std::size_t count, std::uint8_t* out) {
    std::size_t i = 0;
    for (; i < count && units[i] < 0x80; ++i) {
        out[i] = static_cast<std::uint8_t>(units[i]);
    }
    return i;
}

constexpr TextKernels kPortable = {.measureUtf8 = measureUtf8Portable,
                                   .decodeValidUtf8 = decodeValidUtf8Portable,
                                   .encodeUtf8UpToSurrogate = encodeUtf8UpToSurrogatePortable,
                                   .widenAscii = widenAsciiPortable,
                                   .narrowAscii = narrowAsciiPortable};

bool portableRequested() {
    const char* value = std::getenv("TZO_TEXT_PATH");
    return value != nullptr && std::strcmp(value, "portable") == 0;
}

const TextKernels* kernelsOf(TextPath path) {
    switch (path) {
        case TextPath::portable:
            return &kPortable;
        case TextPath::avx2:
            return avx2TextKernels();
        case TextPath::avx512:
            return avx512TextKernels();
    }
    return nullptr;
}

TextPath automaticPath() {
    if (portableRequested()) {
        return TextPath::portable;
    }
    if (avx512TextKernels() != nullptr) {
        return TextPath::avx512;
    }
    return avx2TextKernels() != nullptr ? TextPath::avx2 : TextPath::portable;
}

std::atomic<TextPath>& livePath() {
    static std::atomic<TextPath> path{automaticPath()};
    return path;
}

}  // namespace

const TextKernels& portableTextKernels() {
    return kPortable;
}

const TextKernels& textKernels() {
    return *kernelsOf(livePath().load(std::memory_order_relaxed));
}

TextPath activeTextPath() {
    return livePath().load(std::memory_order_relaxed);
}

const char* pathName(TextPath path) {
    switch (path) {
        case TextPath::portable:
            return "portable";
        case TextPath::avx2:
            return "avx2";
        case TextPath::avx512:
            return "avx512";
    }
    return "";
}

std::vector<TextPath> availableTextPaths() {
    std::vector<TextPath> paths{TextPath::portable};
    for (const TextPath path : {TextPath::avx2, TextPath::avx512}) {
        if (kernelsOf(path) != nullptr) {
            paths.push_back(path);
        }
    }
    return paths;
}

bool selectTextPath(std::optional<TextPath> path) {
    if (!path) {
        livePath().store(automaticPath());
        return true;
    }
    if (kernelsOf(*path) == nullptr) {
        return false;
    }
    livePath().store(*path);
    return true;
}

}  // namespace tzo
