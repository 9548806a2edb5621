/*
 * Turns the arguments into one action plus a list of files, and supplies the fixed help and
 * version texts. parseCommandLine reads from left to right and prints nothing itself.
 */
#include "ui/command_line.h"

namespace tzo::ui {

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // An argument with a single dash, such as -x, also counts as a file here.
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            line.files.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--help")) {
            line.action = CommandLine::Action::help;
            return line;
        } else if (argument == QLatin1String("--version")) {
            line.action = CommandLine::Action::version;
            return line;
        } else if (line.unknownOption.isEmpty()) {
            // The first unknown option is kept and the scan goes on, because a later --help still
            // has to win.
            line.unknownOption = argument;
        }
    }
    if (!line.unknownOption.isEmpty()) {
        line.action = CommandLine::Action::unknownOption;
    }
    return line;
}

QString helpText() {
    return QStringLiteral(
        "使い方: tzoEditor [ファイル...]\n"
        "暗号化できるテキスト エディターです。ファイルを指定すると、"
        "それらを一括して暗号化または復号化します。\n"
        "\n"
        "  --help     この説明を表示して終了する\n"
        "  --version  バージョンを表示して終了する\n"
        "\n"
        "Qt の標準オプション（-platform、-style など）も使えます。\n");
}

QString versionText() {
    return QStringLiteral("tzoEditor, Version 1.5\n");
}

}  // namespace tzo::ui
