/*
 * Asks for a line number and moves an editor's caret to the start of a given line. The dialog only
 * collects the number, and moveCaretToLine does the moving, so it is up to the caller to join the
 * two. Both count from 1, and a wrapped paragraph counts as several lines.
 */
#include "ui/go_to_line_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace tzo::ui {

GoToLineDialog::GoToLineDialog(int currentLine, int lineCount, QWidget* parent)
    : QDialog(parent), lineBox_(new QSpinBox(this)) {
    setWindowTitle(QStringLiteral("行へ移動"));
    // At least 1, so that the range is never empty and the clamp below has valid bounds.
    const int last = std::max(1, lineCount);
    lineBox_->setRange(1, last);
    lineBox_->setValue(std::clamp(currentLine, 1, last));
    // The label's words, range included, as a screen reader should read them.
    lineBox_->setAccessibleName(QStringLiteral("行番号 (1 - %1)").arg(last));
    lineBox_->selectAll();

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok_->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(lineBox_->accessibleName() + QStringLiteral("(&L):"), lineBox_);
    form->addRow(buttons);
    lineBox_->setFocus();
}

int GoToLineDialog::chosenLine() const {
    return lineBox_->value();
}

void moveCaretToLine(QPlainTextEdit& editor, int line) {
    const QTextDocument& text = *editor.document();
    // Turns the number into a zero-based index; one out of range lands on the nearest existing
    // line.
    const int index = std::clamp(line, 1, std::max(1, text.lineCount())) - 1;
    QTextBlock block = text.findBlockByLineNumber(index);
    if (!block.isValid()) {
        block = text.lastBlock();
    }
    int start = block.position();
    const QTextLayout* layout = block.layout();
    // The block may begin above the wanted line: if its first line has index 4 and index is 6, the
    // caret goes to the start of its third wrapped line. Without a usable layout it stays at the
    // block's start.
    const int lineInBlock = index - block.firstLineNumber();
    if (layout != nullptr && lineInBlock > 0 && lineInBlock < layout->lineCount()) {
        start += layout->lineAt(lineInBlock).textStart();
    }
    QTextCursor caret(editor.document());
    caret.setPosition(start);
    editor.setTextCursor(caret);
    editor.ensureCursorVisible();
}

}  // namespace tzo::ui
