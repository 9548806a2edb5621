#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "cli/tzocrypt_app.h"
#include "platform/process_guard.h"

namespace {

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
    interrupted.store(true);
}

}  // namespace

int main(int argc, char** argv) {
    // Keys pass through this process: keep its memory out of core files.
    tzo::disableCoreDumps();
    // Ctrl-C asks the batch to stop after its current chunk instead of
    // killing the process in the middle of a write. The handler then gives
    // way to the default, so a second Ctrl-C ends the process at once,
    // whatever it is waiting for.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    tzo::cli::CliEnvironment environment;
    environment.showProgress = ::isatty(STDERR_FILENO) != 0;
    environment.outputIsTerminal = ::isatty(STDOUT_FILENO) != 0;
    environment.interrupted = &interrupted;
    std::vector<std::string> args(argv + 1, argv + argc);
    return tzo::cli::runTzocrypt(args, std::cout, std::cerr, environment);
}
