/*
 * Turns the three events of a batch run into queued calls that show, fill and close the progress
 * dialog. They are posted to this object, so they run in its thread, in the order the worker
 * raised them.
 */
#include "ui/commands/batch_controller.h"

#include "ui/dialogs/progress_dialog.h"

namespace tzo::ui {

BatchController::BatchController(CProgressDialog& dialog, QObject* parent)
    : QObject(parent), dialog_(dialog) {}

BatchEvents BatchController::events(BatchRunner& runner) {
    // The callbacks keep a plain pointer, so the runner must outlive them and any call still
    // queued.
    BatchRunner* worker = &runner;
    auto cancel = [worker] { worker->requestCancel(); };
    BatchEvents events;
    events.waitingForLock = [this, cancel] {
        QMetaObject::invokeMethod(
            this, [this, cancel] { dialog_.showWaiting(cancel); }, Qt::QueuedConnection);
    };
    events.started = [this, worker, cancel] {
        QMetaObject::invokeMethod(
            this, [this, worker, cancel] { dialog_.begin(&worker->progress(), cancel); },
            Qt::QueuedConnection);
    };
    events.finished = [this](bool ran) {
        QMetaObject::invokeMethod(
            this,
            [this, ran] {
                dialog_.end();
                Q_EMIT batchFinished(ran);
            },
            Qt::QueuedConnection);
    };
    return events;
}

}  // namespace tzo::ui
