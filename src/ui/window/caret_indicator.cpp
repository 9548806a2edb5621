#include "ui/window/caret_indicator.h"

namespace tzo::ui {

namespace {

constexpr int kLargestShown = 99999;

int shown(int value) {
    return value < 0 || value > kLargestShown ? 0 : value;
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
        .arg(shown(position.line))
        .arg(shown(position.column))
        .arg(shown(position.totalLines));
}

QString caretPanePrototype() {
    return QStringLiteral("99999 行, 999 桁, 総行数 99999");
}

}  // namespace tzo::ui
