#pragma once

#include <QString>
#include <QStringList>

namespace tzo::ui {

// What the command line asks for. Qt's own options (-platform, -style, …)
// are taken out by QApplication before the files are read.
struct CommandLine {
    enum class Action { run, help, version, unknownOption };
    Action action = Action::run;
    QStringList files;
    QString unknownOption;
};

// `arguments` without the program name. "--help" or "--version" anywhere
// wins over everything else. "--" ends the options: everything after it is
// a file, even when it starts with a dash.
CommandLine parseCommandLine(const QStringList& arguments);

QString helpText();
QString versionText();

}  // namespace tzo::ui
