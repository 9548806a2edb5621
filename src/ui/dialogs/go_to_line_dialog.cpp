#include "ui/dialogs/go_to_line_dialog.h"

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

namespace {

// A wrapped text is laid out only as far as it was shown, and every block
// not laid out yet counts as one line. Scrolling to the caret lays out the
// blocks around it, which renumbers the lines after them; the caret is put
// again until the numbers hold still.
constexpr int kSettleAttempts = 8;

int startOfDisplayLine(const QTextDocument& text, int index) {
    QTextBlock block = text.findBlockByLineNumber(index);
    if (!block.isValid()) {
        block = text.lastBlock();
    }
    if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(text.documentLayout())) {
        layout->ensureBlockLayout(block);
    }
    const QTextLayout* lines = block.layout();
    const int lineInBlock = index - block.firstLineNumber();
    if (lines == nullptr || lineInBlock <= 0 || lineInBlock >= lines->lineCount()) {
        return block.position();
    }
    return block.position() + lines->lineAt(lineInBlock).textStart();
}

}  // namespace

void moveCaretToLine(QPlainTextEdit& editor, int line) {
    const QTextDocument& text = *editor.document();
    for (int attempt = 0; attempt < kSettleAttempts; ++attempt) {
        const int index = std::clamp(line, 1, std::max(1, text.lineCount())) - 1;
        const int start = startOfDisplayLine(text, index);
        QTextCursor caret(editor.document());
        caret.setPosition(start);
        editor.setTextCursor(caret);
        editor.ensureCursorVisible();
        if (startOfDisplayLine(text, index) == start) {
            return;
        }
    }
}

}  // namespace tzo::ui
