#pragma once

#include <QWidget>

namespace tzo::ui {

class CEditTzo;

// The strip left of the text that numbers its lines, counted as the caret
// pane counts them: a wrapped line gets a number for each displayed part.
// Only the lines in view are painted, so typing in a very large text costs
// no more with the numbers shown.
class LineNumberGutter final : public QWidget {
    Q_OBJECT
  public:
    explicit LineNumberGutter(CEditTzo* editor);

    // Shows or hides the numbers and gives the text back the room.
    void setShown(bool shown);
    // The number painted beside the top of the view; 0 when there is none.
    int topNumber() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int neededWidth() const;
    // Widens or narrows the strip when the number of digits changed.
    void followLineCount();
    void followScroll(const QRect& rect, int dy);
    void placeBesideText();

    CEditTzo* editor_;
    int width_ = 0;
};

// The profile value "LineNumbers": whether the numbers are shown; off unless
// stored.
bool readStoredLineNumbers();
void storeLineNumbers(bool shown);

}  // namespace tzo::ui
