// Fuzz target: tzocrypt's argument parser. The input is split at zero bytes
// into arguments. A command line it accepts names a command (and files for
// the three file commands); one it refuses always says why.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/cli_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size && args.size() <= 64; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    std::string error;
    std::optional<tzo::cli::Options> options = tzo::cli::parseOptions(args, error);
    if (!options) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    const bool fileCommand = options->command == tzo::cli::Command::encrypt ||
                             options->command == tzo::cli::Command::decrypt ||
                             options->command == tzo::cli::Command::batch;
    if (fileCommand && options->files.empty()) {
        std::abort();
    }
    if (options->method && !tzo::isKnownMethod(*options->method)) {
        std::abort();
    }
    return 0;
}
