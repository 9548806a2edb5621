#pragma once

#include <string>

#include "cipher/cipher_suite.h"
#include "document/line_breaks.h"
#include "document/text_file_io.h"
#include "formats/key_field.h"
#include "formats/text_encoding.h"
#include "formats/tzo_format.h"

namespace tzo {

// Everything about the text in the editor besides its characters that a
// later save depends on: where it came from and how that file framed it.
struct TextState {
    std::string path;
    TextEncoding encoding = TextEncoding::ANSI;
    LineBreakStyle lineBreaks = LineBreakStyle::crlf;
    TextFraming framing;
    TzoHeaderBlock header;
    TzoInfoBlock info;
};

// The method and key under which the document encrypts the text it holds.
// Key bytes: wipe them when done.
struct FileKeyChoice {
    CipherMethod method = CipherMethod::camellia;
    KeyField key{};
};

}  // namespace tzo
