#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/recovery_keeper.h"
#include "ui/dialogs/recovery_dialog.h"

class QPlainTextEdit;

namespace tzo {
class CtzoEditorDoc;
class UserPrompt;
}  // namespace tzo

namespace tzo::ui {

// Drives the document's recovery keeper from the editor widget: edits and
// the modified flag go to the keeper, and a single-shot timer wakes it when
// its next snapshot is due. The snapshot itself is written on the keeper's
// worker; here the text is only taken from the widget.
class RecoveryTimer final : public QObject {
    Q_OBJECT

  public:
    RecoveryTimer(
        CtzoEditorDoc& doc, QPlainTextEdit& editor, std::string folder,
        std::function<RecoveryKeeper::Clock::time_point()> now = [] {
            return RecoveryKeeper::Clock::now();
        });
    ~RecoveryTimer() override;

    RecoveryKeeper& keeper() { return keeper_; }

    // Offers what ended editors left behind, in a dialog that does not
    // block: the answer is acted on when it comes. Nothing is shown when
    // there is nothing to offer.
    void offerLeftBehind(QWidget* parent, UserPrompt& prompt);
    RecoveryDialog* openDialog() const { return dialog_; }

    // For tests on a clock of their own: what the timer does when it fires.
    void checkNow();
    // The text is about to be locked away (see RecoveryKeeper::textLocking).
    void textLocking();

  Q_SIGNALS:
    // A snapshot's text is in the editor under its original path.
    void restored();

  private:
    void edited();
    void modificationChanged(bool modified);
    void reschedule();
    void answer(int row, bool restore, bool discard, UserPrompt& prompt);

    RecoveryKeeper keeper_;
    std::function<RecoveryKeeper::Clock::time_point()> now_;
    QPlainTextEdit& editor_;
    QTimer timer_;
    std::vector<LeftSnapshot> leftBehind_;
    QPointer<RecoveryDialog> dialog_;
};

}  // namespace tzo::ui
