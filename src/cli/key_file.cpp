#include "cli/key_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "document/display_name.h"
#include "platform/code_page.h"
#include "platform/secure_zero.h"

namespace tzo::cli {

namespace {

// A key has at most 32 characters; anything much longer is not a key file.
constexpr std::size_t kMaxKeyFileBytes = 4096;

constexpr const char* kStandardInput = "-";

// The path in single quotes, with control characters escaped.
std::string quoted(const std::string& path) {
    std::string shown = displayName(path);
    return shown == path ? "'" + path + "'" : shown;
}

}  // namespace

bool keyFromText(std::string_view text, const std::string& origin, KeyField& field,
                 std::string& error) {
    if (!isValidUtf8(text)) {
        error = origin + " is not UTF-8 text";
        return false;
    }
    switch (keyFieldFromUtf8(text, field)) {
        case KeyProblem::none:
            return true;
        case KeyProblem::empty:
            error = origin + " holds no key";
            break;
        case KeyProblem::tooLong:
            error = "the key in " + origin + " is longer than 32 bytes";
            break;
        case KeyProblem::forbiddenCharacter:
            error = "the key in " + origin +
                    " has a character outside the allowed set (printable ASCII "
                    "without spaces, half-width katakana)";
            break;
    }
    return false;
}

bool readKeyFile(const std::string& path, KeyField& field, std::string& error) {
    const bool fromStdin = path == kStandardInput;
    const std::string origin = fromStdin ? "standard input" : "key file " + quoted(path);
    int fd = fromStdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int reason = errno;
        error = "cannot open " + origin + ": " + std::strerror(reason);
        return false;
    }
    std::array<char, kMaxKeyFileBytes + 1> buffer{};
    std::size_t size = 0;
    bool readFailed = false;
    while (size < buffer.size()) {
        ssize_t n = ::read(fd, buffer.data() + size, buffer.size() - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int reason = errno;
            error = "cannot read " + origin + ": " + std::strerror(reason);
            readFailed = true;
            break;
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    if (!fromStdin) {
        ::close(fd);
    }

    bool ok = false;
    std::string_view text(buffer.data(), size);
    if (readFailed) {
        // `error` says why.
    } else if (size > kMaxKeyFileBytes) {
        error = origin + " is too large to hold a key";
    } else {
        // Editors on some systems start a UTF-8 file with a byte-order mark;
        // it is no part of the key.
        constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
        if (text.starts_with(kUtf8Mark)) {
            text.remove_prefix(kUtf8Mark.size());
        }
        if (!text.empty() && text.back() == '\n') {
            text.remove_suffix(1);
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
            }
        }
        ok = keyFromText(text, origin, field, error);
    }
    secureZero(buffer.data(), buffer.size());
    return ok;
}

}  // namespace tzo::cli
