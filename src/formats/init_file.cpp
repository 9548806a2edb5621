#include "formats/init_file.h"

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/secure_zero.h"
#include "settings_build_constants.h"

namespace tzo {

namespace {

namespace layout = settings_layout;

constexpr std::size_t kOuterOnlyBlocks = layout::kOuterOnlyBytes / layout::kBlockSize;
constexpr std::size_t kInnerBlocks = layout::kBlockCount - kOuterOnlyBlocks;

// The file holds keys: nobody but its owner may read it.
constexpr mode_t kSettingsFileMode = 0600;
constexpr mode_t kSettingsFolderMode = 0700;

// The two key tables of the file's layers, alive only for one load or save.
class LayerKeys final {
  public:
    // The outer key is derived afresh each time from the two build constants:
    // constant A decrypts the first 16 bytes of constant B, and the result
    // fills both halves of the 32-byte key. It never leaves this object.
    explicit LayerKeys(const CCamellia& camellia) : camellia_(camellia) {
        CamelliaKeyTable builtin{};
        camellia_.setKey(settings_constants::kConstantA.data(), builtin);
        std::array<std::uint8_t, CCamellia::kKeySize> outerKey{};
        camellia_.decryptBlock(settings_constants::kConstantB.data(), builtin, outerKey.data());
        std::memcpy(outerKey.data() + CCamellia::kBlockSize, outerKey.data(),
                    CCamellia::kBlockSize);
        camellia_.setKey(outerKey.data(), outer_);
        CCamellia::clearKeyTable(builtin);
        secureZero(outerKey.data(), outerKey.size());
    }
    ~LayerKeys() {
        CCamellia::clearKeyTable(outer_);
        CCamellia::clearKeyTable(inner_);
    }
    LayerKeys(const LayerKeys&) = delete;
    LayerKeys& operator=(const LayerKeys&) = delete;

    // The inner layer's key is recordKey, used whole (all 32 bytes).
    void setInnerKey(const KeyField& recordKey) { camellia_.setKey(recordKey.data(), inner_); }

    const CamelliaKeyTable& outer() const { return outer_; }
    const CamelliaKeyTable& inner() const { return inner_; }

  private:
    const CCamellia& camellia_;
    CamelliaKeyTable outer_{};
    CamelliaKeyTable inner_{};
};

// A buffer of the file's size that is wiped when it goes away: while a load
// works in it, it holds the decrypted record, so it lives in locked memory.
struct FileImage {
    std::array<std::uint8_t, layout::kRecordSize> bytes{};
    ~FileImage() { secureZero(bytes.data(), bytes.size()); }
};

InitSaveOutcome saveOutcomeOf(const AtomicFileWriter& writer) {
    return writer.failedStep() == FileOp::rename ? InitSaveOutcome::replaceFailed
                                                 : InitSaveOutcome::writeFailed;
}

}  // namespace

std::string_view InitSaveResult::message() const {
    switch (outcome) {
        case InitSaveOutcome::openFailed:
            return init_file_text::kSaveOpenFailed;
        case InitSaveOutcome::writeFailed:
            return init_file_text::kSaveFailed;
        case InitSaveOutcome::replaceFailed:
            return init_file_text::kReplaceFailed;
        case InitSaveOutcome::changedUnreadable:
            return init_file_text::kChangedUnreadable;
        case InitSaveOutcome::saved:
        case InitSaveOutcome::refused:
            break;
    }
    return {};
}

namespace {

// The text, the file's path, and the system's reason, which names the
// folder it concerns when that is not the file's own ("…: Permission
// denied" for a configuration folder that cannot be made).
std::string withPathAndReason(std::string_view text, const std::string& path,
                              const std::error_code& error, const std::string& folder = {}) {
    std::string out(text);
    if (!path.empty()) {
        out += '\n';
        out += path;
    }
    if (error) {
        out += '\n';
        if (!folder.empty()) {
            out += folder + ": ";
        }
        out += error.message();
    }
    return out;
}

}  // namespace

std::string InitSaveResult::report(const std::string& path) const {
    std::string_view text = message();
    if (text.empty() && outcome == InitSaveOutcome::saved && error) {
        text = init_file_text::kSyncFailed;
    }
    return text.empty() ? std::string() : withPathAndReason(text, path, error, folder);
}

std::vector<std::string> InitLoadResult::reports(const std::string& path) const {
    std::vector<std::string> texts;
    for (int i = 0; i < readFailures; ++i) {
        texts.push_back(withPathAndReason(init_file_text::kLoadFailed, path, error));
    }
    if (outcome == InitLoadOutcome::created) {
        if (std::string text = creation.report(path); !text.empty()) {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

std::vector<std::string_view> InitLoadResult::messages() const {
    std::vector<std::string_view> texts(static_cast<std::size_t>(std::max(readFailures, 0)),
                                        init_file_text::kLoadFailed);
    if (outcome == InitLoadOutcome::created && !creation.message().empty()) {
        texts.push_back(creation.message());
    }
    return texts;
}

CInitFile::CInitFile(std::string path) : path_(std::move(path)) {}

CInitFile::~CInitFile() {
    secureZero(recordBytes(*record_).data(), layout::kRecordSize);
    secureZero(recordBytes(*loaded_).data(), layout::kRecordSize);
}

void CInitFile::setDefaults() {
    tzo::setDefaults(*record_);
}

InitLoadResult CInitFile::readInto(SettingsRecord& target) const {
    InitLoadResult result;
    InputFile in;
    std::int64_t size = 0;
    std::error_code ec = in.open(path_);
    if (ec == std::errc::no_such_file_or_directory && fileKindOf(path_) == FileKind::danglingLink) {
        // Creating the file would replace the link the user made.
        ec = notRegularFileError(FileKind::danglingLink);
    }
    if (ec == std::errc::no_such_file_or_directory) {
        result.outcome = InitLoadOutcome::created;
        return result;
    }
    if (!ec) {
        ec = in.size(size);
    }
    if (ec) {
        result.outcome = InitLoadOutcome::unreadable;
        result.error = ec;
        return result;
    }
    if (size <= 0) {
        result.outcome = InitLoadOutcome::created;
        return result;
    }

    // One read of at most the record's size: whatever follows in a longer
    // file is never looked at.
    LockedBox<FileImage> imageBox;
    FileImage& image = *imageBox;
    std::size_t got = 0;
    result.error = in.read(image.bytes.data(), image.bytes.size(), got);
    in.close();
    const std::size_t blocks = got / layout::kBlockSize;

    LayerKeys keys(camellia_);
    auto record = recordBytes(target);
    const std::size_t outerOnly = std::min(blocks, kOuterOnlyBlocks);
    camellia_.decryptBlocks(image.bytes.data(), keys.outer(), image.bytes.data(), outerOnly);
    std::memcpy(record.data(), image.bytes.data(), outerOnly * layout::kBlockSize);
    // The inner key is whatever recordKey now holds, even when its second
    // block could not be read; the inner blocks are then not read either.
    keys.setInnerKey(target.recordKey);
    if (blocks > kOuterOnlyBlocks) {
        std::uint8_t* inner = image.bytes.data() + layout::kOuterOnlyBytes;
        const std::size_t innerBlocks = blocks - kOuterOnlyBlocks;
        camellia_.decryptBlocks(inner, keys.outer(), inner, innerBlocks);
        camellia_.decryptBlocks(inner, keys.inner(), inner, innerBlocks);
        std::memcpy(record.data() + layout::kOuterOnlyBytes, inner,
                    innerBlocks * layout::kBlockSize);
    }

    // Each of the two passes (the record's key, then the rest) that runs
    // short is reported once; a pass that cannot start counts as well.
    if (blocks < kOuterOnlyBlocks) {
        result.readFailures = 2;
    } else if (blocks < layout::kBlockCount) {
        result.readFailures = 1;
    }
    if (result.error) {
        result.outcome = InitLoadOutcome::readError;
    } else if (!isIntactRecord(target)) {
        // One flipped bit changes a whole block, and with it a key: nothing
        // of such a record is used, and the file is kept for the user.
        tzo::setDefaults(target);
        result.outcome = InitLoadOutcome::damaged;
    } else {
        result.outcome =
            result.readFailures == 0 ? InitLoadOutcome::loaded : InitLoadOutcome::truncated;
    }
    return result;
}

InitLoadResult CInitFile::loadFile() {
    InitLoadResult result = readInto(*record_);
    std::optional<FolderLock> lock;
    if (result.outcome == InitLoadOutcome::created) {
        // A missing file is made under the lock, and only when it is still
        // missing then, so that the defaults cannot replace what another
        // editor has just written. Reading needs no lock: a file is only
        // ever replaced whole, by a rename.
        const std::string folder = parentFolder(path_);
        if (!isDirectory(folder)) {
            // The lock needs the folder; a failure is reported by the save.
            std::string failed;
            createFolders(folder, kSettingsFolderMode, failed);
        }
        lock.emplace(folder);
        result = readInto(*record_);
    }
    switch (result.outcome) {
        case InitLoadOutcome::created:
            setDefaults();
            mayOverwrite_ = true;
            result.creation = saveFile();
            break;
        case InitLoadOutcome::loaded:
        case InitLoadOutcome::truncated:
            mayOverwrite_ = true;
            break;
        case InitLoadOutcome::unreadable:
        case InitLoadOutcome::readError:
        case InitLoadOutcome::damaged:
            // A file that exists but could not be read, or not be trusted,
            // is not ours to rewrite: what is lost may be the user's keys.
            mayOverwrite_ = false;
            break;
    }
    *loaded_ = *record_;
    return result;
}

InitSaveResult CInitFile::saveChanges() {
    InitSaveResult result;
    if (!mayOverwrite_) {
        result.outcome = InitSaveOutcome::refused;
        return result;
    }
    FolderLock lock(parentFolder(path_));
    LockedBox<SettingsRecord> onDisk;
    tzo::setDefaults(*onDisk);
    InitLoadResult read = readInto(*onDisk);
    switch (read.outcome) {
        case InitLoadOutcome::loaded:
        case InitLoadOutcome::truncated:
            mergeChangedFields(*loaded_, *record_, *onDisk);
            *record_ = *onDisk;
            break;
        case InitLoadOutcome::created:
            // Removed meanwhile: this run's record is all there is.
            break;
        case InitLoadOutcome::unreadable:
        case InitLoadOutcome::readError:
        case InitLoadOutcome::damaged:
            // Another program put a file there that cannot be read back:
            // it is kept, as at a start that finds it so.
            result.outcome = InitSaveOutcome::changedUnreadable;
            result.error = read.error;
            secureZero(recordBytes(*onDisk).data(), layout::kRecordSize);
            return result;
    }
    secureZero(recordBytes(*onDisk).data(), layout::kRecordSize);
    result = saveFile();
    if (result.succeeded()) {
        *loaded_ = *record_;
    }
    return result;
}

InitSaveResult CInitFile::saveFile() {
    InitSaveResult result;
    if (!mayOverwrite_) {
        result.outcome = InitSaveOutcome::refused;
        return result;
    }
    // The writer follows a linked settings file; its folder is the target's.
    std::string target;
    std::error_code ec = writeThroughTarget(path_, target);
    const std::string folder = parentFolder(target);
    if (!ec && !isDirectory(folder)) {
        ec = createFolders(folder, kSettingsFolderMode, result.folder);
    }
    AtomicFileWriter out;
    if (!ec) {
        ec = out.open(target);
    }
    if (ec) {
        result.outcome = InitSaveOutcome::openFailed;
        result.error = ec;
        return result;
    }

    // Encrypted in place: inner layer over blocks 2 … 1046, then the outer
    // layer over all of them. Afterwards the image holds only ciphertext.
    LockedBox<FileImage> imageBox;
    FileImage& image = *imageBox;
    auto record = recordBytes(*record_);
    std::memcpy(image.bytes.data(), record.data(), record.size());
    {
        LayerKeys keys(camellia_);
        keys.setInnerKey(record_->recordKey);
        std::uint8_t* inner = image.bytes.data() + layout::kOuterOnlyBytes;
        camellia_.encryptBlocks(inner, keys.inner(), inner, kInnerBlocks);
        camellia_.encryptBlocks(image.bytes.data(), keys.outer(), image.bytes.data(),
                                layout::kBlockCount);
    }

    ec = out.write(image.bytes.data(), image.bytes.size());
    if (!ec) {
        ec = out.commit(kSettingsFileMode, false);
    }
    if (ec) {
        result.error = ec;
        if (!out.replacedTarget()) {
            result.outcome = saveOutcomeOf(out);
            out.abandon();
        }
    }
    return result;
}

}  // namespace tzo
