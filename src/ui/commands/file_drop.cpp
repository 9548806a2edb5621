/*
 * Takes local files dropped on watched widgets and either opens one as the text or runs them as a
 * batch. eventFilter reads the names during the drop and posts drop, which hands the work to
 * whenTextIdle when that is set. handleDroppedFiles then checks the names and picks the branch by
 * allFilesMode. The DropActions callbacks other than whenTextIdle and existingOutputs must be set,
 * since they are called without a test.
 */
#include "ui/commands/file_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include "document/batch_selection.h"
#include "document/tzo_editor_doc.h"
#include "ui/dialogs/drag_start_dialog.h"

namespace tzo::ui {

namespace {

void openOneText(const BatchSelection& checked, UserPrompt& prompt, const DropActions& actions) {
    if (checked.accepted.size() > 1) {
        prompt.showMessage(file_drop_messages::kOneTextOnly, MessageStyle::information,
                           file_drop_messages::kOneTextOnlyCaption);
        return;
    }
    // Nothing that exists was dropped: there is nothing to open.
    if (checked.accepted.empty() || !actions.mayDiscardText()) {
        return;
    }
    // One file is left here. The guard above comes after the empty check, so a drop with nothing
    // to open asks no question about the current text.
    actions.openText(checked.accepted.front());
}

void runAsBatch(const BatchSelection& checked, CDragApStart& dialog, const DropActions& actions) {
    dialog.setPromptLine(QString::fromUtf8(batchQuestion(checked.kind())));
    if (actions.existingOutputs) {
        dialog.setExistingOutputs(actions.existingOutputs(checked.accepted));
    }
    if (dialog.ask() && !checked.accepted.empty()) {
        actions.startBatch(checked.accepted);
    }
}

}  // namespace

void handleDroppedFiles(const std::vector<std::string>& names, UserPrompt& prompt,
                        CDragApStart& dialog, const DropActions& actions) {
    // Read once, so the check below and the branch at the end agree even if the mode changes while
    // a message is open.
    const bool allFiles = actions.allFilesMode();
    // A second batch would have to wait for this one; say so instead of
    // asking about files that cannot start now.
    if (allFiles && actions.batchRunning()) {
        prompt.showMessage(document_messages::kBatchRunning, MessageStyle::plain);
        return;
    }
    const BatchSelection checked = selectBatchFiles(names);
    reportBatchSelection(checked, prompt);
    // Skipped names do not stop the rest: with one skipped and one accepted, the accepted one goes
    // on. A list with everything skipped, or with a duplicate, ends here.
    if ((checked.accepted.empty() && !checked.skipped.empty()) || checked.duplicateFound) {
        return;
    }
    dialog.setMessageLine(QString::fromUtf8(file_drop_messages::kDropped));
    if (allFiles) {
        runAsBatch(checked, dialog, actions);
    } else {
        openOneText(checked, prompt, actions);
    }
}

std::vector<std::string> localFilesOf(const QMimeData* data) {
    std::vector<std::string> names;
    if (data == nullptr || !data->hasUrls()) {
        return names;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            names.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
        }
    }
    return names;
}

WindowFileDrop::WindowFileDrop(UserPrompt& prompt, DropActions actions, QWidget* dialogParent)
    : prompt_(prompt), actions_(std::move(actions)), dialogParent_(dialogParent) {}

WindowFileDrop::~WindowFileDrop() = default;

void WindowFileDrop::watch(QWidget* widget) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

void WindowFileDrop::drop(const std::vector<std::string>& names) {
    // The names are copied, as the call may run after drop has returned. The dialog is created
    // inside it and lives just for that handling.
    auto handle = [this, names] {
        CDragApStart dialog(dialogParent_);
        handleDroppedFiles(names, prompt_, dialog, actions_);
    };
    if (actions_.whenTextIdle) {
        actions_.whenTextIdle(std::move(handle));
    } else {
        handle();
    }
}

bool WindowFileDrop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // Returning false leaves a drag without local files, such as selected text, to the
            // widget itself.
            if (localFilesOf(drag->mimeData()).empty()) {
                return false;
            }
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* dropEvent = static_cast<QDropEvent*>(event);
            std::vector<std::string> names = localFilesOf(dropEvent->mimeData());
            if (names.empty()) {
                return false;
            }
            dropEvent->acceptProposedAction();
            // The names were copied out above because the event is gone when the timer fires. With
            // this as context, the call is dropped if the object is destroyed first.
            QTimer::singleShot(0, this, [this, names = std::move(names)] { drop(names); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace tzo::ui
