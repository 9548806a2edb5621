/*
 * Cleans, checks and compares 32-byte key entries, and turns typed text into one. Normalizing puts
 * the key's bytes first and zeros after them, so comparison can stop at the first zero. Typed text
 * goes through UTF-16 into code page bytes, and reaches the caller's field only after passing the
 * checks.
 */
#include "formats/key_field.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/code_page.h"
#include "platform/secure_zero.h"

namespace tzo {

bool isKeyCharacter(std::uint8_t byte) {
    return (byte >= 0x21 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xDF);
}

void normalizeKeyEntry(KeyField& entry) {
    std::size_t end = 0;
    // For "A B  " followed by a zero and an X, end stops at 5 and steps back to 3: the X is
    // erased, the inner space stays.
    while (end < entry.size() && entry[end] != 0) {
        ++end;
    }
    while (end > 0 && entry[end - 1] == ' ') {
        --end;
    }
    std::fill(entry.begin() + static_cast<std::ptrdiff_t>(end), entry.end(), 0);
}

bool checkKeyChars(const KeyField& entry) {
    return std::all_of(entry.begin(), entry.end(),
                       [](std::uint8_t b) { return b == 0 || isKeyCharacter(b); });
}

bool isEmptyKey(const KeyField& entry) {
    return entry[0] == 0 || entry[0] == ' ';
}

bool sameKey(const KeyField& a, const KeyField& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
        // Both strings end here, so leftover bytes behind the terminator cannot make equal keys
        // differ.
        if (a[i] == 0) {
            return true;
        }
    }
    return true;
}

KeyProblem keyFieldFromUtf8(std::string_view text, KeyField& field) {
    // Clearing first leaves an all-zero field after a failure; text must therefore not view the
    // field's own bytes.
    field.fill(0);
    std::u16string wide = utf8ToWide(text);
    bool replaced = false;
    std::string ansi = wideToAnsi(wide, &replaced);
    // A character without its own CP932 byte would become "?" (or a look-alike),
    // and different keys would give the same file: the text must come back
    // from its bytes exactly. Bytes that are not UTF-8 fail here as well.
    std::u16string back = ansiToWide(ansi);
    replaced = replaced || back != wide;
    // Wiped only after the comparison above, which needs both strings intact.
    secureZero(back.data(), back.size() * sizeof(char16_t));
    secureZero(wide.data(), wide.size() * sizeof(char16_t));
    std::size_t end = ansi.size();
    while (end > 0 && ansi[end - 1] == ' ') {
        --end;
    }
    KeyProblem problem = KeyProblem::none;
    // The order decides the answer: 40 spaces count as empty, not as too long.
    if (end == 0) {
        problem = KeyProblem::empty;
    } else if (replaced) {
        problem = KeyProblem::forbiddenCharacter;
    } else if (end > field.size()) {
        problem = KeyProblem::tooLong;
    } else if (!std::all_of(ansi.begin(), ansi.begin() + static_cast<std::ptrdiff_t>(end),
                            [](char c) { return isKeyCharacter(static_cast<std::uint8_t>(c)); })) {
        problem = KeyProblem::forbiddenCharacter;
    } else {
        std::memcpy(field.data(), ansi.data(), end);
    }
    secureZero(ansi.data(), ansi.size());
    return problem;
}

}  // namespace tzo
