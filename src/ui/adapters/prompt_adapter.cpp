/*
 * Puts questions to the user and returns the answers, whichever thread asks. On the adapter's own
 * thread a question goes straight to a responder or a modal box. From another thread it becomes a
 * shared Request, listed in pending_ and queued to the UI thread, while the caller sleeps on
 * answered_ until the request is done. The mutex guards pending_, the two stop flags and each
 * request's outcome, and it is not held while a box is open. Whichever of finish() and
 * stopAsking() comes first settles the answer.
 */
#include "ui/adapters/prompt_adapter.h"

#include <QMessageBox>
#include <QThread>
#include <QWidget>

#include <algorithm>

#include "ui/dialogs/key_dialog.h"

namespace tzo::ui {

namespace {

constexpr const char* kProgramName = "tzoEditor";

// The plain style leaves the switch and gets no icon.
QMessageBox::Icon iconOf(MessageStyle style) {
    switch (style) {
        case MessageStyle::information:
            return QMessageBox::Information;
        case MessageStyle::error:
            return QMessageBox::Critical;
        case MessageStyle::question:
            return QMessageBox::Question;
        case MessageStyle::plain:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

// One question from a thread other than the UI thread, answered exactly once:
// by the box or the responder, or by answerWithoutAsking.
struct PromptAdapter::Request {
    QString text;
    MessageStyle style;
    QString caption;
    MessageAnswer answer = MessageAnswer::cancel;
    bool done = false;
    // Set for a key request: where the typed key goes (the waiting
    // worker's own buffer).
    KeyField* key = nullptr;
    KeyEntry entry = KeyEntry::once;
};

PromptAdapter::PromptAdapter(QObject* parent) : QObject(parent) {}

PromptAdapter::~PromptAdapter() {
    // A worker may still wait for a question whose turn never comes.
    answerWithoutAsking();
}

void PromptAdapter::setParentWindow(QWidget* window) {
    parentWindow_ = window;
}

// Only a question can be declined, so an error or a plain message yields ok even when nobody saw
// it.
MessageAnswer PromptAdapter::defaultAnswer(MessageStyle style) {
    return style == MessageStyle::question ? MessageAnswer::cancel : MessageAnswer::ok;
}

QString PromptAdapter::captionText(const std::string& caption) {
    return caption.empty() ? QString::fromLatin1(kProgramName) : QString::fromStdString(caption);
}

MessageAnswer PromptAdapter::showMessage(const std::string& text, MessageStyle style,
                                         const std::string& caption) {
    const QString shownText = QString::fromStdString(text);
    const QString shownCaption = captionText(caption);
    if (QThread::currentThread() == thread()) {
        // Checked on this thread only; a worker's call is checked against workersStopped_ in
        // waitForUiThread().
        if (answersWithoutAsking()) {
            return defaultAnswer(style);
        }
        return ask(shownText, style, shownCaption);
    }

    auto request = std::make_shared<Request>(Request{shownText, style, shownCaption});
    return waitForUiThread(request);
}

MessageAnswer PromptAdapter::askKey(const std::string& text, KeyField& key, KeyEntry entry) {
    const QString shownText = QString::fromStdString(text);
    if (QThread::currentThread() == thread()) {
        if (answersWithoutAsking()) {
            return MessageAnswer::cancel;
        }
        return askKeyHere(shownText, key, entry);
    }
    // The question style makes the default answer cancel, so a stopped key request never reports
    // ok with an unfilled key.
    auto request =
        std::make_shared<Request>(Request{shownText, MessageStyle::question, captionText({})});
    // The pointer to the caller's buffer stays valid because the caller blocks below until the
    // request is done.
    request->key = &key;
    request->entry = entry;
    return waitForUiThread(request);
}

MessageAnswer PromptAdapter::waitForUiThread(const std::shared_ptr<Request>& request) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Check and insertion share one lock: a request is either refused here or is in pending_
        // when stopAsking() goes through it, so none is left waiting.
        if (workersStopped_) {
            return defaultAnswer(request->style);
        }
        pending_.push_back(request);
    }
    // The lambda holds its own reference, so the request outlives a worker that was released early
    // and has already returned.
    QMetaObject::invokeMethod(
        this, [this, request] { answerOnUiThread(request); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers an answer that arrives before the wait begins, as well as wake-ups
    // meant for another worker's request.
    answered_.wait(lock, [&] { return request->done; });
    return request->answer;
}

void PromptAdapter::answerOnUiThread(const std::shared_ptr<Request>& request) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // stopAsking() may have answered while this call was still queued; without the check a box
        // would open for a question nobody waits on.
        if (request->done) {
            return;
        }
    }
    if (request->key == nullptr) {
        finish(*request, ask(request->text, request->style, request->caption));
        return;
    }
    // The worker's buffer is written only while it still waits.
    LockedBox<KeyField> typed;
    // The key is typed into a local box first, since the worker may be released while the dialog
    // is open and its buffer may then be gone.
    const MessageAnswer answer = askKeyHere(request->text, *typed, request->entry);
    finish(*request, answer, typed.get());
}

MessageAnswer PromptAdapter::askKeyHere(const QString& text, KeyField& key, KeyEntry entry) {
    if (keyResponder_) {
        return keyResponder_(text, key);
    }
    KeyDialog dialog(text, entry, *this, parentWindow_);
    openDialog_ = &dialog;
    const int result = dialog.exec();
    openDialog_ = nullptr;
    // Cancelling leaves the caller's key untouched.
    if (result != QDialog::Accepted) {
        return MessageAnswer::cancel;
    }
    key = dialog.key();
    return MessageAnswer::ok;
}

void PromptAdapter::finish(Request& request, MessageAnswer answer, const KeyField* typed) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A request that was settled while its box was open keeps that first answer, and the late
    // answer and typed key are dropped. Copying the key under the lock ensures the worker cannot
    // return in the middle of the copy.
    if (!request.done) {
        if (typed != nullptr && answer == MessageAnswer::ok) {
            *request.key = *typed;
        }
        request.answer = answer;
        request.done = true;
        std::erase_if(pending_, [&](const auto& p) { return p.get() == &request; });
    }
    // All waiters share one condition variable, so waking just one could wake a worker whose
    // request is still open.
    answered_.notify_all();
}

MessageAnswer PromptAdapter::ask(const QString& text, MessageStyle style, const QString& caption) {
    if (responder_) {
        return responder_(text, style, caption);
    }
    return askWithBox(text, style, caption);
}

MessageAnswer PromptAdapter::askWithBox(const QString& text, MessageStyle style,
                                        const QString& caption) {
    const QMessageBox::StandardButtons buttons =
        style == MessageStyle::question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
    QMessageBox box(iconOf(style), caption, text, buttons, parentWindow_);
    box.setDefaultButton(QMessageBox::Ok);
    if (style == MessageStyle::question) {
        box.setEscapeButton(QMessageBox::Cancel);
    }
    box.setAccessibleName(caption);
    box.setAccessibleDescription(text);
    // Lets answerWithoutAsking() close the box while exec() runs its nested event loop.
    openBox_ = &box;
    const int result = box.exec();
    openBox_ = nullptr;
    // The result is ignored here: a message closed by Escape or by answerWithoutAsking() still
    // counts as ok, in line with defaultAnswer().
    if (style != MessageStyle::question) {
        return MessageAnswer::ok;
    }
    return result == QMessageBox::Ok ? MessageAnswer::ok : MessageAnswer::cancel;
}

void PromptAdapter::stopAsking() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        workersStopped_ = true;
        // Requests whose box is already open are in the list too, because only finish() removes
        // them one by one.
        for (const auto& request : pending_) {
            request->answer = defaultAnswer(request->style);
            request->done = true;
        }
        pending_.clear();
    }
    answered_.notify_all();
}

void PromptAdapter::answerWithoutAsking() {
    // Called before the lock is taken, because stopAsking() locks the same non-recursive mutex.
    stopAsking();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Set before the open box is closed, so that a question raised as it closes gets its
        // default answer instead of a new box.
        closing_ = true;
    }
    if (openBox_) {
        // Ends the nested exec() in askWithBox(), which then returns cancel for a question and ok
        // for other styles.
        openBox_->done(QMessageBox::Cancel);
    }
    if (openDialog_) {
        openDialog_->done(QDialog::Rejected);
    }
}

bool PromptAdapter::answersWithoutAsking() const {
    // Takes the mutex itself, so it must not be called with the mutex held.
    std::lock_guard<std::mutex> guard(mutex_);
    return closing_;
}

}  // namespace tzo::ui
