/*
 * Takes a list of file names through checks, a report of what was passed over and a question to
 * the user, and starts the batch only after a yes.
 */
#include "ui/commands/launch_with_files.h"

#include <QString>

#include "ui/dialogs/drag_start_dialog.h"

namespace tzo::ui {

LaunchOutcome launchWithFiles(const std::vector<std::string>& candidates, UserPrompt& prompt,
                              CDragApStart& dialog, const LaunchActions& actions) {
    if (candidates.empty()) {
        return LaunchOutcome::refused;
    }
    const BatchSelection checked = selectBatchFiles(candidates);
    reportBatchSelection(checked, prompt, actions.reportSkipped);
    // One duplicate refuses the whole list, even if other files were accepted. The window has not
    // been shown yet, so a refused launch ends without it.
    if (checked.accepted.empty() || checked.duplicateFound) {
        return LaunchOutcome::refused;
    }
    actions.showMinimised();
    dialog.setMessageLine(QString::fromUtf8(launch_messages::kLaunched));
    dialog.setPromptLine(QString::fromUtf8(batchQuestion(checked.kind())));
    // This action may be left empty, whereas showMinimised and runBatch are called without a test.
    if (actions.existingOutputs) {
        dialog.setExistingOutputs(actions.existingOutputs(checked.accepted));
    }
    if (!dialog.ask()) {
        return LaunchOutcome::declined;
    }
    return actions.runBatch(checked.accepted) ? LaunchOutcome::batchStarted
                                              : LaunchOutcome::refused;
}

}  // namespace tzo::ui
