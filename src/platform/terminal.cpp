#include "platform/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/secure_zero.h"

namespace tzo {

namespace {

// Longer than any key; a longer line is cut to this length and refused later.
constexpr std::size_t kMaxLine = 1024;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads up to the line break; a signal ends the reading with EINTR.
std::error_code readLine(int fd, std::string& line) {
    std::array<char, kMaxLine> buffer{};
    std::size_t size = 0;
    std::error_code error;
    for (;;) {
        char c = 0;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0) {
            error = lastError();
            break;
        }
        if (n == 0 || c == '\n') {
            break;
        }
        if (size < buffer.size()) {
            buffer[size++] = c;
        }
    }
    if (!error) {
        if (size > 0 && buffer[size - 1] == '\r') {
            --size;
        }
        line.assign(buffer.data(), size);
    }
    secureZero(buffer.data(), buffer.size());
    return error;
}

}  // namespace

std::error_code readHiddenLine(const std::string& prompt, std::string& line) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::error_code(ENXIO, std::generic_category());
    }
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        std::error_code error = lastError();
        ::close(fd);
        return error;
    }
    termios hidden = saved;
    // No echo of the characters, but the line break still shows, so what
    // follows starts on a line of its own.
    hidden.c_lflag &= static_cast<tcflag_t>(~ECHO);
    hidden.c_lflag |= ECHONL | ICANON;
    std::error_code error;
    if (::tcsetattr(fd, TCSAFLUSH, &hidden) != 0) {
        error = lastError();
    } else {
        if (!writeAll(fd, prompt)) {
            error = lastError();
        } else {
            error = readLine(fd, line);
        }
        if (error == std::errc::interrupted) {
            writeAll(fd, "\n");
        }
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    }
    ::close(fd);
    return error;
}

}  // namespace tzo
