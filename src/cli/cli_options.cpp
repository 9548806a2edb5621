#include "cli/cli_options.h"

namespace tzo::cli {

std::optional<CipherMethod> methodFromName(const std::string& name) {
    if (name == "camellia")
        return CipherMethod::camellia;
    if (name == "aes")
        return CipherMethod::aes;
    if (name == "tzo")
        return CipherMethod::tzo;
    return std::nullopt;
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    if (args.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    std::size_t i = 0;
    const std::string& command = args[i++];
    if (command == "--help" || command == "-h" || command == "help") {
        options.command = Command::help;
        return options;
    }
    if (command == "--version") {
        options.command = Command::version;
        return options;
    }
    if (command == "encrypt") {
        options.command = Command::encrypt;
    } else if (command == "decrypt") {
        options.command = Command::decrypt;
    } else if (command == "batch") {
        options.command = Command::batch;
    } else {
        error = "unknown command '" + command + "'";
        return std::nullopt;
    }

    bool onlyFiles = false;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.command = Command::help;
            return options;
        }
        if (arg == "--ask-key") {
            options.askKey = true;
            continue;
        }
        if (arg == "--force") {
            options.force = true;
            continue;
        }
        if (arg == "--quiet" || arg == "-q") {
            options.verbosity = Verbosity::quiet;
            continue;
        }
        if (arg == "--verbose" || arg == "-v") {
            options.verbosity = Verbosity::verbose;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (std::size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name != "--method" && name != "--key-file") {
            error = "unknown option '" + name + "'";
            return std::nullopt;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                error = "option '" + name + "' needs a value";
                return std::nullopt;
            }
            value = args[++i];
        }
        if (name == "--method") {
            if (options.command == Command::decrypt) {
                error = "--method does not apply to decrypt: a file decrypts with its own method";
                return std::nullopt;
            }
            options.method = methodFromName(*value);
            if (!options.method) {
                error = "unknown method '" + *value + "' (camellia, aes or tzo)";
                return std::nullopt;
            }
        } else {
            options.keyFile = *value;
        }
    }
    if (options.askKey && options.keyFile) {
        error = "--ask-key and --key-file cannot be used together";
        return std::nullopt;
    }
    if (options.files.empty()) {
        error = "no files given";
        return std::nullopt;
    }
    return options;
}

}  // namespace tzo::cli
