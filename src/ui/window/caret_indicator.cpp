#include "ui/window/caret_indicator.h"

#include <algorithm>

namespace tzo::ui {

namespace {

// The pane is first made wide enough for these many digits.
constexpr int kLineDigits = 5;
constexpr int kColumnDigits = 3;

// As many nines as `value` has digits, at least `least`.
QString nines(int value, int least) {
    const auto digits = std::max<qsizetype>(QString::number(value).size(), least);
    return QString(digits, QLatin1Char('9'));
}

}  // namespace

int CaretEndTracker::caretPosition(int start, int end) {
    const bool startMoved = start != lastStart_;
    const bool endMoved = end != lastEnd_;
    int position = end;
    if (startMoved && !endMoved) {
        position = start;
    } else if (startMoved && endMoved) {
        // A selection that flipped over its anchor: the new end sits where
        // the old start was, so the caret is at the new start.
        position = end == lastStart_ ? start : end;
    }
    lastStart_ = start;
    lastEnd_ = end;
    return position;
}

QString caretPaneText(const CaretPosition& position) {
    return QStringLiteral("%1 行, %2 桁, 総行数 %3")
        .arg(position.line)
        .arg(position.column)
        .arg(position.totalLines);
}

QString caretPanePrototype(const CaretPosition& position) {
    const QString lines = nines(std::max(position.line, position.totalLines), kLineDigits);
    return QStringLiteral("%1 行, %2 桁, 総行数 %1")
        .arg(lines, nines(position.column, kColumnDigits));
}

}  // namespace tzo::ui
