#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace tzo::ui {

// Asks whether files named on the command line or dropped on the window are
// to be processed. Its caption stays the same for both; the first line says
// how the files came, the second which way they go.
class CDragApStart final : public QDialog {
    Q_OBJECT
  public:
    // Answers in place of the user while set (tests): returns true for "はい".
    using Responder = std::function<bool(const CDragApStart& dialog)>;

    explicit CDragApStart(QWidget* parent = nullptr);

    void setMessageLine(const QString& text);
    void setPromptLine(const QString& text);
    QString messageLine() const;
    QString promptLine() const;
    QPushButton* yesButton() const { return yesButton_; }
    QPushButton* noButton() const { return noButton_; }

    // Runs the dialog modally; true when the user chose "はい". Closing the
    // dialog counts as "いいえ".
    bool ask();

    static void setResponder(Responder responder);

  private:
    QLabel* messageLabel_;
    QLabel* promptLabel_;
    QPushButton* yesButton_;
    QPushButton* noButton_;
};

}  // namespace tzo::ui
