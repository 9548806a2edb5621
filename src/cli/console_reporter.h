#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

#include "document/batch_progress.h"
#include "document/user_prompt.h"

namespace tzo::cli {

// Writes the messages of a batch to a stream, one line each, and on a
// terminal keeps a progress line below them: total and current file
// percentages, speed and remaining time, as the progress dialog computes
// them.
class ConsoleReporter final : public UserPrompt {
  public:
    ConsoleReporter(std::ostream& err, bool showProgress);

    MessageAnswer showMessage(const std::string& text, MessageStyle style,
                              const std::string& caption) override;

    // Says on a terminal that the batch waits for another one to end.
    void waitingForLock();
    // Starts the clock; called when the batch holds the lock and begins.
    void start();
    // Redraws the progress line from the counters.
    void refresh(const BatchProgress& progress);
    // Ends the progress line so that what follows starts on a line of its own.
    void finish();
    void note(const std::string& text);

  private:
    void clearLine();

    std::ostream& err_;
    const bool showProgress_;
    std::mutex mutex_;
    bool lineShown_ = false;
    bool started_ = false;
    std::chrono::steady_clock::time_point startTime_;
};

// "12.3 MB/s" style speed of `bytes` over `seconds`.
std::string formatSpeed(double bytes, double seconds);

}  // namespace tzo::cli
