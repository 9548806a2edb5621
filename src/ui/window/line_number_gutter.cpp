/*
 * Paints line numbers in a child widget that lies in the left viewport margin of the edit control.
 * setShown() is the central step: it computes the width, reserves the margin and places the strip,
 * and it runs again when the digit count or the font changes. The editor's signals and events
 * drive the rest, and all of these handlers do nothing while the strip is hidden. The choice to
 * show it is kept in the profile.
 */
#include "ui/window/line_number_gutter.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

#include "ui/profile/profile.h"
#include "ui/window/editor_view.h"

namespace tzo::ui {

namespace {

constexpr const char* kLineNumbersKey = "LineNumbers";
// Room on both sides of the numbers, in pixels.
constexpr int kPadding = 4;

// 0 to 9 give one digit, 10 gives two and 1000 gives four.
int digitsOf(int number) {
    int digits = 1;
    for (; number >= 10; number /= 10) {
        ++digits;
    }
    return digits;
}

}  // namespace

LineNumberGutter::LineNumberGutter(CEditTzo* editor) : QWidget(editor), editor_(editor) {
    setAccessibleName(QStringLiteral("行番号"));
    // Hidden explicitly, because the handlers ask isHidden(), which tells the choice made here
    // even while the window itself is not yet visible.
    hide();
    editor_->installEventFilter(this);
    connect(editor_, &QPlainTextEdit::blockCountChanged, this, &LineNumberGutter::followLineCount);
    connect(editor_, &QPlainTextEdit::updateRequest, this, &LineNumberGutter::followScroll);
}

void LineNumberGutter::setShown(bool shown) {
    setVisible(shown);
    // Set before the margin changes, so a handler called as a result already finds the new width
    // and does not start over.
    width_ = shown ? neededWidth() : 0;
    editor_->setLeftMargin(width_);
    placeBesideText();
}

int LineNumberGutter::neededWidth() const {
    const int digits = digitsOf(std::max(1, editor_->document()->lineCount()));
    // Sized with the digit 9 for every place: three digits of 8 pixels need 8 * 3 + 2 * 4 = 32
    // pixels.
    return editor_->fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + 2 * kPadding;
}

void LineNumberGutter::followLineCount() {
    // Going from 99 to 100 lines changes the width, from 100 to 101 does not, so the margin is
    // left alone for most edits.
    if (!isHidden() && neededWidth() != width_) {
        setShown(true);
    }
}

void LineNumberGutter::followScroll(const QRect& rect, int dy) {
    if (isHidden()) {
        return;
    }
    // A wrapped text learns its line count as its lines are laid out.
    followLineCount();
    if (dy != 0) {
        // Moves the painted numbers along with the text, leaving just the uncovered rows to be
        // painted.
        scroll(0, dy);
    } else {
        update(0, rect.y(), width(), rect.height());
    }
}

void LineNumberGutter::placeBesideText() {
    const QRect area = editor_->contentsRect();
    setGeometry(area.left(), area.top(), width_, area.height());
}

bool LineNumberGutter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && !isHidden()) {
        if (event->type() == QEvent::Resize) {
            placeBesideText();
        } else if (event->type() == QEvent::FontChange) {
            // Another font changes the digit width, so width, margin and place are worked out
            // again.
            setShown(true);
        }
    }
    return QWidget::eventFilter(watched, event);
}

int LineNumberGutter::topNumber() const {
    const QTextBlock top = editor_->topBlock();
    return top.isValid() ? top.firstLineNumber() + 1 : 0;
}

void LineNumberGutter::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(editor_->font());
    const int right = width() - kPadding;
    for (QTextBlock block = editor_->topBlock(); block.isValid(); block = block.next()) {
        const QRectF box = editor_->blockRect(block);
        // Blocks run from top to bottom, so nothing after this one can be in the area to paint.
        if (box.top() > event->rect().bottom()) {
            break;
        }
        if (!block.isVisible() || box.bottom() < event->rect().top()) {
            continue;
        }
        const QTextLayout* layout = block.layout();
        // A block without laid-out lines still counts as one and gets its number across the whole
        // block height.
        const int lines = layout != nullptr ? std::max(1, layout->lineCount()) : 1;
        for (int i = 0; i < lines; ++i) {
            QRectF line(0, box.top(), right, box.height() / lines);
            if (layout != nullptr && i < layout->lineCount()) {
                const QTextLine shown = layout->lineAt(i);
                line = QRectF(0, box.top() + shown.y(), right, shown.height());
            }
            // firstLineNumber() counts from 0: a block that starts at 4 and wraps into three parts
            // shows 5, 6 and 7.
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(block.firstLineNumber() + i + 1));
        }
    }
}

bool readStoredLineNumbers() {
    return openProfile()->value(QLatin1String(kLineNumbersKey), false).toBool();
}

void storeLineNumbers(bool shown) {
    openProfile()->setValue(QLatin1String(kLineNumbersKey), shown);
}

}  // namespace tzo::ui
