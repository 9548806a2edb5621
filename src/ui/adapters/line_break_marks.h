#pragma once

#include <QTextFormat>

#include <cstddef>
#include <utility>
#include <vector>

#include "document/line_breaks.h"

class QTextBlock;
class QTextDocument;

namespace tzo::ui {

// How the widget keeps the kind of each line's break. The widget shows every
// line break as a new block; the kind of the break before a block is a
// property of its block format, set only where it differs from the text's
// style. A block format is shared by all blocks that have it and is restored
// by undo, so the marks cost no memory per line and survive any edit and its
// undo.
inline constexpr int kBreakBeforeProperty = QTextFormat::UserProperty + 0x1B2;

// `format` marked for a break of `kind` in a text of `textKind` breaks.
QTextBlockFormat withBreakBefore(QTextBlockFormat format, LineBreak kind, LineBreak textKind);

// The kind of the break before `block`.
LineBreak breakBefore(const QTextBlock& block, LineBreak textKind);

// The kinds of the breaks before blocks, looked up once per block format.
class BreakKindCache {
  public:
    explicit BreakKindCache(LineBreak textKind) : textKind_(textKind) {}

    LineBreak before(const QTextBlock& block);

  private:
    static constexpr int kUnknown = -1;
    LineBreak textKind_;
    std::vector<int> known_;
};

// Gives the blocks after the marked breaks (block number, kind) their kinds,
// outside the undo history.
void markBreaks(QTextDocument& doc, const std::vector<std::pair<int, LineBreak>>& marks,
                LineBreak textKind);

// True when some block format of `doc` names a break of its own. Formats
// stay registered after their last block is gone, so a false answer is
// certain and a true one only means the breaks are looked up per block.
bool anyLineMarked(const QTextDocument& doc);

}  // namespace tzo::ui
