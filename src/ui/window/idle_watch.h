#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace tzo::ui {

// Tells when the program has had no keyboard or mouse input for a while. It
// watches every event of the application, only noting the time of the last
// input there; one timer wakes it when the time would be up, so nothing
// polls.
class IdleWatch final : public QObject {
    Q_OBJECT

  public:
    explicit IdleWatch(QObject* parent = nullptr);
    ~IdleWatch() override;

    // 0 turns the watch off.
    void setMinutes(int minutes);
    int minutes() const { return minutes_; }

    // How the watch is timed; tests replace the timer and the clock and
    // call timeReached() themselves instead of waiting minutes.
    struct Timer {
        std::function<void(qint64 milliseconds)> start;
        std::function<void()> stop;
    };
    void setTimer(Timer timer);
    void setClock(std::function<qint64()> milliseconds);

  Q_SIGNALS:
    // No input came for the whole time; told once per such stretch.
    void idle();

  public Q_SLOTS:
    void timeReached();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    qint64 intervalMs() const;
    void arm(qint64 milliseconds);

    int minutes_ = 0;
    QTimer qtTimer_;
    Timer timer_;
    QElapsedTimer sinceStart_;
    std::function<qint64()> now_;
    qint64 lastInput_ = 0;
};

}  // namespace tzo::ui
