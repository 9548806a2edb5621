#pragma once

#include <QSettings>

#include <memory>

namespace tzo::ui {

// The program's profile (look, recent files, tool bar): an INI file in the
// user's configuration folder, $XDG_CONFIG_HOME/tzoEditor/tzoEditor.conf.
// The editor's own settings stay in tzoEditor.ini, which the document keeps.
std::unique_ptr<QSettings> openProfile();

}  // namespace tzo::ui
