#include "document/batch_runner.h"

#include "platform/named_lock.h"
#include "platform/secure_zero.h"

namespace tzo {

namespace {

constexpr const char* kLockOpenFailed = "ミュ－テックスのOPENに失敗しました。";

}  // namespace

BatchRunner::BatchRunner(UserPrompt& prompt, BatchSettingsSource settings)
    : prompt_(prompt), settings_(std::move(settings)) {}

BatchRunner::~BatchRunner() {
    cancel_ = true;
    wait();
}

bool BatchRunner::start(std::vector<std::string> paths, BatchEvents events, BatchOptions options) {
    if (running_.exchange(true)) {
        return false;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    cancel_ = false;
    worker_ = std::thread(
        [this, paths = std::move(paths), events = std::move(events), options]() mutable {
            work(std::move(paths), std::move(events), options);
            // The engine's key schedules and key copies lay in the frames below.
            scrubStack();
        });
    return true;
}

void BatchRunner::wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

std::vector<BatchFileOutcome> BatchRunner::lastOutcomes() const {
    std::lock_guard<std::mutex> guard(outcomesMutex_);
    return lastOutcomes_;
}

BatchEnd BatchRunner::lastEnd() const {
    std::lock_guard<std::mutex> guard(outcomesMutex_);
    return lastEnd_;
}

void BatchRunner::work(std::vector<std::string> paths, BatchEvents events, BatchOptions options) {
    bool ran = false;
    BatchEnd end = BatchEnd::cancelled;
    {
        NamedLock lock(kBatchLockName);
        std::error_code error;
        bool held = lock.tryAcquire(error);
        if (!held && !error) {
            if (events.waitingForLock) {
                events.waitingForLock();
            }
            held = lock.acquire([this] { return cancel_.load(); }, error);
        }
        if (held) {
            if (events.started) {
                events.started();
            }
            BatchEngine engine(prompt_, progress_, cancel_, settings_);
            engine.setOptions(options);
            engine.runBatch(paths);
            end = engine.cancelled() ? BatchEnd::cancelled : BatchEnd::completed;
            {
                std::lock_guard<std::mutex> guard(outcomesMutex_);
                lastOutcomes_ = engine.outcomes();
            }
            ran = true;
        } else if (error) {
            end = BatchEnd::lockFailed;
            prompt_.showMessage(
                std::string(kLockOpenFailed) + "\n" + lock.path() + "\n" + error.message(),
                MessageStyle::plain);
        }
        // The lock is released here, before anyone hears of the end, so a
        // waiting instance can start at once.
    }
    {
        std::lock_guard<std::mutex> guard(outcomesMutex_);
        lastEnd_ = end;
    }
    running_ = false;
    if (events.finished) {
        events.finished(ran);
    }
}

}  // namespace tzo
