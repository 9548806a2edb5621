#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/recovery_snapshot.h"

namespace tzo {

// Writes and removes recovery snapshots on a thread of its own, so that the
// editor never waits for a disk. Only the newest request counts: one that
// has not started when the next arrives is dropped (a write replaced by a
// removal, an older text by a newer one). Requests run in the order given.
class RecoveryWriter final {
  public:
    // Told on the writer's thread how each write ended.
    using WriteDone = std::function<void(const TzoResult& result)>;

    explicit RecoveryWriter(WriteDone whenWritten = {});
    // Finishes the request in hand and the one waiting, then ends the thread.
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    // Writes `snapshot` to `path`; once that succeeded, removes the files
    // in `removeAfter` (a snapshot it takes over from another editor).
    void write(std::string path, RecoverySnapshot snapshot, FileKeyChoice key,
               std::vector<std::string> removeAfter = {});
    void remove(std::string path);
    // Returns once every request made so far has run.
    void waitIdle();

  private:
    struct Request {
        std::string path;
        std::optional<RecoverySnapshot> snapshot;  // none: remove the file
        FileKeyChoice key;
        std::vector<std::string> removeAfter;
    };

    void submit(Request request);
    void run();
    void carryOut(Request& request);
    static void wipe(Request& request);

    WriteDone whenWritten_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Request> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tzo
