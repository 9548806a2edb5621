#pragma once

#include <QSettings>

#include <memory>

namespace tzo::ui {

// The program's profile (look, recent files, tool bar): an INI file in the
// user's configuration folder, $XDG_CONFIG_HOME/tzoEditor/tzoEditor.conf.
// The editor's own settings stay in tzoEditor.ini, which the document keeps.
// Without a configuration folder (no home to be found) the profile is kept
// for the run only.
std::unique_ptr<QSettings> openProfile();

// A whole number the profile keeps under `key`, taken within 0 to
// `largest`; `fallback` when there is none or it is not a number.
int readProfileNumber(const char* key, int fallback, int largest);

}  // namespace tzo::ui
