/*
 * Turns a termination signal into an ordinary close of the window, and its first exposure into one
 * log line. Both functions attach a helper object to the window as its child, so neither helper
 * outlives it. Signals reach Qt through a descriptor watched by the event loop, so the close runs
 * as normal code and not inside a signal handler.
 */
#include "ui/shell/window_session.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

#include "platform/termination_signal.h"

namespace tzo::ui {

Q_LOGGING_CATEGORY(lcWindow, "tzo.ui.window", QtWarningMsg)

namespace {

// Follows the widget until Qt has made its native window, then that window
// until the platform says it is exposed: only then is anything on screen.
class ShownReporter final : public QObject {
  public:
    explicit ShownReporter(QWidget& window) : QObject(&window), widget_(&window) {
        window.installEventFilter(this);
        // The native window may exist already, and then no later Show event is needed to find it.
        watchNativeWindow();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Show) {
            watchNativeWindow();
        } else if (watched == native_ && event->type() == QEvent::Expose && native_->isExposed()) {
            report();
        }
        // The filter only observes: false lets the event go on to its target.
        return false;
    }

  private:
    void watchNativeWindow() {
        QWindow* native = widget_->windowHandle();
        if (native == nullptr || native == native_) {
            return;
        }
        native_ = native;
        // A window already exposed may get no further Expose event, so waiting for one could lose
        // the report.
        if (native->isExposed()) {
            report();
        } else {
            native->installEventFilter(this);
        }
    }

    void report() {
        qCInfo(lcWindow).noquote() << "main window shown on" << QGuiApplication::platformName();
        if (native_ != nullptr) {
            native_->removeEventFilter(this);
        }
        widget_->removeEventFilter(this);
        // Deletion is deferred because this can run inside the object's own event filter or
        // constructor.
        deleteLater();
    }

    QWidget* widget_;
    // Becomes null by itself if the native window is destroyed before the widget.
    QPointer<QWindow> native_;
};

}  // namespace

void closeOnTerminationSignal(QWidget& window) {
    const int requests = catchFirstTerminationSignal();
    if (requests < 0) {
        qCWarning(lcWindow) << "termination signals keep their default action";
        return;
    }
    auto* notifier = new QSocketNotifier(requests, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t taken = ::read(notifier->socket(), &byte, 1);
        // Only one signal ever arrives here: the next one ends the process.
        notifier->setEnabled(false);
        window.close();
    });
}

void reportWhenShown(QWidget& window) {
    if (lcWindow().isInfoEnabled()) {
        new ShownReporter(window);
    }
}

}  // namespace tzo::ui
