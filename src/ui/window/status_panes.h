#pragma once

#include <QObject>
#include <QString>

#include "formats/settings_record.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace tzo::ui {

struct CaretPosition;

// The panes of the main window's status bar, left to right: the message pane
// (the mode text; a menu prompt covers it while one is shown), an empty pane,
// the caret position, the text's line breaks, and the CAP, NUM and SCRL lock-key indicators. While
// a large text is loaded or saved, a progress bar stands next to the message pane, and while one is
// loaded, the button "中止" beside it.
class StatusPanes final : public QObject {
    Q_OBJECT
  public:
    explicit StatusPanes(QStatusBar* bar);

    // The mode text for an operating mode, as the message pane shows it.
    static QString modeText(OperatingMode mode);

    void showMode(OperatingMode mode);
    void showCaret(const CaretPosition& position);
    // The text's line breaks: "CRLF", "LF", "CR" or "混在".
    void showLineBreaks(const QString& text);
    // Shows the lock keys where the platform reports them; empty otherwise.
    void refreshLockKeys();
    // How far a large text is loaded or saved, in percent, with `format` saying
    // what is going on (%p stands for the percent); hidden again by
    // hideFileProgress.
    // `stoppable`: the button "中止" is shown with it.
    void showFileProgress(const QString& format, int percent, bool stoppable);
    void hideFileProgress();

    QLabel* messagePane() const { return message_; }
    QLabel* caretPane() const { return caret_; }
    QLabel* lineBreakPane() const { return lineBreaks_; }
    QLabel* capsPane() const { return caps_; }
    QLabel* numPane() const { return num_; }
    QLabel* scrollPane() const { return scroll_; }
    QProgressBar* fileProgressBar() const { return fileProgress_; }
    QPushButton* stopButton() const { return stop_; }

  Q_SIGNALS:
    // The user pressed "中止".
    void stopRequested();

  private:
    QLabel* addIndicator(const QString& prototype, const QString& accessibleName);

    QStatusBar* bar_;
    QLabel* message_;
    QLabel* blank_;
    QLabel* caret_;
    QLabel* lineBreaks_;
    QLabel* caps_;
    QLabel* num_;
    QLabel* scroll_;
    QProgressBar* fileProgress_;
    QPushButton* stop_;
    bool lockKeysReadable_;
};

}  // namespace tzo::ui
