/*
 * Passes editor changes to the keeper and sleeps until the time the keeper names for its next
 * check. An edit or an elapsed timer ends in reschedule(), which asks the keeper again, so no
 * deadline is stored here. Leftover snapshots take a second path: offerLeftBehind() fills
 * leftBehind_, the dialog shows it, and answer() acts on the chosen row and empties the list.
 */
#include "ui/commands/recovery_timer.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <chrono>

#include "document/user_prompt.h"
#include "platform/secure_zero.h"
#include "ui/dialogs/recovery_dialog.h"

namespace tzo::ui {

RecoveryTimer::RecoveryTimer(CtzoEditorDoc& doc, QPlainTextEdit& editor, std::string folder,
                             std::function<RecoveryKeeper::Clock::time_point()> now)
    : keeper_(doc, std::move(folder), now), now_(now), editor_(editor) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RecoveryTimer::checkNow);
    connect(editor_.document(), &QTextDocument::contentsChanged, this, &RecoveryTimer::edited);
    connect(editor_.document(), &QTextDocument::modificationChanged, this,
            &RecoveryTimer::modificationChanged);
}

RecoveryTimer::~RecoveryTimer() {
    // The dialog belongs to its parent widget, not to this object, so it is deleted here. The
    // QPointer is null once the dialog has deleted itself on closing.
    if (dialog_) {
        delete dialog_;
    }
}

void RecoveryTimer::edited() {
    keeper_.textEdited();
    // A running timer is left alone: restarting it at each keystroke would let steady typing put
    // the check off.
    if (!timer_.isActive()) {
        reschedule();
    }
}

void RecoveryTimer::modificationChanged(bool modified) {
    if (modified) {
        edited();
    } else {
        keeper_.textKept();
        timer_.stop();
    }
}

void RecoveryTimer::checkNow() {
    // The poll comes first, so that nextCheck() is asked about the keeper's state after it.
    keeper_.poll();
    reschedule();
}

void RecoveryTimer::textLocking() {
    keeper_.textLocking();
    timer_.stop();
}

void RecoveryTimer::reschedule() {
    std::optional<RecoveryKeeper::Clock::time_point> due = keeper_.nextCheck();
    if (!due) {
        timer_.stop();
        return;
    }
    // An overdue check gives a negative wait, which becomes 0: 200 ms late means the timer fires
    // at the next turn of the event loop.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - now_());
    timer_.start(static_cast<int>(std::max<std::int64_t>(0, wait.count())));
}

void RecoveryTimer::offerLeftBehind(QWidget* parent, UserPrompt& prompt) {
    leftBehind_ = keeper_.findLeftBehind();
    if (leftBehind_.empty()) {
        return;
    }
    dialog_ = new RecoveryDialog(leftBehind_, parent);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // The prompt is captured by reference and must outlive the open dialog. The row chosen is an
    // index into leftBehind_, which therefore has to stay unchanged until the answer.
    connect(dialog_, &QDialog::finished, this, [this, &prompt] {
        const RecoveryDialog::Choice choice = dialog_->choice();
        answer(dialog_->selectedRow(), choice == RecoveryDialog::Choice::restore,
               choice == RecoveryDialog::Choice::discard, prompt);
    });
    dialog_->open();
}

void RecoveryTimer::answer(int row, bool restore, bool discard, UserPrompt& prompt) {
    if (row >= 0 && row < static_cast<int>(leftBehind_.size())) {
        const LeftSnapshot& left = leftBehind_[static_cast<std::size_t>(row)];
        // Tested before restore() is tried, so that the user learns which key is needed instead of
        // getting the general failure message.
        if (restore && left.read.status == SnapshotReadStatus::wrongKey) {
            prompt.showMessage(neededKeyMessage(left), MessageStyle::information);
        } else if (restore && !keeper_.restore(left)) {
            prompt.showMessage("この編集内容は読み込めませんでした。", MessageStyle::information);
        } else if (restore) {
            Q_EMIT restored();
        } else if (discard) {
            keeper_.discard(left);
        }
    }
    keeper_.keepLeftBehind();
    // The texts are overwritten before clear(), which would otherwise release their memory with
    // the contents still in it. This also runs when no row was chosen.
    for (LeftSnapshot& left : leftBehind_) {
        std::u16string& text = left.read.snapshot.text;
        secureZero(text.data(), text.size() * sizeof(char16_t));
    }
    leftBehind_.clear();
    reschedule();
}

}  // namespace tzo::ui
