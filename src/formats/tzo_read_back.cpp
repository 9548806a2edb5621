#include "formats/tzo_read_back.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/secure_zero.h"

namespace tzo {

namespace {

using tzo_format::kBlockSize;
using tzo_format::kChunkSize;
using tzo_format::kHeaderBytes;

std::error_code readExactly(int fd, std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, buffer + done, count - done,
                            static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return {errno, std::system_category()};
        }
        if (n == 0) {
            return std::make_error_code(std::errc::io_error);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

ReadBackResult differsAt(std::int64_t offset) {
    ReadBackResult result;
    result.outcome = ReadBackOutcome::differs;
    result.firstDifference = offset;
    return result;
}

ReadBackResult failed(std::error_code error) {
    ReadBackResult result;
    result.outcome = ReadBackOutcome::readFailed;
    result.error = error;
    return result;
}

// The first differing byte of two equal-length spans, or -1.
std::int64_t firstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    if (std::memcmp(a, b, count) == 0) {
        return -1;
    }
    return std::mismatch(a, a + count, b).first - a;
}

}  // namespace

ReadBackResult readBackMatches(int fd, const TzoHeaderBlock& header, const TzoInfoBlock& info,
                               const std::uint8_t* plaintext, std::int64_t length,
                               const CCipherSuite& suite) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return failed({errno, std::system_category()});
    }
    if (st.st_size != tzoFileSize(length)) {
        return differsAt(std::min<std::int64_t>(st.st_size, tzoFileSize(length)));
    }
    std::uint8_t head[kHeaderBytes];
    if (std::error_code ec = readExactly(fd, 0, head, sizeof(head))) {
        return failed(ec);
    }
    suite.decryptBlock(head + kBlockSize, head + kBlockSize);
    if (std::int64_t at = firstDifference(head, header.bytes.data(), kBlockSize); at >= 0) {
        return differsAt(at);
    }
    if (std::int64_t at = firstDifference(head + kBlockSize, info.bytes.data(), kBlockSize);
        at >= 0) {
        return differsAt(kBlockSize + at);
    }

    std::vector<std::uint8_t> buffer(kChunkSize);
    ReadBackResult result;
    const std::int64_t padded = roundUpToBlock(length);
    for (std::int64_t offset = 0; offset < padded && result.outcome == ReadBackOutcome::matches;
         offset += static_cast<std::int64_t>(kChunkSize)) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kChunkSize), padded - offset));
        if (std::error_code ec = readExactly(fd, kHeaderBytes + offset, buffer.data(), count)) {
            result = failed(ec);
            break;
        }
        suite.decryptBlocks(buffer.data(), buffer.data(), count / kBlockSize);
        const auto text = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), length - offset));
        std::int64_t at = firstDifference(buffer.data(), plaintext + offset, text);
        if (at < 0) {
            const auto* pad = std::find_if(buffer.data() + text, buffer.data() + count,
                                           [](std::uint8_t b) { return b != 0; });
            if (pad != buffer.data() + count) {
                at = pad - buffer.data();
            }
        }
        if (at >= 0) {
            result = differsAt(kHeaderBytes + offset + at);
        }
    }
    secureZero(buffer.data(), buffer.size());
    secureZero(head, sizeof(head));
    return result;
}

}  // namespace tzo
