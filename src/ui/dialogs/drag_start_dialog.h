#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace tzo::ui {

// Asks whether files named on the command line or dropped on the window are
// to be processed. Its caption stays the same for both; the first line says
// how the files came, the next ones which existing files would be replaced
// (when there are such), the last which way they go.
class CDragApStart final : public QDialog {
    Q_OBJECT
  public:
    // Answers in place of the user while set (tests): returns true for "はい".
    using Responder = std::function<bool(const CDragApStart& dialog)>;

    explicit CDragApStart(QWidget* parent = nullptr);

    void setMessageLine(const QString& text);
    void setPromptLine(const QString& text);
    // Says how many existing files the batch would replace and names the
    // first few; an empty list hides the lines.
    void setExistingOutputs(const std::vector<std::string>& paths);
    QString messageLine() const;
    QString promptLine() const;
    // Empty when no existing file would be replaced.
    QString existingLines() const;
    QPushButton* yesButton() const { return yesButton_; }
    QPushButton* noButton() const { return noButton_; }

    // Runs the dialog modally; true when the user chose "はい". Closing the
    // dialog counts as "いいえ".
    bool ask();

    static void setResponder(Responder responder);

  private:
    QLabel* messageLabel_;
    QLabel* existingLabel_;
    QLabel* promptLabel_;
    QPushButton* yesButton_;
    QPushButton* noButton_;
};

}  // namespace tzo::ui
