/*
 * Decides by locks which snapshots in a folder are free to take over. open() has to succeed first:
 * it sets the id that this editor's file names are built from, and without its lock
 * findLeftBehind() and close() do nothing. A search moves the lock of each snapshot it reports
 * into heldOthers_; later searches skip those ids, and removeLeftBehind() acts on no others. Locks
 * still in that map are given up by releaseLeftBehind() or close(), the snapshots staying on disk.
 */
#include "document/recovery_store.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>

#include "document/factory_key.h"
#include "platform/secure_zero.h"
#include "platform/state_location.h"

namespace tzo {

namespace {

constexpr const char* kSnapshotSuffix = ".tzo";
constexpr const char* kLockSuffix = ".lock";

// Unique among the editors that ever share the folder: the process id
// alone may come back after a reboot.
std::string newInstanceId() {
    std::random_device random;
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    char text[64];
    // Process 4711, clock 255 and random 16 give "4711-ff-00000010".
    std::snprintf(text, sizeof(text), "%d-%llx-%08x", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(now), random());
    return text;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Strictly longer: a bare ".lock" has no id before it, and a shorter name would make the start of
// the comparison wrap around.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A file that cannot be asked counts as 0 and so sorts as the oldest.
std::int64_t modifiedAt(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtime) : 0;
}

}  // namespace

RecoveryStore::RecoveryStore(std::string folder) : folder_(std::move(folder)) {}

RecoveryStore::~RecoveryStore() = default;

bool RecoveryStore::open() {
    if (folder_.empty() || prepareStateFolder(folder_)) {
        return false;
    }
    id_ = newInstanceId();
    return own_.tryTake(folder_ + "/" + id_ + kLockSuffix);
}

std::string RecoveryStore::ownSnapshotPath() const {
    return folder_ + "/" + id_ + kSnapshotSuffix;
}

std::string RecoveryStore::lockPathOf(const std::string& id) const {
    return folder_ + "/" + id + kLockSuffix;
}

std::vector<LeftSnapshot> RecoveryStore::findLeftBehind(const KeyField& key) {
    std::vector<LeftSnapshot> found;
    if (!isOpen()) {
        return found;
    }
    const std::vector<std::string> names = namesIn(folder_);
    std::set<std::string> ids;
    for (const std::string& name : names) {
        for (const std::string suffix : {kLockSuffix, kSnapshotSuffix}) {
            // Either file is enough to find an id, and the set merges the two: "7-a-1.lock" and
            // "7-a-1.tzo" both give "7-a-1".
            if (!name.starts_with('.') && endsWith(name, suffix)) {
                ids.insert(name.substr(0, name.size() - suffix.size()));
            }
        }
    }
    for (const std::string& id : ids) {
        if (id == id_ || heldOthers_.count(id) != 0) {
            continue;
        }
        InstanceLock lock;
        if (!lock.tryTake(folder_ + "/" + id + kLockSuffix)) {
            continue;  // its editor still runs
        }
        // A write cut short leaves its temporary file: encrypted, but of no use.
        for (const std::string& other : names) {
            // Matches names such as ".7-a-1.tzo.x.tmp", and only under the lock, as a running
            // editor may still be writing one.
            if (other.starts_with("." + id + kSnapshotSuffix + ".") && endsWith(other, ".tmp")) {
                ::unlink((folder_ + "/" + other).c_str());
            }
        }
        const std::string file = folder_ + "/" + id + kSnapshotSuffix;
        // Asks for existence alone, so a snapshot that is there but cannot be read is still
        // reported.
        if (::access(file.c_str(), F_OK) != 0) {
            lock.releaseAndRemove();  // ended with nothing unsaved
            continue;
        }
        LeftSnapshot left{id, file, modifiedAt(file), readSnapshotFile(file, key)};
        // Another key cannot help a damaged or unreadable file. If the factory key fails too, the
        // first result stands.
        if (left.read.status == SnapshotReadStatus::wrongKey) {
            KeyField factory = factoryKey();
            SnapshotReadResult again = readSnapshotFile(file, factory);
            secureZero(factory.data(), factory.size());
            if (again.status == SnapshotReadStatus::ok) {
                left.read = std::move(again);
            }
        }
        // Kept whatever the read status; the local lock would end with this round of the loop.
        heldOthers_[id] = std::move(lock);
        found.push_back(std::move(left));
    }
    // Times are whole seconds; equal ones keep the order of their ids.
    std::stable_sort(found.begin(), found.end(), [](const LeftSnapshot& a, const LeftSnapshot& b) {
        return a.writtenAt < b.writtenAt;
    });
    return found;
}

void RecoveryStore::removeLeftBehind(const std::string& id) {
    auto held = heldOthers_.find(id);
    if (held == heldOthers_.end()) {
        return;
    }
    ::unlink((folder_ + "/" + id + kSnapshotSuffix).c_str());
    // The lock goes last, so that no other editor can win it while the snapshot is still there.
    held->second.releaseAndRemove();
    heldOthers_.erase(held);
}

void RecoveryStore::releaseLeftBehind() {
    heldOthers_.clear();
}

// A write to ownSnapshotPath() must have ended before this, or it would put the file back.
void RecoveryStore::close() {
    if (!isOpen()) {
        return;
    }
    ::unlink(ownSnapshotPath().c_str());
    releaseLeftBehind();
    own_.releaseAndRemove();
}

}  // namespace tzo
