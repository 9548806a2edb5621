#pragma once

#include <string>
#include <string_view>

#include "formats/key_field.h"

namespace tzo::cli {

// Reads a key from a file, or from standard input when `path` is "-": UTF-8
// text holding the key's characters; one trailing line break is not part of
// the key. On failure returns false and explains why in `error`; the key
// never appears in the message.
bool readKeyFile(const std::string& path, KeyField& field, std::string& error);

// Checks a key typed or read as text and stores it in `field`. `origin`
// names where it came from in an error message ("the terminal input").
bool keyFromText(std::string_view text, const std::string& origin, KeyField& field,
                 std::string& error);

}  // namespace tzo::cli
