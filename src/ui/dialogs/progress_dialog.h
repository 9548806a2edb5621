#pragma once

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tzo {
struct BatchProgress;
}

namespace tzo::ui {

// The progress of a batch: the share of all bytes, the share of the current
// file and the remaining time, recomputed from the batch counters every
// 500 ms. A window of its own that never blocks the main window. "中止", Esc
// and the close box ask the worker to stop; the dialog stays until the
// worker has stopped and end() closes it.
class CProgressDialog final : public QDialog {
    Q_OBJECT

  public:
    // A steady clock in milliseconds, for the remaining-time estimate.
    using Clock = std::function<std::int64_t()>;

    static constexpr int kRefreshMs = 500;

    explicit CProgressDialog(QWidget* parent = nullptr);

    // Another batch holds the lock: shows the dialog with a line saying so.
    // "中止" already works and calls `requestCancel`.
    void showWaiting(std::function<void()> requestCancel);
    // The worker holds the lock and starts: shows the dialog with its first
    // texts and refreshes it from `progress` until end().
    void begin(const BatchProgress* progress, std::function<void()> requestCancel);
    // The batch has ended: the dialog goes away.
    void end();

    // Recomputes the texts and bars now (the timer does it every 500 ms).
    void refresh();
    // Tests replace the clock that measures the time since begin().
    void setClock(Clock clock);
    bool cancelRequested() const { return cancelRequested_; }

  protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void createControls();
    void resetTexts();
    void requestCancel();

    QLabel* waitingLabel_ = nullptr;
    QLabel* remainingLabel_ = nullptr;
    QLabel* totalLabel_ = nullptr;
    QProgressBar* totalBar_ = nullptr;
    QLabel* currentLabel_ = nullptr;
    QProgressBar* currentBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;

    QTimer refreshTimer_;
    Clock clock_;
    std::int64_t startedAtMs_ = 0;
    const BatchProgress* progress_ = nullptr;
    std::function<void()> requestCancel_;
    bool cancelRequested_ = false;
    bool waiting_ = false;
};

}  // namespace tzo::ui
