#pragma once

#include <cstdint>
#include <system_error>

#include "cipher/cipher_suite.h"
#include "formats/tzo_format.h"

namespace tzo {

// What reading a freshly written .tzo file back found.
enum class ReadBackOutcome {
    matches,    // header, info block and every content byte are as intended
    differs,    // the file holds other bytes than the writer was given
    readFailed  // the file could not be read back; `error` says why
};

struct ReadBackResult {
    ReadBackOutcome outcome = ReadBackOutcome::matches;
    std::error_code error;
    std::int64_t firstDifference = -1;  // file offset, when it differs
};

// Reads the .tzo file open on `fd` (before it takes its final name), decrypts
// it with `suite` (keyed for the file's method) and compares it with what it
// was meant to hold: the header and info block given, then `length` bytes of
// `plaintext` and zero padding to the block, and nothing after that.
// Reads through the page cache: it catches a fault between the cipher and
// the file (a kernel that does not invert, a flipped byte on the way), not a
// disk that later loses what it acknowledged.
ReadBackResult readBackMatches(int fd, const TzoHeaderBlock& header, const TzoInfoBlock& info,
                               const std::uint8_t* plaintext, std::int64_t length,
                               const CCipherSuite& suite);

}  // namespace tzo
