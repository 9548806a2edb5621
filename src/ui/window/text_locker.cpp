#include "ui/window/text_locker.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>

#include "document/locked_text.h"
#include "document/tzo_editor_doc.h"
#include "platform/locked_memory.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/commands/file_commands.h"
#include "ui/window/editor_view.h"
#include "ui/window/lock_screen.h"

namespace tzo::ui {

TextLocker::TextLocker(CtzoEditorDoc& doc, CtzoEditorView& view, FileCommands& files,
                       UserPrompt& prompt, QMainWindow* window)
    : QObject(window),
      doc_(doc),
      view_(view),
      files_(files),
      prompt_(prompt),
      stack_(new QStackedWidget(window)),
      screen_(new LockScreen(stack_)),
      commands_(new QActionGroup(this)) {
    commands_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    stack_->addWidget(&view_);
    stack_->addWidget(screen_);
    stack_->setCurrentWidget(&view_);
    window->setCentralWidget(stack_);
    connect(screen_, &LockScreen::keyEntered, this, &TextLocker::tryKey);
}

TextLocker::~TextLocker() = default;

bool TextLocker::canLock() const {
    if (!endsWithKind(doc_.docPath(), "tzo")) {
        return false;
    }
    // A key kept in memory only and not typed yet this run is no key of
    // the user's: the text would lie under the factory key.
    return doc_.fileCipher().typedForFile || doc_.fileKeyKnown();
}

bool TextLocker::lock() {
    if (state_ != State::open) {
        return true;
    }
    if (!canLock()) {
        return false;
    }
    state_ = State::waiting;
    screen_->setWaiting(true);
    stack_->setCurrentWidget(screen_);
    setCommandsEnabled(false);
    Q_EMIT hidingText();
    screen_->focusKeyBox();
    // A text being loaded or saved is put away once that has ended: a load
    // brings the text to lock, a save must finish with the text it took.
    QPointer<TextLocker> self(this);
    files_.whenIdle([self] {
        if (self) {
            self->putTextAway();
        }
    });
    return true;
}

void TextLocker::putTextAway() {
    if (state_ != State::waiting) {
        return;
    }
    // A load meanwhile may have brought a plain text, which has no key.
    if (!canLock()) {
        showText();
        return;
    }
    Q_EMIT aboutToLock();
    CEditTzo* edit = view_.editor();
    TextViewAdapter& text = view_.textView();
    const QTextCursor cursor = edit->textCursor();
    anchor_ = cursor.anchor();
    position_ = cursor.position();
    verticalScroll_ = edit->verticalScrollBar()->value();
    horizontalScroll_ = edit->horizontalScrollBar()->value();
    modified_ = text.isModified();
    doc_.setTextLocked(true);
    std::u16string characters = text.text();
    locked_ = std::make_unique<LockedText>(characters, doc_.fileCipher());
    {
        // The window's commands keep the state they have for the text, which
        // comes back as it was: a text shown in cut lines stays read-only,
        // without its message again.
        const QSignalBlocker quiet(&text);
        // Also empties the undo history, which holds pieces of the text.
        text.setText(std::u16string());
    }
    // The close of the window still asks before unsaved changes go.
    text.setModified(modified_);
    state_ = State::locked;
    screen_->setWaiting(false);
    screen_->focusKeyBox();
}

void TextLocker::tryKey() {
    if (state_ != State::locked) {
        return;
    }
    LockedBox<KeyField> typed;
    screen_->takeKey(*typed);
    std::u16string characters;
    if (!locked_->open(*typed, characters)) {
        prompt_.showMessage(kWrongKey, MessageStyle::plain);
        screen_->focusKeyBox();
        return;
    }
    locked_.reset();
    TextViewAdapter& text = view_.textView();
    {
        const QSignalBlocker quiet(&text);
        text.setText(std::move(characters));
    }
    doc_.setTextLocked(false);
    text.setModified(modified_);
    CEditTzo* edit = view_.editor();
    QTextCursor cursor(edit->document());
    cursor.setPosition(anchor_);
    cursor.setPosition(position_, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->verticalScrollBar()->setValue(verticalScroll_);
    edit->horizontalScrollBar()->setValue(horizontalScroll_);
    showText();
}

void TextLocker::showText() {
    state_ = State::open;
    stack_->setCurrentWidget(&view_);
    setCommandsEnabled(true);
    view_.editor()->setFocus();
    std::vector<std::function<void()>> calls = std::move(waitingForUnlock_);
    waitingForUnlock_.clear();
    for (std::function<void()>& call : calls) {
        // After this change has been drawn; a call may lock again.
        QMetaObject::invokeMethod(
            this, [this, call = std::move(call)] { whenUnlocked(call); }, Qt::QueuedConnection);
    }
}

void TextLocker::turnOffWhileLocked(const QList<QAction*>& actions,
                                    const QList<QActionGroup*>& groups) {
    for (QAction* action : actions) {
        commands_->addAction(action);
    }
    groups_.append(groups);
}

// An action of a disabled group stays off whatever its owner sets meanwhile,
// and takes its own state back when the group is enabled again.
void TextLocker::setCommandsEnabled(bool enabled) {
    commands_->setEnabled(enabled);
    for (QActionGroup* group : groups_) {
        group->setEnabled(enabled);
    }
}

void TextLocker::whenUnlocked(std::function<void()> call) {
    if (state_ == State::open) {
        call();
        return;
    }
    waitingForUnlock_.push_back(std::move(call));
}

}  // namespace tzo::ui
