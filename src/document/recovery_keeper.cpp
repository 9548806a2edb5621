#include "document/recovery_keeper.h"

#include <chrono>
#include <ctime>

#include "document/tzo_editor_doc.h"
#include "platform/secure_zero.h"

namespace tzo {

namespace {

std::string localTime(std::int64_t seconds) {
    const auto value = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&value, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y/%m/%d %H:%M:%S", &parts);
    return text;
}

const char* methodTitle(CipherMethod method) {
    switch (method) {
        case CipherMethod::camellia:
            return "Camellia-256";
        case CipherMethod::aes:
            return "AES-256";
        case CipherMethod::tzo:
            return "tzo（AES-256＋Camellia-256）";
    }
    return "不明";
}

}  // namespace

RecoveryKeeper::RecoveryKeeper(CtzoEditorDoc& doc, std::string folder,
                               std::function<Clock::time_point()> now)
    : doc_(doc), now_(std::move(now)), store_(std::move(folder)) {
    if (store_.open()) {
        writer_ = std::make_unique<RecoveryWriter>();
    }
}

RecoveryKeeper::~RecoveryKeeper() {
    if (!active()) {
        return;
    }
    writer_.reset();  // finishes what it has in hand
    store_.close();
}

void RecoveryKeeper::textEdited() {
    TextView* view = doc_.textView();
    if (active() && view != nullptr && view->isModified() && !doc_.textLocked()) {
        schedule_.edited(now_());
    }
}

void RecoveryKeeper::textKept() {
    if (doc_.textLocked()) {
        return;
    }
    schedule_.clear();
    if (active() && snapshotWritten_) {
        writer_->remove(store_.ownSnapshotPath());
        snapshotWritten_ = false;
    }
}

void RecoveryKeeper::textLocking() {
    if (active() && schedule_.due()) {
        takeSnapshot(now_());
    }
    schedule_.clear();
}

std::optional<RecoveryKeeper::Clock::time_point> RecoveryKeeper::poll() {
    const Clock::time_point now = now_();
    if (active() && schedule_.isDue(now)) {
        takeSnapshot(now);
    }
    return schedule_.due();
}

void RecoveryKeeper::takeSnapshot(Clock::time_point now, std::vector<std::string> removeAfter) {
    TextView* view = doc_.textView();
    if (view == nullptr) {
        return;
    }
    RecoverySnapshot snapshot;
    snapshot.state = doc_.textState();
    snapshot.source = view->snapshot();
    snapshot.takenAt = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    FileKeyChoice key = doc_.keyForSave();
    writer_->write(store_.ownSnapshotPath(), std::move(snapshot), key, std::move(removeAfter));
    secureZero(key.key.data(), key.key.size());
    snapshotWritten_ = true;
    schedule_.snapshotTaken(now);
}

std::vector<LeftSnapshot> RecoveryKeeper::findLeftBehind() {
    FileKeyChoice key = doc_.keyForSave();
    std::vector<LeftSnapshot> found = store_.findLeftBehind(key.key);
    secureZero(key.key.data(), key.key.size());
    return found;
}

bool RecoveryKeeper::restore(const LeftSnapshot& left) {
    TextView* view = doc_.textView();
    if (!active() || view == nullptr || left.read.status != SnapshotReadStatus::ok) {
        return false;
    }
    const RecoverySnapshot& snapshot = left.read.snapshot;
    if (!view->setText(snapshot.text)) {
        return false;
    }
    doc_.restoreTextState(snapshot.state);
    view->setModified(true);
    // This editor's own snapshot takes the text over before the old one goes.
    takeSnapshot(now_(), {left.file, store_.lockPathOf(left.id)});
    return true;
}

void RecoveryKeeper::discard(const LeftSnapshot& left) {
    store_.removeLeftBehind(left.id);
}

std::string neededKeyMessage(const LeftSnapshot& left) {
    return "この編集内容は、今の設定とは別の暗号化鍵で暗号化されています（暗号化方式: " +
           std::string(methodTitle(left.read.method)) + "、保存日時: " + localTime(left.writtenAt) +
           "）。\n"
           "その時に使っていた暗号化鍵を「設定」で設定してから、もう一度起動すると復元できます。\n"
           "この編集内容は消さずに残しておきます。";
}

}  // namespace tzo
