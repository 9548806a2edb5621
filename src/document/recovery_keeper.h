#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/recovery_schedule.h"
#include "document/recovery_store.h"
#include "document/recovery_writer.h"

namespace tzo {

class CtzoEditorDoc;

// Keeps the unsaved text of the document recoverable: while the text has
// changes that no save holds, it is written as an encrypted snapshot under
// the key and method its own save would use (the factory key included,
// without asking), 5 s after the last edit and at least every 30 s while
// editing goes on; a save, a new or discarded text, or a normal end removes
// it. At start-up it finds what ended editors left behind and restores or
// discards it on request. The UI tells it of edits and of the modified flag
// turning off, and calls poll() when nextCheck() comes; the time source is
// given, so that tests run on a clock of their own.
class RecoveryKeeper final {
  public:
    using Clock = RecoverySchedule::Clock;

    RecoveryKeeper(
        CtzoEditorDoc& doc, std::string folder,
        std::function<Clock::time_point()> now = [] { return Clock::now(); });
    // A normal end: the snapshot of this editor goes.
    ~RecoveryKeeper();
    RecoveryKeeper(const RecoveryKeeper&) = delete;
    RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

    // False when there is no place for snapshots (no home folder, a folder
    // that cannot be made private); nothing is kept then.
    bool active() const { return store_.isOpen(); }

    // The text in the view changed.
    void textEdited();
    // The view's modified flag went off: what it holds is kept elsewhere.
    void textKept();
    // The text is about to be locked away and the view emptied: a snapshot
    // that is due is taken now, and the last one stays until the text is
    // back (edits and the modified flag of the empty view are not followed
    // while the document says the text is locked).
    void textLocking();
    // Hands a snapshot to the writer when one is due. The time of the next
    // check, or none while nothing waits to be kept.
    std::optional<Clock::time_point> poll();
    std::optional<Clock::time_point> nextCheck() const { return schedule_.due(); }

    // Snapshots of editors that no longer run, read with the key of a save.
    std::vector<LeftSnapshot> findLeftBehind();
    // Shows the snapshot's text in the view under its original path,
    // marked modified; from now on this editor keeps it. False when the
    // snapshot could not be read with the keys at hand (it stays).
    bool restore(const LeftSnapshot& left);
    void discard(const LeftSnapshot& left);
    // Left-behind snapshots not restored or discarded stay for a later start.
    void keepLeftBehind() { store_.releaseLeftBehind(); }

    // For tests and the end: waits until the writer has nothing in hand.
    void waitForWriter() { writer_->waitIdle(); }
    std::string ownSnapshotPath() const { return store_.ownSnapshotPath(); }

  private:
    void takeSnapshot(Clock::time_point now, std::vector<std::string> removeAfter = {});

    CtzoEditorDoc& doc_;
    std::function<Clock::time_point()> now_;
    RecoveryStore store_;
    RecoverySchedule schedule_;
    std::unique_ptr<RecoveryWriter> writer_;
    bool snapshotWritten_ = false;
};

// The user's message for a snapshot that the current key cannot open: which
// key it needs, without naming any key.
std::string neededKeyMessage(const LeftSnapshot& left);

}  // namespace tzo
