#include "document/text_worker.h"

#include "platform/secure_zero.h"

namespace tzo {

TextWorker::~TextWorker() {
    wait();
}

void TextWorker::run(std::function<void()> work, std::function<void()> done) {
    busy_ = true;
    if (!post_) {
        work();
        scrubStack();
        busy_ = false;
        done();
        return;
    }
    wait();
    std::weak_ptr<int> alive = alive_;
    auto finish = [this, alive, done = std::move(done)] {
        if (alive.expired()) {
            return;
        }
        // The thread has posted this as its last act: joining it is at most
        // a moment's wait for it to return.
        wait();
        busy_ = false;
        done();
    };
    thread_ = std::thread([this, work = std::move(work), finish = std::move(finish)]() mutable {
        work();
        // Keys and plaintext lay in the frames below.
        scrubStack();
        post_(std::move(finish));
    });
}

void TextWorker::wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace tzo
