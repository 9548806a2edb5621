#pragma once

#include "cipher/cipher_suite.h"
#include "formats/key_field.h"
#include "platform/secure_zero.h"

namespace tzo {

// The method and key that a text is encrypted with when it is saved.
struct FileCipher {
    CipherMethod method = CipherMethod::camellia;
    KeyField key{};
    // The key was typed for the file the text came from; otherwise it is
    // the file key of the settings.
    bool typedForFile = false;

    FileCipher() = default;
    FileCipher(const FileCipher&) = default;
    FileCipher& operator=(const FileCipher&) = default;
    ~FileCipher() { secureZero(key.data(), key.size()); }
};

// Which key a save uses.
enum class SaveKey {
    text,      // the text's own: its file's key when one was typed for it
    settings,  // the settings' file key; the text then belongs to it
};

}  // namespace tzo
