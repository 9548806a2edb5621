#pragma once

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QMainWindow;
class QStackedWidget;

namespace tzo {
class CtzoEditorDoc;
class LockedText;
class UserPrompt;
}  // namespace tzo

namespace tzo::ui {

class CtzoEditorView;
class FileCommands;
class LockScreen;

// Locks the window's text while its user is away. Locking puts the lock
// screen in the text's place at once; once no load or save runs any more
// the text (with its unsaved changes) is encrypted in memory under the
// method and key its own save uses, and the editor is emptied, undo history
// and all. The right key brings back the text, its modified state, the
// caret and the scroll position; a wrong one leaves the window locked and
// says so. Only an encrypted text is locked: a plain one lies open on disk.
class TextLocker final : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kWrongKey =
        "暗号化鍵が違います。\nロックを解除できません。正しい暗号化鍵を入力して下さい。";

    enum class State {
        open,     // the text is shown
        waiting,  // the lock screen is up; a load or save ends before the text is put away
        locked,   // the text lies encrypted, the editor is empty
    };

    // Makes the window's central widget a stack of the view and the lock
    // screen.
    TextLocker(CtzoEditorDoc& doc, CtzoEditorView& view, FileCommands& files, UserPrompt& prompt,
               QMainWindow* window);
    ~TextLocker() override;

    // A text that is encrypted when saved, under a key the user has given:
    // one that can be locked.
    bool canLock() const;
    // Hides the text and locks it as soon as no load or save runs. True when
    // the window is locked (or locking) now; false, with nothing changed,
    // for a text that cannot be locked.
    bool lock();
    State state() const { return state_; }

    // Commands that would show or change the text; off while locked, and
    // back to their own state afterwards.
    void turnOffWhileLocked(const QList<QAction*>& actions, const QList<QActionGroup*>& groups);
    // Runs `call` at once when the window is not locked, otherwise after
    // the right key has been typed.
    void whenUnlocked(std::function<void()> call);

    LockScreen* lockScreen() const { return screen_; }

  Q_SIGNALS:
    // The text leaves the screen: whatever else shows it or a key goes too.
    void hidingText();
    // The text is about to leave the editor: the last moment to keep it.
    void aboutToLock();

  private:
    void putTextAway();
    void tryKey();
    void showText();
    void setCommandsEnabled(bool enabled);

    CtzoEditorDoc& doc_;
    CtzoEditorView& view_;
    FileCommands& files_;
    UserPrompt& prompt_;
    QStackedWidget* stack_;
    LockScreen* screen_;
    QActionGroup* commands_;
    QList<QActionGroup*> groups_;
    State state_ = State::open;
    std::unique_ptr<LockedText> locked_;
    // What the editor showed besides its text.
    bool modified_ = false;
    int anchor_ = 0;
    int position_ = 0;
    int verticalScroll_ = 0;
    int horizontalScroll_ = 0;
    std::vector<std::function<void()>> waitingForUnlock_;
};

}  // namespace tzo::ui
