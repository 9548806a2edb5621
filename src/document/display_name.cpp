#include "document/display_name.h"

#include <cstdio>
#include <vector>

#include "platform/code_page.h"

namespace tzo {

namespace {

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

void appendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\'':
            out += "\\'";
            return;
        default:
            break;
    }
    char hex[5];
    std::snprintf(hex, sizeof(hex), "\\x%02x", c);
    out += hex;
}

}  // namespace

std::string displayName(const std::string& path) {
    bool plain = isValidUtf8(path);
    for (char c : path) {
        plain = plain && !isControl(static_cast<unsigned char>(c));
    }
    if (plain) {
        return path;
    }
    std::vector<std::size_t> starts = utf8CharacterStarts(path);
    starts.push_back(path.size());
    std::string out = "'";
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        const std::size_t at = starts[k];
        const std::size_t length = starts[k + 1] - at;
        const auto first = static_cast<unsigned char>(path[at]);
        // A single byte of 0x80 or above is one that is not UTF-8.
        if (length == 1 && (isControl(first) || first == '\\' || first == '\'' || first >= 0x80)) {
            appendEscaped(out, first);
        } else {
            out.append(path, at, length);
        }
    }
    out += "'";
    return out;
}

std::string fileLine(const std::string& path, const std::error_code& reason) {
    std::string line = displayName(path);
    if (reason) {
        line += ": ";
        line += reason.message();
    }
    return line;
}

}  // namespace tzo
