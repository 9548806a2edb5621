/*
 * Measures how long the application has gone without input and emits idle() when the set number of
 * minutes is reached. The event filter stamps lastInput_, and a single-shot timer leads to
 * timeReached(), which compares that stamp with the clock and arms the timer again. Clock and
 * timer are reached through replaceable functions, so both must be set before setMinutes() does
 * its work.
 */
#include "ui/window/idle_watch.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <limits>

namespace tzo::ui {

namespace {

constexpr qint64 kMillisecondsPerMinute = 60'000;

// Paint, timer and other internal events must not count, or the program would keep itself awake.
bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
            return true;
        default:
            return false;
    }
}

}  // namespace

IdleWatch::IdleWatch(QObject* parent) : QObject(parent) {
    sinceStart_.start();
    now_ = [this] { return sinceStart_.elapsed(); };
    qtTimer_.setSingleShot(true);
    connect(&qtTimer_, &QTimer::timeout, this, &IdleWatch::timeReached);
    timer_.start = [this](qint64 ms) {
        // A wait too long for QTimer's int is cut short; waking early does no harm, as
        // timeReached() sleeps again for the rest.
        qtTimer_.start(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    };
    timer_.stop = [this] { qtTimer_.stop(); };
    QCoreApplication::instance()->installEventFilter(this);
}

IdleWatch::~IdleWatch() {
    // The application object may already be gone when the watch is destroyed.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

void IdleWatch::setTimer(Timer timer) {
    timer_.stop();
    timer_ = std::move(timer);
    // Starts the new timer with a full interval, or leaves it stopped when the watch is off.
    setMinutes(minutes_);
}

void IdleWatch::setClock(std::function<qint64()> milliseconds) {
    now_ = std::move(milliseconds);
    // Times of two clocks cannot be compared, so the last input is stamped anew.
    lastInput_ = now_();
}

void IdleWatch::setMinutes(int minutes) {
    minutes_ = std::max(minutes, 0);
    lastInput_ = now_();
    if (minutes_ == 0) {
        timer_.stop();
        return;
    }
    arm(intervalMs());
}

qint64 IdleWatch::intervalMs() const {
    return minutes_ * kMillisecondsPerMinute;
}

void IdleWatch::arm(qint64 milliseconds) {
    timer_.start(std::max<qint64>(milliseconds, 0));
}

// Input only moves the time of the last input; the timer, when it fires,
// sleeps again for what is left or tells that the time is up.
void IdleWatch::timeReached() {
    if (minutes_ == 0) {
        return;
    }
    const qint64 now = now_();
    const qint64 quiet = now - lastInput_;
    if (quiet < intervalMs()) {
        // With 5 minutes set and the last input 100,000 ms ago, the timer is armed for the
        // remaining 200,000 ms.
        arm(intervalMs() - quiet);
        return;
    }
    lastInput_ = now;
    // Armed before the signal, so a slot that calls setMinutes(0) has the last word.
    arm(intervalMs());
    Q_EMIT idle();
}

bool IdleWatch::eventFilter(QObject* watched, QEvent* event) {
    if (isInput(event->type())) {
        lastInput_ = now_();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tzo::ui
