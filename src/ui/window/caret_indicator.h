#pragma once

#include <QString>

namespace tzo::ui {

// Picks which end of the selection the caret pane reports, from how the
// selection changed since the previous refresh: the end that moved is where
// the user is working. Starts with no previous selection.
class CaretEndTracker {
  public:
    // `start` <= `end`, positions in the text.
    int caretPosition(int start, int end);
    void reset() { lastStart_ = lastEnd_ = -1; }

  private:
    int lastStart_ = -1;
    int lastEnd_ = -1;
};

// The three numbers of the caret pane, counted from 1; `line` and `total`
// count display lines, so a wrapped line counts once per displayed part.
struct CaretPosition {
    int line = 1;
    int column = 1;
    int totalLines = 1;
};

// "%d 行, %d 桁, 総行数 %d" with the true numbers, however large: a text of a
// million lines must not look empty.
QString caretPaneText(const CaretPosition& position);

// The widest text the pane must hold while the caret moves through the text
// of `position`: the line as wide as the total, and never narrower than the
// pane's first width ("99999 行, 999 桁, 総行数 99999"), so that the pane does
// not change its width at every step of the caret.
QString caretPanePrototype(const CaretPosition& position = {});

}  // namespace tzo::ui
