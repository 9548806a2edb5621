/*
 * Loads a key from a small text file into a KeyField without leaving the text behind in the read
 * buffer. readKeyFile reads the raw bytes, strips a byte-order mark and one line break, checks the
 * encoding and hands the rest to keyFieldFromUtf8, whose verdict becomes the error text. Messages
 * quote the path, never what was read.
 */
#include "cli/key_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "document/display_name.h"
#include "platform/code_page.h"
#include "platform/secure_zero.h"

namespace tzo::cli {

namespace {

// A key has at most 32 characters; anything much longer is not a key file.
constexpr std::size_t kMaxKeyFileBytes = 4096;

// The path in single quotes, with control characters escaped.
std::string quoted(const std::string& path) {
    std::string shown = displayName(path);
    // An unchanged name still needs its quotes; a changed one is used as displayName wrote it.
    return shown == path ? "'" + path + "'" : shown;
}

}  // namespace

bool readKeyFile(const std::string& path, KeyField& field, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int reason = errno;
        error = "cannot open key file " + quoted(path) + ": " + std::strerror(reason);
        return false;
    }
    // One byte beyond the limit tells a file of exactly 4096 bytes, which passes the size check,
    // from a longer one, which fills all 4097 and is refused without reading on.
    std::array<char, kMaxKeyFileBytes + 1> buffer{};
    std::size_t size = 0;
    while (size < buffer.size()) {
        ssize_t n = ::read(fd, buffer.data() + size, buffer.size() - size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int reason = errno;
            error = "cannot read key file " + quoted(path) + ": " + std::strerror(reason);
            ::close(fd);
            // Earlier reads may already have put part of the key here.
            secureZero(buffer.data(), buffer.size());
            return false;
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);

    bool ok = false;
    std::string_view text(buffer.data(), size);
    if (size > kMaxKeyFileBytes) {
        error = "key file " + quoted(path) + " is too large to hold a key";
    } else {
        // Editors on some systems start a UTF-8 file with a byte-order mark;
        // it is no part of the key.
        constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
        if (text.starts_with(kUtf8Mark)) {
            text.remove_prefix(kUtf8Mark.size());
        }
        // Only one break goes: "abc\r\n" gives "abc", while "abc\n\n" keeps a line feed and goes
        // on to the checks with it.
        if (!text.empty() && text.back() == '\n') {
            text.remove_suffix(1);
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
            }
        }
        if (!isValidUtf8(text)) {
            error = "key file " + quoted(path) + " is not UTF-8 text";
        } else {
            switch (keyFieldFromUtf8(text, field)) {
                case KeyProblem::none:
                    ok = true;
                    break;
                case KeyProblem::empty:
                    error = "key file " + quoted(path) + " holds no key";
                    break;
                case KeyProblem::tooLong:
                    error = "the key in " + quoted(path) + " is longer than 32 bytes";
                    break;
                case KeyProblem::forbiddenCharacter:
                    error = "the key in " + quoted(path) +
                            " has a character outside the allowed set (printable ASCII "
                            "without spaces, half-width katakana)";
                    break;
            }
        }
    }
    // text is a view into this buffer, so the wipe has to follow its last use.
    secureZero(buffer.data(), buffer.size());
    return ok;
}

}  // namespace tzo::cli
