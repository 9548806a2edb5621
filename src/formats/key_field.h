#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tzo {

// A key field: up to 32 characters of the ANSI code page as single bytes,
// zero-padded; a key of 32 characters has no terminator.
using KeyField = std::array<std::uint8_t, 32>;

// Key character rule: every byte must be printable ASCII without the space
// (0x21 … 0x7E) or a half-width katakana of CP932 (0xA1 … 0xDF).
bool isKeyCharacter(std::uint8_t byte);

// Cuts the entry at its first zero byte or at the start of its trailing run
// of spaces, whichever comes first, and zero-fills the rest.
void normalizeKeyEntry(KeyField& entry);

// True when every non-zero byte obeys the key character rule.
bool checkKeyChars(const KeyField& entry);

// An entry whose first byte is zero or a space holds no key.
bool isEmptyKey(const KeyField& entry);

// Compares two entries as zero-terminated strings of at most 32 bytes.
bool sameKey(const KeyField& a, const KeyField& b);

// Why a typed key cannot be used, if it cannot.
enum class KeyProblem { none, empty, forbiddenCharacter, tooLong };

// Turns a key typed as UTF-8 text into a key field: converted to CP932,
// trailing spaces removed, then checked against the length limit and the key
// character rule. A character that CP932 cannot hold as itself is a
// forbidden character: nothing is ever replaced by "?".
KeyProblem keyFieldFromUtf8(std::string_view text, KeyField& field);

}  // namespace tzo
