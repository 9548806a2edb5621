#pragma once

#include <string>

namespace tzo {

inline constexpr const char* kSettingsFileName = "tzoEditor.ini";

// Folder of the running program file (from /proc/self/exe); empty when it
// cannot be found out.
std::string programFolder();

// The user's home folder: HOME when it is an absolute path, else the user
// database's entry. Empty when neither gives one.
std::string homeFolder();

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config, the home folder taken from HOME or, without it, from
// the user database. Empty when neither gives one.
std::string configHome();

// Where the settings file lives: in the user's configuration folder,
// $XDG_CONFIG_HOME/tzoEditor (~/.config/tzoEditor when the variable is unset
// or not an absolute path), which is created with mode 0700 when it is
// missing. A tzoEditor.ini that already lies beside the program file (a
// link counts) is used instead, so that a copy of the program carried on a
// stick keeps its settings with it; the program never creates one there by
// itself. A folder that cannot be created is not reported here: saving the
// file tries again and reports why it cannot. Empty when there is no place
// for the file: no XDG_CONFIG_HOME, no HOME and no home folder in the user
// database (a user id without an entry). The program then reads and writes
// no settings file at all.
std::string settingsFilePath();

// The same with the program's folder given, for callers (and tests) that
// know it; an empty folder means it is unknown.
std::string settingsFilePath(const std::string& programDir);

}  // namespace tzo
