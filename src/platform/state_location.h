#pragma once

#include <string>
#include <system_error>

namespace tzo {

// The user's state folder: $XDG_STATE_HOME when it is an absolute path,
// else ~/.local/state. Empty when there is no home folder either.
std::string stateHome();

// Where the editor keeps its recovery snapshots:
// $XDG_STATE_HOME/tzoEditor/recovery. Empty when there is no place for it.
std::string recoveryFolderPath();

// Makes `folder` (and what is missing above it) with mode 0700 and gives an
// existing one that mode as well: the snapshots in it name the user's files.
// Refuses a folder that belongs to another user or is a symbolic link.
std::error_code prepareStateFolder(const std::string& folder);

}  // namespace tzo
