#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace tzo::ui {

// While a text is loaded or saved, the window keeps painting and answering
// the batch's questions, but a key or click in it would start a command in
// the middle of the work. Between open and close, the keys and clicks meant
// for `window` are dropped, except those for `passed` (the load's "中止"
// button), which Escape presses as well. Other windows, such as a question
// the load asks, take input as always.
class BusyInputGate final : public QObject {
    Q_OBJECT
  public:
    explicit BusyInputGate(QWidget* window);

    void close(QAbstractButton* passed);
    void open();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool meantForWindow(QObject* watched) const;

    QWidget* window_;
    QPointer<QAbstractButton> passed_;
    bool closed_ = false;
};

}  // namespace tzo::ui
