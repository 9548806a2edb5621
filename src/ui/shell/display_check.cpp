#include "ui/shell/display_check.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace tzo::ui {

namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Qt takes "--platform" for "-platform" as well; the plugin's name follows
// as the next argument.
bool namesPlatform(const std::vector<std::string>& qtArguments) {
    const auto option =
        std::find_if(qtArguments.begin(), qtArguments.end(), [](const std::string& argument) {
            return argument == "-platform" || argument == "--platform";
        });
    return option != qtArguments.end() && std::next(option) != qtArguments.end();
}

}  // namespace

DisplayEnvironment displayEnvironmentOfProcess() {
    return {environmentValue("DISPLAY"), environmentValue("WAYLAND_DISPLAY"),
            environmentValue("QT_QPA_PLATFORM")};
}

bool displayToBeHad(const DisplayEnvironment& environment,
                    const std::vector<std::string>& qtArguments) {
    // A plugin chosen by hand (offscreen, vnc, linuxfb…) may need no display
    // at all; whatever it needs is the user's choice and Qt's to judge.
    return !environment.display.empty() || !environment.waylandDisplay.empty() ||
           !environment.qpaPlatform.empty() || namesPlatform(qtArguments);
}

QString noDisplayMessage() {
    return QStringLiteral(
        "tzoEditor: ウィンドウを表示する画面がありません（DISPLAY、WAYLAND_DISPLAY、"
        "QT_QPA_PLATFORM のどれも設定されておらず、-platform の指定もありません）。"
        "ファイルの暗号化・復号化は画面なしで tzocrypt でできます。\n");
}

}  // namespace tzo::ui
