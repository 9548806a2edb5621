#include "ui/window/view_zoom.h"

#include <algorithm>
#include <cmath>

namespace tzo::ui {

namespace {

constexpr double kStepFactor = 1.1;

}  // namespace

bool ViewZoom::zoomBy(int steps) {
    const int next = std::clamp(step_ + steps, kSmallestStep, kLargestStep);
    const bool changed = next != step_;
    step_ = next;
    return changed;
}

int ViewZoom::stepsForWheel(int angleDelta) {
    wheelRemainder_ += angleDelta;
    const int steps = wheelRemainder_ / kWheelNotch;
    wheelRemainder_ -= steps * kWheelNotch;
    return steps;
}

QFont ViewZoom::shown(const QFont& chosen) const {
    if (step_ == 0) {
        return chosen;
    }
    const double factor = std::pow(kStepFactor, step_);
    QFont font = chosen;
    // The stored font may be given in pixels (a Windows font record) or in
    // points; the size is scaled in the unit it was given in.
    if (chosen.pixelSize() > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(chosen.pixelSize() * factor))));
    } else if (chosen.pointSizeF() > 0) {
        font.setPointSizeF(std::max(1.0, chosen.pointSizeF() * factor));
    }
    return font;
}

}  // namespace tzo::ui
