#pragma once

#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/file_io.h"

namespace tzo {

// Readable names of the file operations, for test names and failure output.
inline std::string fileOpName(FileOp op) {
    switch (op) {
        case FileOp::open:
            return "Open";
        case FileOp::read:
            return "Read";
        case FileOp::write:
            return "Write";
        case FileOp::fsync:
            return "Fsync";
        case FileOp::close:
            return "Close";
        case FileOp::rename:
            return "Rename";
    }
    return "Other";
}

inline void PrintTo(FileOp op, std::ostream* os) {
    *os << fileOpName(op);
}

namespace test {

// Removes any fault hook when a test ends, whatever way it ends.
class FaultHookGuard {
  public:
    ~FaultHookGuard() {
        setFileFaultHook({});
        setFileWrittenHook({});
    }
};

// Flips the lowest bit of the byte at `offset` of every file written for a
// target whose path ends in `suffix`, once the write that covers it has
// arrived: the file then differs from what the writer handed over.
inline void flipByteInWrite(const std::string& suffix, std::int64_t offset) {
    setFileWrittenHook(
        [suffix, offset](int fd, const std::string& path, std::int64_t at, std::size_t count) {
            const bool ours = path.size() >= suffix.size() &&
                              path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
            if (!ours || offset < at || offset >= at + static_cast<std::int64_t>(count)) {
                return;
            }
            unsigned char byte = 0;
            if (::pread(fd, &byte, 1, offset) == 1) {
                byte ^= 0x01;
                (void)!::pwrite(fd, &byte, 1, offset);
            }
        });
}

}  // namespace test
}  // namespace tzo
