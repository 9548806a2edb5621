#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "document/recovery_snapshot.h"
#include "platform/instance_lock.h"

namespace tzo {

// A snapshot that an editor left behind when it ended without saving (it
// was killed, or the system went down), as read under the key tried.
struct LeftSnapshot {
    std::string id;
    std::string file;
    std::int64_t writtenAt = 0;  // seconds since 1970, from the file's time
    SnapshotReadResult read;     // status ok: read.snapshot holds the text
};

// The recovery folder as one running editor sees it. Each editor writes
// one snapshot, <id>.tzo, and holds an exclusive lock on <id>.lock while it
// runs, so that a snapshot whose lock can be taken belongs to an editor
// that no longer runs. Files are created 0600, the folder 0700.
class RecoveryStore final {
  public:
    // An empty folder gives a store that keeps nothing.
    explicit RecoveryStore(std::string folder);
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // Makes the folder and takes this editor's lock. False when there is
    // no place for snapshots; the editor then runs without them.
    bool open();
    bool isOpen() const { return own_.held(); }
    const std::string& folder() const { return folder_; }
    // This editor's snapshot file.
    std::string ownSnapshotPath() const;
    // The lock file of the editor `id`.
    std::string lockPathOf(const std::string& id) const;

    // Snapshots of editors that no longer run, oldest first, each read with
    // `key` and, failing that, with the factory key. Their locks are held
    // from here on, so that no other editor offers them meanwhile. Left-over
    // temporary files and locks of ended editors are removed.
    std::vector<LeftSnapshot> findLeftBehind(const KeyField& key);
    // Removes a left-behind snapshot and its lock.
    void removeLeftBehind(const std::string& id);
    // Gives up the locks of left-behind snapshots still held (kept for later).
    void releaseLeftBehind();

    // Normal end: removes this editor's snapshot and lock.
    void close();

  private:
    std::string folder_;
    std::string id_;
    InstanceLock own_;
    std::map<std::string, InstanceLock> heldOthers_;
};

}  // namespace tzo
