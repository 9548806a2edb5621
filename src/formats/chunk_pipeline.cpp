/*
 * Runs a caller's function over numbered chunks, on several threads when that pays, and reports
 * the outcomes in index order on the calling thread. Workers claim indexes from a shared counter,
 * process them into their own buffers and leave the outcomes in a map, from which the caller takes
 * them one by one. One mutex and one condition variable guard that state. Processing must
 * therefore tolerate concurrent calls in any order, while completion sees strictly rising indexes.
 */
#include "formats/chunk_pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/secure_zero.h"
#include "platform/usable_cores.h"

namespace tzo {

namespace {

// Zero means no override: the count then follows the usable cores.
std::atomic<int> workerOverride{0};

// Chunk buffers hold plaintext at times; they are wiped before release.
struct Buffer {
    explicit Buffer(std::size_t bytes) : data(new std::uint8_t[bytes]), size(bytes) {}
    ~Buffer() { secureZero(data.get(), size); }
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size;
};

void runInline(std::int64_t count, std::size_t chunkSize, const ChunkPipeline::Process& process,
               const ChunkPipeline::Completed& completed) {
    Buffer buffer(chunkSize);
    for (std::int64_t index = 0; index < count; ++index) {
        if (!completed(index, process(index, buffer.data.get()))) {
            return;
        }
    }
}

class ParallelRun {
  public:
    ParallelRun(std::int64_t count, int workers, const ChunkPipeline::Process& process)
        : count_(count), window_(2 * workers), process_(process) {}

    void work(std::uint8_t* buffer) {
        for (;;) {
            std::int64_t index = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The window keeps workers from running far ahead of a slow chunk: with 4 workers
                // it is 8, so chunk 8 is not claimed until the caller has taken chunk 0.
                changed_.wait(
                    lock, [&] { return stop_ || next_ >= count_ || next_ < reported_ + window_; });
                if (stop_ || next_ >= count_) {
                    break;
                }
                index = next_++;
            }
            // Runs without the lock, otherwise the chunks would be processed one at a time.
            ChunkOutcome outcome = process_(index, buffer);
            std::lock_guard<std::mutex> guard(mutex_);
            done_.emplace(index, outcome);
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> guard(mutex_);
        ++finishedWorkers_;
        changed_.notify_all();
    }

    // Waits for chunk `index`; false when no worker will deliver it.
    bool take(std::int64_t index, int workers, ChunkOutcome& outcome) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return done_.count(index) != 0 || finishedWorkers_ == workers; });
        // Looked up again because all workers having finished is no failure by itself: the last
        // outcomes may still lie in the map.
        auto found = done_.find(index);
        if (found == done_.end()) {
            return false;
        }
        outcome = found->second;
        done_.erase(found);
        // Moves the window on by one, which may free a worker waiting to claim.
        reported_ = index + 1;
        changed_.notify_all();
        return true;
    }

    // Ends claiming only; a chunk already being processed is still finished.
    void stop() {
        std::lock_guard<std::mutex> guard(mutex_);
        stop_ = true;
        changed_.notify_all();
    }

  private:
    const std::int64_t count_;
    const std::int64_t window_;
    const ChunkPipeline::Process& process_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::int64_t, ChunkOutcome> done_;
    std::int64_t next_ = 0;
    std::int64_t reported_ = 0;
    int finishedWorkers_ = 0;
    bool stop_ = false;
};

}  // namespace

int ChunkPipeline::workers() {
    if (int forced = workerOverride.load(); forced > 0) {
        return forced;
    }
    // One worker per core. The reads and writes of page-cached files keep a
    // worker's core busy rather than idle (a writer that finds the file's
    // lock taken spins on it), so a worker more than there are cores only
    // took turns with the others: whole encryptions and decryptions ran
    // about a tenth slower with it.
    return static_cast<int>(std::clamp(usableCores(), 1u, 4u));
}

// Zero or a negative count restores the automatic choice.
void ChunkPipeline::setWorkers(int count) {
    workerOverride.store(std::max(count, 0));
}

void ChunkPipeline::run(std::int64_t count, std::size_t chunkSize, const Process& process,
                        const Completed& completed) {
    // No more threads than chunks: 3 chunks with 4 workers start 3. A count of 0 or 1 runs inline.
    const int workers = static_cast<int>(std::min<std::int64_t>(ChunkPipeline::workers(), count));
    if (workers <= 1) {
        runInline(count, chunkSize, process, completed);
        return;
    }
    ParallelRun run(count, workers, process);
    std::vector<std::unique_ptr<Buffer>> buffers;
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        // Each buffer is allocated separately, so the pointer its thread holds stays valid while
        // the vector grows.
        buffers.push_back(std::make_unique<Buffer>(chunkSize));
        threads.emplace_back([&run, buffer = buffers.back()->data.get()] {
            run.work(buffer);
            scrubStack();
        });
    }
    ChunkOutcome outcome;
    for (std::int64_t index = 0; index < count; ++index) {
        // When completion answers false, later chunks may already have been processed; their
        // outcomes are dropped.
        if (!run.take(index, workers, outcome) || !completed(index, outcome)) {
            break;
        }
    }
    // Must precede the joins, as workers held back by the window would otherwise never wake.
    run.stop();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace tzo
