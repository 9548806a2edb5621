#pragma once

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tzo::cli {

// Exit statuses of tzocrypt.
enum ExitStatus : int {
    kExitOk = 0,        // every file succeeded
    kExitFailed = 1,    // at least one file failed, or the run was interrupted
    kExitUsage = 2,     // the command line was not understood
    kExitSelfTest = 3,  // the start-up check of the cipher kernels failed; nothing was touched
};

// What tzocrypt takes from the process around it.
struct CliEnvironment {
    // Where the editor's settings file is; empty: the editor's own rule.
    std::string settingsPath;
    // Show a progress line on the error stream (it is a terminal).
    bool showProgress = false;
    // Standard output is a terminal: per-file lines are shown unless --quiet.
    // Otherwise only --verbose shows them, and no progress line is drawn.
    bool outputIsTerminal = true;
    // Reads a line typed on the terminal without echo (--ask-key); false
    // with a reason when there is no terminal. Empty: the process's terminal.
    std::function<bool(const std::string& prompt, std::string& line, std::string& error)>
        readHiddenLine;
    // Set from outside (Ctrl-C) to stop the batch after its current chunk.
    const std::atomic<bool>* interrupted = nullptr;
};

// Runs tzocrypt with the arguments after the program name. Results go to
// `out`, messages to `err`.
int runTzocrypt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const CliEnvironment& environment = {});

std::string usageText();

}  // namespace tzo::cli
