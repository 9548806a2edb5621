#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace tzo::ui {

// "行へ移動": asks for a line number from 1 to the number of lines shown.
class GoToLineDialog final : public QDialog {
    Q_OBJECT
  public:
    GoToLineDialog(int currentLine, int lineCount, QWidget* parent = nullptr);

    int chosenLine() const;
    QSpinBox* lineBox() const { return lineBox_; }
    QPushButton* okButton() const { return ok_; }

  private:
    QSpinBox* lineBox_;
    QPushButton* ok_;
};

// Puts the caret at the start of display line `line` (from 1, as the caret
// pane counts: a wrapped line counts once per displayed part) and scrolls it
// into view. Numbers outside the text go to its first or last line.
void moveCaretToLine(QPlainTextEdit& editor, int line);

}  // namespace tzo::ui
