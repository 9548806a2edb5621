#pragma once

#include <QObject>

#include <functional>

#include "document/batch_runner.h"

namespace tzo::ui {

class CProgressDialog;

// Runs a batch with the progress dialog. The batch events come from the
// worker; each is handed to the UI thread as a queued call, so the worker
// never waits for the UI. The dialog opens with a waiting line while
// another batch holds the lock, shows the progress once the worker holds
// it, and closes when the batch has ended.
//
//     doc.setBatchEvents(controller.events(doc.batchRunner()));
class BatchController final : public QObject {
    Q_OBJECT

  public:
    explicit BatchController(CProgressDialog& dialog, QObject* parent = nullptr);

    // The events of one batch of `runner`; "中止" asks `runner` to stop.
    BatchEvents events(BatchRunner& runner);

  Q_SIGNALS:
    // On the UI thread, after the dialog has closed. `ran` is false when the
    // batch never started (cancelled while waiting, or the lock failed).
    void batchFinished(bool ran);

  private:
    CProgressDialog& dialog_;
};

}  // namespace tzo::ui
