#pragma once

#include <cstdint>
#include <functional>
#include <system_error>

namespace tzo {

// What processing one chunk gave.
struct ChunkOutcome {
    std::int64_t inputBytes = 0;   // bytes read for the chunk
    std::int64_t outputBytes = 0;  // bytes the chunk put into the output
    bool last = false;             // the input ended within this chunk
    bool failed = false;
    int failure = 0;  // the caller's own code for what failed
    std::error_code error;
};

// Runs independent, numbered chunks on worker threads and hands their
// outcomes back on the calling thread strictly in order, so that progress,
// cancel checks and error handling see the same sequence as a plain loop.
// Workers run at most a few chunks ahead of the last one reported; when
// `completed` returns false no further chunk is started, and run() returns
// once every worker has finished the chunk it was on. Chunks past the last
// one reported may have been processed: callers drop their output.
class ChunkPipeline final {
  public:
    // Runs on a worker: process chunk `index` using `buffer` (chunkSize bytes,
    // the worker's own).
    using Process = std::function<ChunkOutcome(std::int64_t index, std::uint8_t* buffer)>;
    // Runs on the calling thread, in chunk order; false stops the run.
    using Completed = std::function<bool(std::int64_t index, const ChunkOutcome& outcome)>;

    // Processes chunks 0 … count - 1 until `completed` says stop.
    static void run(std::int64_t count, std::size_t chunkSize, const Process& process,
                    const Completed& completed);

    // Worker threads a run may use: one per processor, at most four.
    static int workers();
    // Test switch: a fixed number of workers (1 = everything on the calling
    // thread), or 0 for the automatic choice.
    static void setWorkers(int count);
};

}  // namespace tzo
