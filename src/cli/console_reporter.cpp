#include "cli/console_reporter.h"

#include <cstdio>

#include "document/progress_estimate.h"

namespace tzo::cli {

namespace {

// Messages may span lines; on the console each becomes one line.
std::string oneLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') {
            out += ": ";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string formatSpeed(double bytes, double seconds) {
    char buffer[32];
    double rate = seconds > 0 ? bytes / seconds / 1e6 : 0.0;
    std::snprintf(buffer, sizeof(buffer), "%.1f MB/s", rate);
    return buffer;
}

ConsoleReporter::ConsoleReporter(std::ostream& err, bool showProgress)
    : err_(err), showProgress_(showProgress) {}

void ConsoleReporter::clearLine() {
    if (lineShown_) {
        err_ << "\r\033[K";
        lineShown_ = false;
    }
}

MessageAnswer ConsoleReporter::showMessage(const std::string& text, MessageStyle style,
                                           const std::string& /*caption*/) {
    std::lock_guard<std::mutex> guard(mutex_);
    clearLine();
    err_ << "tzocrypt: " << oneLine(text) << '\n' << std::flush;
    // Nobody can answer on a batch console: a question keeps things as they are.
    return style == MessageStyle::question ? MessageAnswer::cancel : MessageAnswer::ok;
}

void ConsoleReporter::note(const std::string& text) {
    std::lock_guard<std::mutex> guard(mutex_);
    clearLine();
    err_ << "tzocrypt: " << text << '\n' << std::flush;
}

void ConsoleReporter::waitingForLock() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!showProgress_) {
        return;
    }
    clearLine();
    err_ << "tzocrypt: another batch is running; waiting for it to end (Ctrl-C stops)\n"
         << std::flush;
}

void ConsoleReporter::start() {
    std::lock_guard<std::mutex> guard(mutex_);
    started_ = true;
    startTime_ = std::chrono::steady_clock::now();
}

void ConsoleReporter::refresh(const BatchProgress& progress) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!showProgress_ || !started_ || !progress.progressStarted.load()) {
        return;
    }
    const auto elapsed = std::chrono::steady_clock::now() - startTime_;
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    ProgressEstimate e = estimateProgress(elapsedMs, progress);
    err_ << "\r\033[K" << e.totalText << "  " << e.currentText << "  "
         << formatSpeed(static_cast<double>(progress.totalDone.load()),
                        static_cast<double>(elapsedMs) / 1000.0)
         << "  " << e.remainingText << std::flush;
    lineShown_ = true;
}

void ConsoleReporter::finish() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (lineShown_) {
        err_ << '\n' << std::flush;
        lineShown_ = false;
    }
}

}  // namespace tzo::cli
