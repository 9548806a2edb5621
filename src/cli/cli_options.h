#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cipher/cipher_suite.h"

namespace tzo::cli {

enum class Command { help, version, encrypt, decrypt, batch };

// How much tzocrypt says besides its errors.
enum class Verbosity {
    normal,   // per-file lines and progress when standard output is a terminal
    quiet,    // no per-file lines
    verbose,  // per-file lines also when standard output is not a terminal
};

struct Options {
    Command command = Command::help;
    std::optional<CipherMethod> method;  // --method
    std::optional<std::string> keyFile;  // --key-file ("-": standard input)
    bool askKey = false;                 // --ask-key
    bool force = false;                  // --force: existing outputs are replaced
    Verbosity verbosity = Verbosity::normal;
    std::vector<std::string> files;
};

// Parses the arguments after the program name. On a usage error returns
// nothing and puts the reason into `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

std::optional<CipherMethod> methodFromName(const std::string& name);

}  // namespace tzo::cli
