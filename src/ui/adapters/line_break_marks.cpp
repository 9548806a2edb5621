#include "ui/adapters/line_break_marks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>

namespace tzo::ui {

QTextBlockFormat withBreakBefore(QTextBlockFormat format, LineBreak kind, LineBreak textKind) {
    if (kind == textKind) {
        format.clearProperty(kBreakBeforeProperty);
    } else {
        format.setProperty(kBreakBeforeProperty, static_cast<int>(kind));
    }
    return format;
}

LineBreak breakBefore(const QTextBlock& block, LineBreak textKind) {
    const QVariant kind = block.blockFormat().property(kBreakBeforeProperty);
    return kind.isValid() ? static_cast<LineBreak>(kind.toInt()) : textKind;
}

LineBreak BreakKindCache::before(const QTextBlock& block) {
    const auto index = static_cast<std::size_t>(block.blockFormatIndex());
    if (index >= known_.size()) {
        known_.resize(index + 1, kUnknown);
    }
    if (known_[index] == kUnknown) {
        known_[index] = static_cast<int>(breakBefore(block, textKind_));
    }
    return static_cast<LineBreak>(known_[index]);
}

void markBreaks(QTextDocument& doc, const std::vector<std::pair<int, LineBreak>>& marks,
                LineBreak textKind) {
    if (marks.empty()) {
        return;
    }
    const bool undoEnabled = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    QTextBlock block = doc.firstBlock();
    int number = 0;
    for (const auto& [blockNumber, kind] : marks) {
        for (; number < blockNumber; ++number) {
            block = block.next();
        }
        cursor.setPosition(block.position());
        cursor.setBlockFormat(withBreakBefore(block.blockFormat(), kind, textKind));
    }
    cursor.endEditBlock();
    doc.setUndoRedoEnabled(undoEnabled);
}

bool anyLineMarked(const QTextDocument& doc) {
    const QList<QTextFormat> formats = doc.allFormats();
    for (const QTextFormat& format : formats) {
        if (format.hasProperty(kBreakBeforeProperty)) {
            return true;
        }
    }
    return false;
}

}  // namespace tzo::ui
