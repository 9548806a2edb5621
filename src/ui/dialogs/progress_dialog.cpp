/*
 * Shows how far a batch has got and passes on the wish to stop it. A run goes through an optional
 * showWaiting(), then begin(), then end(); in between, a timer calls refresh(), which turns the
 * counters behind progress_ into an estimate for the labels and bars. The button, Esc and the
 * close box all lead to requestCancel(), which notes the request and calls the callback but leaves
 * the window open until end() hides it.
 */
#include "ui/dialogs/progress_dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

#include "document/batch_progress.h"
#include "document/progress_estimate.h"

namespace tzo::ui {

namespace {

constexpr const char* kCaption = "tzoEditor  進捗状況";
constexpr const char* kCancelText = "中止";
constexpr const char* kWaitingText = "ほかの暗号化・復号化の処理が終わるのを待っています。";
constexpr int kMinimumWidth = 460;

QLabel* centredLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QProgressBar* percentBar(const QString& name, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    // The label above each bar already gives the percentage in words.
    bar->setTextVisible(false);
    bar->setAccessibleName(name);
    return bar;
}

// Only differences between two readings mean anything: the starting point of this clock is
// arbitrary, but changes to the system time do not move it.
std::int64_t steadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CProgressDialog::CProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      clock_(steadyClockMs) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowModality(Qt::NonModal);
    setModal(false);
    createControls();
    resetTexts();
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &CProgressDialog::refresh);
}

void CProgressDialog::createControls() {
    waitingLabel_ = centredLabel(QString::fromUtf8(kWaitingText), this);
    remainingLabel_ = centredLabel({}, this);
    totalLabel_ = centredLabel({}, this);
    totalBar_ = percentBar(QStringLiteral("総処理量率"), this);
    currentLabel_ = centredLabel({}, this);
    currentBar_ = percentBar(QStringLiteral("現在処理中のファイル"), this);
    cancelButton_ = new QPushButton(QString::fromUtf8(kCancelText), this);
    // Keeps Enter from pressing this button, which would stop the batch by accident.
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, &CProgressDialog::requestCancel);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(cancelButton_);
    buttonRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(waitingLabel_);
    layout->addWidget(remainingLabel_);
    layout->addWidget(totalLabel_);
    layout->addWidget(totalBar_);
    layout->addWidget(currentLabel_);
    layout->addWidget(currentBar_);
    layout->addLayout(buttonRow);
    setMinimumWidth(kMinimumWidth);
}

// Both ways of showing the dialog call this, so the figures of an earlier batch do not reappear.
void CProgressDialog::resetTexts() {
    remainingLabel_->setText(QString::fromUtf8(kInitialRemainingText));
    totalLabel_->setText(QString::fromUtf8(kInitialPercentText));
    currentLabel_->setText(QString::fromUtf8(kInitialPercentText));
    totalBar_->setValue(0);
    currentBar_->setValue(0);
}

// Elapsed time is the difference of two readings, so a clock swapped between begin() and end()
// would mix two time scales.
void CProgressDialog::setClock(Clock clock) {
    clock_ = std::move(clock);
}

void CProgressDialog::showWaiting(std::function<void()> requestCancel) {
    requestCancel_ = std::move(requestCancel);
    cancelRequested_ = false;
    // begin() looks at this flag to tell a cancel made during this wait from one left over from an
    // earlier batch.
    waiting_ = true;
    progress_ = nullptr;
    refreshTimer_.stop();
    resetTexts();
    waitingLabel_->show();
    show();
    raise();
}

void CProgressDialog::begin(const BatchProgress* progress, std::function<void()> requestCancel) {
    // A cancel asked for while waiting for the lock stays asked: the
    // worker stops before its first chunk.
    if (!waiting_) {
        // Without a wait beforehand, a true value can only stem from an earlier batch.
        cancelRequested_ = false;
    }
    waiting_ = false;
    requestCancel_ = std::move(requestCancel);
    // The counters are borrowed, so they have to stay alive until end() drops the pointer.
    progress_ = progress;
    // Measured from here, the time spent waiting does not count in the estimate.
    startedAtMs_ = clock_();
    resetTexts();
    waitingLabel_->hide();
    show();
    raise();
    refreshTimer_.start();
}

// Has to be called before the counters go away. cancelRequested_ keeps its value, so it can still
// be asked for afterwards.
void CProgressDialog::end() {
    refreshTimer_.stop();
    progress_ = nullptr;
    requestCancel_ = nullptr;
    waiting_ = false;
    hide();
}

void CProgressDialog::refresh() {
    if (progress_ == nullptr || !progress_->progressStarted.load()) {
        return;  // nothing written yet: the texts stay as they are
    }
    // With begin() at 10000 and the clock now at 12500, the estimate works with 2500 ms.
    const std::int64_t elapsed = clock_() - startedAtMs_;
    const ProgressEstimate estimate = estimateProgress(elapsed, *progress_);
    totalBar_->setValue(estimate.totalPercent);
    currentBar_->setValue(estimate.currentPercent);
    totalLabel_->setText(QString::fromStdString(estimate.totalText));
    currentLabel_->setText(QString::fromStdString(estimate.currentText));
    remainingLabel_->setText(QString::fromStdString(estimate.remainingText));
}

void CProgressDialog::requestCancel() {
    cancelRequested_ = true;
    // Every further click calls the callback again, so it has to bear repetition; after end() it
    // is empty and only the flag is set.
    if (requestCancel_) {
        requestCancel_();
    }
}

void CProgressDialog::reject() {
    // Esc: the dialog stays until the worker has stopped.
    requestCancel();
}

void CProgressDialog::closeEvent(QCloseEvent* event) {
    // The close box: the dialog stays until the worker has stopped.
    requestCancel();
    // An accepted close event would hide the window.
    event->ignore();
}

}  // namespace tzo::ui
