/*
 * Passes requests through a single slot, pending_, to one thread that carries them out with the
 * mutex released. write() and remove() fill the slot through submit(), and run() empties it, with
 * busy_ set from then until the request has ended. mutex_ guards the slot and both flags; changed_
 * wakes the thread for work and waitIdle() for its end. wipe() goes over each request that is
 * dropped or done.
 */
#include "document/recovery_writer.h"

#include <unistd.h>

#include "platform/secure_zero.h"

namespace tzo {

// The thread uses the other members at once, so thread_ must stay the last one declared.
RecoveryWriter::RecoveryWriter(WriteDone whenWritten)
    : whenWritten_(std::move(whenWritten)), thread_([this] { run(); }) {}

RecoveryWriter::~RecoveryWriter() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void RecoveryWriter::write(std::string path, RecoverySnapshot snapshot, FileKeyChoice key,
                           std::vector<std::string> removeAfter) {
    Request request{std::move(path), std::move(snapshot), key, std::move(removeAfter)};
    // The request has its own copy of the key; this one would otherwise outlive the call in
    // memory.
    secureZero(key.key.data(), key.key.size());
    submit(std::move(request));
}

void RecoveryWriter::remove(std::string path) {
    submit(Request{std::move(path), std::nullopt, {}, {}});
}

void RecoveryWriter::submit(Request request) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (pending_) {
            // What the dropped request would have removed afterwards still goes.
            request.removeAfter.insert(request.removeAfter.end(), pending_->removeAfter.begin(),
                                       pending_->removeAfter.end());
            wipe(*pending_);
        }
        pending_ = std::move(request);
    }
    changed_.notify_all();
}

void RecoveryWriter::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty slot is not enough, as the request taken from it may still run. Called from
    // whenWritten_, this would wait for itself forever.
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
}

void RecoveryWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        // Tested before stopping_ matters, so a waiting request still runs when the writer ends.
        if (!pending_) {
            return;
        }
        Request request = std::move(*pending_);
        // A moved-from optional still counts as set; without the reset the same request would seem
        // to wait again.
        pending_.reset();
        busy_ = true;
        lock.unlock();
        carryOut(request);
        wipe(request);
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

namespace {

// Collects a text source's pieces into one string.
class TextCollector final : public TextSink {
  public:
    explicit TextCollector(std::u16string& text) : text_(text) {}
    // Growing piece by piece would leave older copies of the text in freed memory, where wipe()
    // cannot reach them.
    void expect(std::size_t units) override { text_.reserve(units); }
    void append(std::u16string_view piece) override { text_.append(piece); }

  private:
    std::u16string& text_;
};

}  // namespace

void RecoveryWriter::carryOut(Request& request) {
    // Stays true for a removal, so files inherited from a dropped write go as well.
    bool done = true;
    if (request.snapshot && request.snapshot->source) {
        TextCollector collector(request.snapshot->text);
        request.snapshot->source->readText(collector);
        request.snapshot->source.reset();
    }
    if (request.snapshot) {
        TzoResult result = writeSnapshotFile(request.path, *request.snapshot, request.key);
        done = result.succeeded();
        if (whenWritten_) {
            whenWritten_(result);
        }
    } else {
        ::unlink(request.path.c_str());
    }
    // After a failed write the other files stay, as they may hold the only copy of the text.
    if (done) {
        for (const std::string& other : request.removeAfter) {
            ::unlink(other.c_str());
        }
    }
}

void RecoveryWriter::wipe(Request& request) {
    secureZero(request.key.key.data(), request.key.key.size());
    if (request.snapshot) {
        std::u16string& text = request.snapshot->text;
        secureZero(text.data(), text.size() * sizeof(char16_t));
    }
}

}  // namespace tzo
