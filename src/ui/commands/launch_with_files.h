#pragma once

#include <functional>
#include <string>
#include <vector>

#include "document/batch_selection.h"
#include "document/user_prompt.h"

namespace tzo::ui {

class CDragApStart;

namespace launch_messages {
constexpr const char* kLaunched = "アイコンへのドラッグ＆ドロップ操作により起動しました。";
}

// How a launch with files ended its start-up.
enum class LaunchOutcome {
    refused,       // nothing to run (no file, duplicates): end at once, status 1
    declined,      // the user chose "いいえ": end at once, status 0
    batchStarted,  // the batch runs; the program ends when it is done
};

// What a launch with files does to the window and the document.
struct LaunchActions {
    // Shows the main window minimised, without activating it.
    std::function<void()> showMinimised;
    // The existing files that running `paths` would replace, for the question.
    std::function<std::vector<std::string>(const std::vector<std::string>& paths)> existingOutputs;
    // Runs the files as the document's batch; false when it does not start.
    std::function<bool(const std::vector<std::string>& paths)> runBatch;
    // Names a name that is passed over where the user started the program
    // (standard error), before its message box; may be empty.
    SkipListener reportSkipped;
};

// The start-up with file names from the command line: the names are checked,
// the window appears minimised and `dialog` asks whether to run them.
LaunchOutcome launchWithFiles(const std::vector<std::string>& candidates, UserPrompt& prompt,
                              CDragApStart& dialog, const LaunchActions& actions);

}  // namespace tzo::ui
