#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/batch_engine.h"
#include "document/batch_progress.h"
#include "document/user_prompt.h"

namespace tzo {

// Name of the lock that keeps the batches of all running instances (editor
// and command-line tool) apart.
constexpr const char* kBatchLockName = "TZOEDITOR_MUTEX0";

// How a batch announces its course. Every call comes from the worker thread,
// in this order; a user interface forwards them to its own thread.
struct BatchEvents {
    // Another batch (of this or another instance) holds the lock; the worker
    // now waits for it. Not called when the lock is free at once.
    std::function<void()> waitingForLock;
    // The worker holds the lock and starts processing: show the progress.
    std::function<void()> started;
    // The batch has ended and the lock is free again: close the progress.
    // `ran` is false when the batch never started (lock failure or cancel
    // while waiting for another instance).
    std::function<void(bool ran)> finished;
};

// How the last batch of a runner ended.
enum class BatchEnd {
    completed,   // every file had its turn (each may still have failed)
    cancelled,   // stopped by a cancel: while waiting, between or inside files
    lockFailed,  // the shared lock could not be opened; nothing ran
};

// Runs batches on a worker thread under the shared lock. One batch at a time
// per runner; a batch of another instance makes this one wait.
class BatchRunner final {
  public:
    BatchRunner(UserPrompt& prompt, BatchSettingsSource settings);
    ~BatchRunner();
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // Starts a batch over `paths` (already checked: at most kMaxBatchFiles).
    // False when a batch of this runner is still running.
    bool start(std::vector<std::string> paths, BatchEvents events, BatchOptions options = {});
    void requestCancel() { cancel_ = true; }
    bool running() const { return running_.load(); }
    // Waits for the worker of the last batch to end.
    void wait();

    const BatchProgress& progress() const { return progress_; }
    // Per-file results of the last batch; read after it has finished.
    std::vector<BatchFileOutcome> lastOutcomes() const;
    // How the last batch ended; read after it has finished.
    BatchEnd lastEnd() const;

  private:
    void work(std::vector<std::string> paths, BatchEvents events, BatchOptions options);

    UserPrompt& prompt_;
    BatchSettingsSource settings_;
    BatchProgress progress_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
    std::thread worker_;
    mutable std::mutex outcomesMutex_;
    std::vector<BatchFileOutcome> lastOutcomes_;
    BatchEnd lastEnd_ = BatchEnd::completed;
};

}  // namespace tzo
