#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace tzo {

// Delivers a call to the thread that owns the document, without waiting for
// it to run there. A user interface posts it into its event loop.
using OwnerThreadPost = std::function<void(std::function<void()> call)>;

// Runs the long part of one file command at a time: decrypting, decoding,
// encoding and encrypting a text. With a post it runs on a thread of its own
// and its end comes back through the post, so the owner's thread keeps
// answering its user; without one (the command-line tool, tests, benchmarks)
// both parts run at once on the caller's thread.
class TextWorker final {
  public:
    TextWorker() = default;
    // Waits for a running worker; whoever owns the document must first make
    // sure that it no longer waits for the owner's thread (see
    // CtzoEditorDoc::waitForTextWork).
    ~TextWorker();
    TextWorker(const TextWorker&) = delete;
    TextWorker& operator=(const TextWorker&) = delete;

    void setPost(OwnerThreadPost post) { post_ = std::move(post); }
    bool threaded() const { return static_cast<bool>(post_); }

    // Runs `work`, then `done` on the owner's thread. Call it on the owner's
    // thread while not busy().
    void run(std::function<void()> work, std::function<void()> done);
    // From run() until `done` begins.
    bool busy() const { return busy_; }
    // Waits for the thread of the last work to end; its `done` is dropped.
    void wait();

  private:
    OwnerThreadPost post_;
    std::thread thread_;
    bool busy_ = false;
    // Expires with the worker, so that an end posted to an owner that
    // outlives it is not run.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tzo
