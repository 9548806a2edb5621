// Fuzz target: the key-file reader on arbitrary file content. A key it
// accepts is 1 to 32 bytes of printable ASCII without spaces or half-width
// katakana (in CP932), zero-padded; a refusal always says why.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/key_file.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool allowedKeyByte(std::uint8_t b) {
    return (b >= 0x21 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!tzo::fuzz::writeScratch(data, size)) {
        return 0;
    }
    tzo::KeyField field{};
    std::string error;
    const bool ok = tzo::cli::readKeyFile(tzo::fuzz::scratchPath(), field, error);
    if (!ok) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    std::size_t length = 0;
    while (length < field.size() && field[length] != 0) {
        if (!allowedKeyByte(field[length])) {
            std::abort();
        }
        ++length;
    }
    for (std::size_t i = length; i < field.size(); ++i) {
        if (field[i] != 0) {
            std::abort();
        }
    }
    if (length == 0 || !error.empty()) {
        std::abort();
    }
    return 0;
}
