#pragma once

#include <QFont>

namespace tzo::ui {

// How much larger or smaller than the chosen font the editor shows its text.
// Only the view changes size: the stored font stays as the user chose it.
class ViewZoom {
  public:
    // Each step is a tenth larger than the one below it.
    static constexpr int kSmallestStep = -8;
    static constexpr int kLargestStep = 20;
    // Mouse wheels report eighths of a degree; one notch is 15 degrees.
    static constexpr int kWheelNotch = 120;

    // False when the zoom was already at its end that way.
    bool zoomBy(int steps);
    void reset() { step_ = 0; }
    // Turns a wheel turn into whole steps, keeping the remainder of fine
    // (high-resolution) wheels for the next turn.
    int stepsForWheel(int angleDelta);

    // `chosen` at the current zoom.
    QFont shown(const QFont& chosen) const;

  private:
    int step_ = 0;
    int wheelRemainder_ = 0;
};

}  // namespace tzo::ui
