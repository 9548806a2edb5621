#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "document/text_state.h"
#include "document/text_view.h"
#include "formats/tzo_container.h"

namespace tzo {

// What a recovery snapshot holds: the text exactly as the edit control has
// it (its line breaks included, each as typed or loaded), the state a save
// of it needs, and when it was taken.
struct RecoverySnapshot {
    TextState state;
    std::u16string text;
    // Where the writer reads `text` from, on its own thread, when it is set:
    // the edit control's copy costs the typing thread only the raw text.
    std::shared_ptr<const TextSource> source;
    std::int64_t takenAt = 0;  // seconds since 1970
};

// A snapshot file is an ordinary .tzo file: its content is a small record
// of the state (original path included, so that no name appears outside the
// encryption) followed by the text in UTF-16LE; the info block records the
// suffix "rcv". Nothing of the text or its path is stored unencrypted.
std::vector<std::uint8_t> encodeSnapshot(const RecoverySnapshot& snapshot);
bool decodeSnapshot(const std::vector<std::uint8_t>& payload, RecoverySnapshot& snapshot);

// Writes the snapshot to `path` through a temporary file (mode 0600) that
// replaces an older snapshot only once it is complete, on disk and read
// back intact: a failure at any step leaves the older snapshot as it was.
TzoResult writeSnapshotFile(const std::string& path, const RecoverySnapshot& snapshot,
                            const FileKeyChoice& key);

enum class SnapshotReadStatus {
    ok,
    wrongKey,    // the key given does not open it
    damaged,     // it opens, but its content is no snapshot (or is cut off)
    unreadable,  // the file cannot be read
};

struct SnapshotReadResult {
    SnapshotReadStatus status = SnapshotReadStatus::ok;
    CipherMethod method = CipherMethod::camellia;  // from its unencrypted header
    RecoverySnapshot snapshot;
    std::error_code error;
};

SnapshotReadResult readSnapshotFile(const std::string& path, const KeyField& key);

}  // namespace tzo
