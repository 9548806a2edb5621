/*
 * Runs BatchRunner on small files in a temporary folder and checks what it reports and writes. The
 * runner's worker reports to an EventLog, where a test waits for a number of events, then calls
 * wait() before it looks at the results. A second NamedLock on kBatchLockName plays the competing
 * batch, so waiting and cancelling can be staged within one process. The last test forks a child
 * instead, because it needs a holder that dies.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "document/batch_runner.h"
#include "platform/named_lock.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using namespace std::chrono_literals;
using test::ScriptedPrompt;
using test::TempDir;

// Records the events of one batch and lets the test wait for them.
class EventLog {
  public:
    BatchEvents events() {
        BatchEvents events;
        events.waitingForLock = [this] { note("waiting"); };
        events.started = [this] { note("started"); };
        events.finished = [this](bool ran) { note(ran ? "finished" : "finished without running"); };
        return events;
    }
    // Counts from the log's creation, not from the last call: after waitFor(1), waitFor(2) waits
    // for just one more event. False when the limit passes first.
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return log_.size() >= count; });
    }
    std::vector<std::string> log() {
        std::lock_guard<std::mutex> guard(mutex_);
        return log_;
    }

  private:
    void note(const std::string& what) {
        std::lock_guard<std::mutex> guard(mutex_);
        log_.push_back(what);
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> log_;
};

BatchFileSettings someSettings() {
    BatchFileSettings s;
    s.fileKey[0] = 'k';
    return s;
}

class BatchRunnerTest : public ::testing::Test {
  protected:
    // Another batch holds the lock, as a batch of another instance would.
    void holdLockElsewhere() {
        std::error_code ec;
        ASSERT_TRUE(other_.tryAcquire(ec));
    }
    void start(const std::string& name) {
        test::writeBytes(dir_.file(name), {1, 2, 3});
        ASSERT_TRUE(runner_.start({dir_.file(name)}, events_.events()));
    }

    // Members are destroyed from the bottom up, so the runner goes before the log, the prompt and
    // the folder that its batch uses.
    TempDir dir_;
    ScriptedPrompt prompt_;
    EventLog events_;  // outlives the runner, whose worker reports to it
    BatchRunner runner_{prompt_, someSettings};
    NamedLock other_{kBatchLockName};
};

TEST_F(BatchRunnerTest, AnnouncesStartAfterTakingTheLockAndEndAfterReleasingIt) {
    start("f.txt");
    ASSERT_TRUE(events_.waitFor(2));
    runner_.wait();
    EXPECT_EQ(events_.log(), (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(test::readBytes(dir_.file("f.tzo")).size(), 48u);
    EXPECT_EQ(runner_.lastEnd(), BatchEnd::completed);
    // Free again: another holder gets it at once.
    std::error_code ec;
    EXPECT_TRUE(other_.tryAcquire(ec));
}

TEST_F(BatchRunnerTest, WaitsWhileAnotherBatchHoldsTheLock) {
    holdLockElsewhere();
    start("w.txt");
    ASSERT_TRUE(events_.waitFor(1));
    // Here the timeout is the expected result: "waiting" is already counted, so a second event
    // within 200 ms would mean that the batch went on without the lock.
    EXPECT_FALSE(events_.waitFor(2, 200ms)) << "started while the lock was taken";
    EXPECT_EQ(events_.log(), std::vector<std::string>{"waiting"});
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"w.txt"});
    other_.release();
    ASSERT_TRUE(events_.waitFor(3));
    runner_.wait();
    EXPECT_EQ(events_.log(), (std::vector<std::string>{"waiting", "started", "finished"}));
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"w.txt", "w.tzo"}));
}

TEST_F(BatchRunnerTest, CancelWhileWaitingProcessesNothing) {
    holdLockElsewhere();
    start("c.txt");
    // The cancel may reach the worker before or after "waiting"; the expected log is the same. The
    // other holder keeps the lock throughout, so a release can't be what ends this batch.
    runner_.requestCancel();
    ASSERT_TRUE(events_.waitFor(2));
    runner_.wait();
    EXPECT_EQ(events_.log(), (std::vector<std::string>{"waiting", "finished without running"}));
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"c.txt"});
    EXPECT_EQ(runner_.lastEnd(), BatchEnd::cancelled);
}

// Without a usable lock folder the batch does not run, and the message
// names the lock's path and the reason instead of a bare failure.
TEST(BatchRunnerLockFolder, UnusableFolderIsReportedWithPathAndReason) {
    TempDir dir;
    const std::string missing = dir.file("no-runtime");
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
    ScriptedPrompt prompt;
    EventLog events;
    {
        // The inner block destroys the runner before the variable is restored, so its whole life
        // passes with the missing folder set.
        BatchRunner runner(prompt, someSettings);
        test::writeBytes(dir.file("f.txt"), {1});
        ASSERT_TRUE(runner.start({dir.file("f.txt")}, events.events()));
        ASSERT_TRUE(events.waitFor(1));
        runner.wait();
    }
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_EQ(events.log(), std::vector<std::string>{"finished without running"});
    ASSERT_EQ(prompt.texts().size(), 1u);
    const std::string text = prompt.texts()[0];
    EXPECT_NE(text.find(missing + "/TZOEDITOR_MUTEX0"), std::string::npos) << text;
    EXPECT_NE(text.find(std::make_error_code(std::errc::no_such_file_or_directory).message()),
              std::string::npos)
        << text;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.txt"});
}

TEST(NamedLockAcrossProcesses, KilledHolderReleasesTheLockAtOnce) {
    // The child writes one byte here after its attempt on the lock. Without it the parent could
    // try first, get the lock itself and fail the check below.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedLock held(kBatchLockName);
        std::error_code ec;
        char ok = held.tryAcquire(ec) ? '1' : '0';
        (void)::write(ready[1], &ok, 1);
        // The child must not leave this loop: returning would run held's destructor and carry on
        // with the test program in a second process.
        for (;;) {
            ::pause();
        }
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');

    NamedLock mine(kBatchLockName);
    std::error_code ec;
    EXPECT_FALSE(mine.tryAcquire(ec));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for and never called release(), so success here shows that the
    // lock goes with its process.
    EXPECT_TRUE(mine.acquire({}, ec));
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace tzo
