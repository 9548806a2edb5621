/*
 * Compares a written .tzo file with the data it was made from, cheapest check first: the file
 * size, then the two leading blocks, then the content, decrypted chunk by chunk. The content may
 * be split among threads that share the descriptor, the plaintext and the suite, while each has
 * its own buffer and result slot. The checks run in file order, so the offset reported is that of
 * the first difference found.
 */
#include "formats/tzo_read_back.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/secure_zero.h"
#include "platform/side_by_side.h"

namespace tzo {

namespace {

using tzo_format::kBlockSize;
using tzo_format::kChunkSize;
using tzo_format::kHeaderBytes;

// From this many chunks on, the content is read back on all cores.
constexpr std::int64_t kChunksSideBySide = 4;

// pread takes its own offset and leaves the file position alone, so several threads can read
// through one descriptor. A short read is continued where it stopped. End of file sets no errno,
// so it is reported as an I/O error.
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
    // The spans are known to differ here, so mismatch stops before the end.
    return std::mismatch(a, a + count, b).first - a;
}

// Reads back the content from `from` to `to` (offsets in the padded
// content, a chunk's start and a chunk's end or the content's), decrypts it
// and compares it with the plaintext and the zeros padding it.
ReadBackResult compareContent(int fd, const std::uint8_t* plaintext, std::int64_t length,
                              std::int64_t from, std::int64_t to, const CCipherSuite& suite) {
    std::vector<std::uint8_t> buffer(kChunkSize);
    ReadBackResult result;
    // Stops at the first chunk that fails, which makes the offset the lowest in this run.
    for (std::int64_t offset = from; offset < to && result.outcome == ReadBackOutcome::matches;
         offset += static_cast<std::int64_t>(kChunkSize)) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kChunkSize), to - offset));
        if (std::error_code ec = readExactly(fd, kHeaderBytes + offset, buffer.data(), count)) {
            result = failed(ec);
            break;
        }
        suite.decryptBlocks(buffer.data(), buffer.data(), count / kBlockSize);
        // Only the content's last chunk can hold padding: with a length of 20, count is 32 and
        // text 20, so the last 12 bytes must be zero. Padding is looked at only when the text
        // before it matches.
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
            // This is the place of the first wrong decrypted byte; the byte changed in the file
            // may be another one of the same 16-byte block.
            result = differsAt(kHeaderBytes + offset + at);
        }
    }
    // The buffer held decrypted text. The loop leaves by break, not return, so that a failed read
    // also passes here.
    secureZero(buffer.data(), buffer.size());
    return result;
}

}  // namespace

ReadBackResult readBackMatches(int fd, const TzoHeaderBlock& header, const TzoInfoBlock& info,
                               const std::uint8_t* plaintext, std::int64_t length,
                               const CCipherSuite& suite) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return failed({errno, std::system_category()});
    }
    // An exact size rules out trailing bytes. For 20 bytes of content 64 are expected: a file of
    // 70 differs at 64, one of 50 at 50.
    if (st.st_size != tzoFileSize(length)) {
        return differsAt(std::min<std::int64_t>(st.st_size, tzoFileSize(length)));
    }
    std::uint8_t head[kHeaderBytes];
    if (std::error_code ec = readExactly(fd, 0, head, sizeof(head))) {
        return failed(ec);
    }
    // Only the second block is decrypted, as the header block is stored plain.
    suite.decryptBlock(head + kBlockSize, head + kBlockSize);
    std::int64_t at = firstDifference(head, header.bytes.data(), kBlockSize);
    if (at < 0) {
        at = firstDifference(head + kBlockSize, info.bytes.data(), kBlockSize);
        at = at < 0 ? at : kBlockSize + at;
    }
    secureZero(head, sizeof(head));
    if (at >= 0) {
        return differsAt(at);
    }

    // A long content is read back on all cores, each taking a run of whole
    // chunks; the first run that does not match holds the first difference.
    const std::int64_t padded = roundUpToBlock(length);
    const auto chunk = static_cast<std::int64_t>(kChunkSize);
    // Empty content gives 0 chunks and one part whose range is empty, which counts as a match.
    const std::int64_t chunks = (padded + chunk - 1) / chunk;
    const std::size_t parts = chunks >= kChunksSideBySide
                                  ? std::min(sideBySideCores(), static_cast<std::size_t>(chunks))
                                  : 1;
    std::vector<ReadBackResult> results(parts);
    runSideBySide(parts, [&](std::size_t k) {
        const auto n = static_cast<std::int64_t>(parts);
        // Multiplying before dividing spreads the remainder: 10 chunks in 4 parts start at chunks
        // 0, 2, 5 and 7. Each part ends where the next begins, so no chunk is left out or read
        // twice.
        const std::int64_t from = chunks * static_cast<std::int64_t>(k) / n * chunk;
        const std::int64_t to =
            std::min(padded, chunks * static_cast<std::int64_t>(k + 1) / n * chunk);
        results[k] = compareContent(fd, plaintext, length, from, to, suite);
    });
    // Taken in file order, so a failed read in an earlier run is returned ahead of a difference in
    // a later one.
    for (const ReadBackResult& result : results) {
        if (result.outcome != ReadBackOutcome::matches) {
            return result;
        }
    }
    return {};
}

}  // namespace tzo
