#pragma once

#include <QString>

#include <string>
#include <vector>

namespace tzo::ui {

// What the editor was asked to do by its arguments.
struct EditorCommandLine {
    enum class Action {
        edit,          // no file named: open the editor window
        processFiles,  // files named: check them and ask to run them as a batch
        help,
        version,
        usageError,
    };
    Action action = Action::edit;
    // The names in the order given, up to (not including) the first empty one.
    std::vector<std::string> candidates;
    // The option that was not understood (usageError).
    std::string badOption;
};

// Reads the arguments after the program name, as the shell split them and
// after Qt took its own options. Options come before "--"; every argument
// after it is a name, also one that starts with "-". An empty argument (or
// one of blanks only) ends the list: it and everything after it are ignored,
// so `tzoEditor ""` names files but no candidate.
EditorCommandLine parseEditorArguments(const std::vector<std::string>& args);

// How many leading entries of argv Qt may look at: all up to the first "--".
// Qt does not stop at "--", so a file named "-style" after it would be taken
// as an option if Qt saw it.
int qtArgumentCount(int argc, char** argv);

// The texts of `tzoEditor --help` and `tzoEditor --version`.
QString helpText();
QString versionText();

}  // namespace tzo::ui
