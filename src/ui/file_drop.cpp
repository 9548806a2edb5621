#include "ui/file_drop.h"

#include <QString>

#include "document/tzo_editor_doc.h"
#include "ui/drag_start_dialog.h"
#include "ui/file_list_check.h"

namespace tzo::ui {

namespace {

void openOneText(const CheckedFileList& checked, UserPrompt& prompt, const DropActions& actions) {
    if (checked.accepted.size() > 1) {
        prompt.showMessage(file_drop_messages::kOneTextOnly, MessageStyle::information,
                           file_drop_messages::kOneTextOnlyCaption);
        return;
    }
    // Nothing that exists was dropped: there is nothing to open.
    if (checked.accepted.empty() || !actions.mayDiscardText()) {
        return;
    }
    actions.openText(checked.accepted.front());
}

void runAsBatch(const CheckedFileList& checked, CDragApStart& dialog, const DropActions& actions) {
    dialog.setPromptLine(QString::fromUtf8(promptLineFor(classifyFileList(checked.accepted))));
    if (dialog.ask() && !checked.accepted.empty()) {
        actions.startBatch(checked.accepted);
    }
}

}  // namespace

void handleDroppedFiles(const std::vector<std::string>& names, UserPrompt& prompt,
                        CDragApStart& dialog, const DropActions& actions) {
    const bool allFiles = actions.allFilesMode();
    // A second batch would have to wait for this one; say so instead of
    // asking about files that cannot start now.
    if (allFiles && actions.batchRunning()) {
        prompt.showMessage(document_messages::kBatchRunning, MessageStyle::plain);
        return;
    }
    const CheckedFileList checked = checkFileList(names, prompt);
    if ((checked.accepted.empty() && checked.foldersReported > 0) || checked.duplicateFound) {
        return;
    }
    dialog.setMessageLine(QString::fromUtf8(file_drop_messages::kDropped));
    if (allFiles) {
        runAsBatch(checked, dialog, actions);
    } else {
        openOneText(checked, prompt, actions);
    }
}

}  // namespace tzo::ui
