/*
 * Turns the arguments into an action and a list of names, and supplies the help and version texts.
 * The parser keeps no state and returns a bad option instead of printing it, so runEditor can call
 * it twice: first on the raw arguments, acting only on help and version, then on what Qt has left.
 * qtArgumentCount decides which arguments Qt gets to see in between.
 */
#include "ui/shell/command_line.h"

#include <string_view>

namespace tzo::ui {

namespace {

bool blankOnly(const std::string& arg) {
    return arg.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

}  // namespace

EditorCommandLine parseEditorArguments(const std::vector<std::string>& args) {
    EditorCommandLine result;
    // --help and --version win wherever they stand among the options.
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg == "--help" || arg == "-h") {
            result.action = EditorCommandLine::Action::help;
            return result;
        }
        if (arg == "--version") {
            result.action = EditorCommandLine::Action::version;
            return result;
        }
    }
    bool optionsEnded = false;
    bool nameSeen = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" has size 1 and so counts as a name, as does an empty argument.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            EditorCommandLine option;
            option.action = EditorCommandLine::Action::usageError;
            option.badOption = arg;
            return option;
        }
        // Set before the blank test, so an empty first argument still gives processFiles, with no
        // candidates, instead of opening the editor window.
        nameSeen = true;
        if (blankOnly(arg)) {
            break;
        }
        result.candidates.push_back(arg);
    }
    result.action =
        nameSeen ? EditorCommandLine::Action::processFiles : EditorCommandLine::Action::edit;
    return result;
}

int qtArgumentCount(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // The index of "--" is also the count before it: `tzoEditor -style x -- -a` gives 3, and
        // "--" itself stays for the parser, which needs it to take "-a" as a name.
        if (std::string_view(argv[i]) == "--") {
            return i;
        }
    }
    return argc;
}

QString helpText() {
    return QStringLiteral(
        "使い方: tzoEditor [オプション] [--] [ファイル…]\n"
        "Usage: tzoEditor [options] [--] [files…]\n"
        "\n"
        "ファイルを指定しないと、エディタのウィンドウを開きます。\n"
        "ファイルを指定すると、確認のあと、それらをまとめて暗号化・復号化します\n"
        "（名前が tzo で終わるファイルは復号化、それ以外は暗号化）。\n"
        "処理が終わるとプログラムは終了します。設定ファイルは書き換えません。\n"
        "\n"
        "With files, the editor asks once and then processes them as a batch:\n"
        "names ending in \"tzo\" are decrypted, all others encrypted into a .tzo\n"
        "file beside them; the program ends when the batch is done.\n"
        "\n"
        "  -h, --help     この説明を表示して終了 (show this help)\n"
        "      --version  バージョンを表示して終了 (show the version)\n"
        "      --         以降の引数はすべてファイル名 (names follow, even with a\n"
        "                 leading \"-\")\n"
        "\n"
        "Qt の標準オプション (-platform, -style など) も使えます。\n");
}

QString versionText() {
    return QStringLiteral("tzoEditor, Version 1.5\n");
}

}  // namespace tzo::ui
