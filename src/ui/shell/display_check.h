#pragma once

#include <QString>

#include <string>
#include <vector>

namespace tzo::ui {

// What tells Qt where to show windows. Empty means unset, as Qt reads it.
struct DisplayEnvironment {
    std::string display;         // DISPLAY: an X server
    std::string waylandDisplay;  // WAYLAND_DISPLAY: a Wayland compositor
    std::string qpaPlatform;     // QT_QPA_PLATFORM: a platform plugin chosen by hand
};

DisplayEnvironment displayEnvironmentOfProcess();

// Whether Qt has somewhere to show the window. Without a display Qt's
// platform plugin ends the process with an abort and a message about
// reinstalling; `qtArguments` are the arguments Qt will see, since Qt's own
// "-platform" option names a plugin just as QT_QPA_PLATFORM does.
bool displayToBeHad(const DisplayEnvironment& environment,
                    const std::vector<std::string>& qtArguments);

// The one line that says so, and what still works without a display.
QString noDisplayMessage();

}  // namespace tzo::ui
