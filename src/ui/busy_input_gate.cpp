/*
 * Swallows mouse, key, touch, tablet and drag input headed for one window while the gate is
 * closed. close installs this object as a filter on the whole application and open removes it, so
 * in between eventFilter sees events before their receivers do. Events that are not user input,
 * such as painting, go through, and so does input for other windows or for the visible passed
 * button.
 */
#include "ui/busy_input_gate.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

namespace tzo::ui {

namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

}  // namespace

BusyInputGate::BusyInputGate(QWidget* window) : QObject(window), window_(window) {}

void BusyInputGate::close(QAbstractButton* passed) {
    passed_ = passed;
    // A second close swaps the passed button but does not install the filter again; the same flag
    // makes an extra open do nothing.
    if (!std::exchange(closed_, true)) {
        qApp->installEventFilter(this);
    }
}

void BusyInputGate::open() {
    if (std::exchange(closed_, false)) {
        qApp->removeEventFilter(this);
    }
}

// The window's own widgets, and the actions whose shortcuts act on it.
bool BusyInputGate::meantForWindow(QObject* watched) const {
    if (qobject_cast<QAction*>(watched) != nullptr) {
        return true;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    // Dialogs and menus are windows of their own, so window() differs for them and their input
    // goes through.
    return widget != nullptr && widget->window() == window_;
}

bool BusyInputGate::eventFilter(QObject* watched, QEvent* event) {
    if (!isUserInput(event->type()) || !meantForWindow(watched)) {
        return QObject::eventFilter(watched, event);
    }
    // passed_ turns null when the button is destroyed, and then nothing is exempt. An action as
    // watched casts to null, which has no ancestor.
    if (passed_ && passed_->isVisible() &&
        (watched == passed_ || passed_->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress && passed_ && passed_->isVisible() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        passed_->click();
    }
    // Taken by the window, so that no shortcut acts on it either.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
    }
    return true;
}

}  // namespace tzo::ui
