#pragma once

#include <QLoggingCategory>

class QWidget;

namespace tzo::ui {

// Messages about the main window meeting the desktop, under "tzo.ui.window".
// Only warnings show by default; QT_LOGGING_RULES="tzo.ui.window.info=true"
// adds the line that says the window has come up, for scripts that start the
// editor and wait for it.
Q_DECLARE_LOGGING_CATEGORY(lcWindow)

// Takes SIGTERM (a session that ends, `kill`) and Ctrl-C in the terminal that
// started the editor as a close request for `window`, as if its close button
// had been pressed: a modified text is offered for saving, a running batch is
// stopped, the settings are written. A second signal ends the process at once.
void closeOnTerminationSignal(QWidget& window);

// Logs, once, when `window` first appears on the screen, with the name of
// the platform plugin that shows it ("xcb", "wayland", …).
void reportWhenShown(QWidget& window);

}  // namespace tzo::ui
