/*
 * Processes the files of a batch one after another and records an outcome for each one it reaches.
 * runBatch first sizes the files, works out the output names and looks for collisions and existing
 * outputs, so those refusals are decided before anything is written. Each file is then refused or
 * goes through processFile to encryptFile or decryptFile, which end in finishFile for the record
 * and the message. Cancelling is cooperative: a shared flag is read between files and after each
 * chunk.
 */
#include "document/batch_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "document/display_name.h"
#include "platform/file_io.h"
#include "platform/secure_zero.h"

namespace tzo {

namespace {

// Above this size the messages name the large-file variant of the operation.
constexpr std::int64_t kLargeFile = 2147483647;

}  // namespace

// Settings are handed around by value, so each copy wipes its own key when it goes out of scope,
// including the locals taken for each file below.
BatchFileSettings::~BatchFileSettings() {
    secureZero(fileKey.data(), fileKey.size());
}

// The cancel flag is an atomic and cannot be copied: it is held by reference, must outlive the
// engine, and is only read here.
BatchEngine::BatchEngine(UserPrompt& prompt, BatchProgress& progress,
                         const std::atomic<bool>& cancel, BatchSettingsSource settings)
    : prompt_(prompt), progress_(progress), cancel_(cancel), settings_(std::move(settings)) {}

bool BatchEngine::runBatch(const std::vector<std::string>& paths) {
    progress_.reset();
    outcomes_.clear();
    cancelled_ = false;
    // Paths beyond the limit are dropped without an outcome, so a caller can tell by comparing
    // counts.
    const int count = static_cast<int>(std::min<std::size_t>(paths.size(), kMaxBatchFiles));
    std::int64_t total = 0;
    bool lastSizeRead = true;
    for (int i = 0; i < count; ++i) {
        std::int64_t size = getFileSize(paths[static_cast<std::size_t>(i)], lastSizeRead);
        progress_.fileSizes[static_cast<std::size_t>(i)] = size;
        total += size;
    }
    progress_.fileCount = count;
    progress_.totalSize = total;
    const std::vector<std::string> list(paths.begin(), paths.begin() + count);
    // The key is passed as a callback, so the settings are fetched only if batchOutputs asks for
    // it. An empty output name means that none could be determined.
    const std::vector<std::string> outputs = batchOutputs(list, options_.direction, [this] {
        BatchFileSettings settings = settings_();
        return makeKeyBytes(settings.fileKey.data());
    });
    const std::vector<Collision> collisions = findCollisions(list, outputs);
    std::vector<std::string> existing;
    if (!options_.replaceExisting) {
        // Taken once, before the first file is written, so outputs that this batch creates itself
        // are not mistaken for existing ones.
        existing = existingOutputs(outputs);
    }

    for (int i = 0; i < count; ++i) {
        if (cancel_.load()) {
            cancelled_ = true;
            break;
        }
        progress_.currentIndex = i;
        const auto index = static_cast<std::size_t>(i);
        const std::string& path = list[index];
        const std::string& output = outputs[index];
        // A collision is tested first because --force does not lift it, whereas existing is empty
        // when replacing is allowed.
        if (collisions[index].status != TzoStatus::ok) {
            refuseCollision(path, collisions[index]);
        } else if (!output.empty() &&
                   std::find(existing.begin(), existing.end(), output) != existing.end()) {
            refuseExisting(path, output);
        } else {
            processFile(path);
        }
    }
    return lastSizeRead;
}

bool BatchEngine::decrypts(const std::string& path) const {
    return batchDecrypts(path, options_.direction);
}

void BatchEngine::processFile(const std::string& path) {
    if (decrypts(path)) {
        decryptFile(path);
    } else {
        encryptFile(path);
    }
    // Relies on the call above having added exactly one outcome, which finishFile does. The status
    // matters when the last file is stopped: the loop in runBatch then ends without looking at the
    // cancel flag again.
    const TzoStatus status = outcomes_.back().status;
    if (status == TzoStatus::cancelled || status == TzoStatus::cancelledExistingKept) {
        cancelled_ = true;
    }
}

namespace {

// What names one place in a folder, whichever way the path spells the
// folder (relative, through a link): the folder's device and inode, and the
// name. A linked file is the place it leads to, where it is read or written.
// Paths whose folder cannot be examined are compared as written.
std::string placeOf(const std::string& path) {
    std::string target;
    // A true result is an error; the path as written then has to do.
    if (writeThroughTarget(path, target)) {
        target = path;
    }
    struct stat st {};
    if (::stat(parentFolder(target).c_str(), &st) != 0) {
        return "path:" + target;
    }
    // With device 5 and inode 12, both out/a.tzo and ./out/a.tzo become "5:12/a.tzo". The "path:"
    // prefix above keeps the fallback from equalling such a name.
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + fileName(target);
}

}  // namespace

// Compares each output with the outputs and sources of all other files. With report.txt and
// report.doc both going to report.tzo, each is refused and names the other, so neither wins by its
// position in the list.
std::vector<BatchEngine::Collision> BatchEngine::findCollisions(
    const std::vector<std::string>& paths, const std::vector<std::string>& outputNames) const {
    std::vector<std::string> sources;
    std::vector<std::string> outputs;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        sources.push_back(placeOf(paths[i]));
        outputs.push_back(outputNames[i].empty() ? std::string() : placeOf(outputNames[i]));
    }
    std::vector<Collision> collisions(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (outputs[i].empty()) {
            continue;  // refused by its own check when its turn comes
        }
        for (std::size_t j = 0; j < paths.size(); ++j) {
            if (j == i) {
                continue;
            }
            if (outputs[j] == outputs[i]) {
                collisions[i] = {TzoStatus::sameDestination, paths[j]};
                break;
            }
            // The second condition leaves out the file's own source listed again under another
            // spelling, which is not another source.
            if (sources[j] == outputs[i] && sources[j] != sources[i]) {
                collisions[i] = {TzoStatus::destinationIsAnotherSource, paths[j]};
                break;
            }
        }
    }
    return collisions;
}

// Refuses without opening the file; the outcome names the output that is in the way.
void BatchEngine::refuseExisting(const std::string& path, const std::string& output) {
    TzoResult result;
    result.status = TzoStatus::destinationExists;
    result.destination = output;
    record(path, result, !decrypts(path));
    reportFile(tzoStatusText(result.status), {output}, output, result);
}

void BatchEngine::refuseCollision(const std::string& path, const Collision& collision) {
    BatchFileOutcome outcome;
    outcome.path = path;
    outcome.status = collision.status;
    // Tells which operation was refused; nothing has been encrypted.
    outcome.encrypted = !decrypts(path);
    outcome.otherPath = collision.otherPath;
    outcomes_.push_back(outcome);
    prompt_.showMessage(std::string(tzoStatusText(collision.status)) + "\n" + displayName(path) +
                            "\n" + displayName(collision.otherPath),
                        MessageStyle::plain);
}

std::int64_t BatchEngine::getFileSize(const std::string& path, bool& ok) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // errno is captured first, before building the message can change it.
        const std::error_code reason(errno, std::generic_category());
        ok = false;
        prompt_.showMessage(std::string(batch_messages::kSizeError) + "\n" + fileLine(path, reason),
                            MessageStyle::error);
        return 0;
    }
    // A folder, pipe or device has no size to take; it is refused, with
    // what it is, when its turn comes.
    ok = S_ISREG(st.st_mode);
    return ok ? static_cast<std::int64_t>(st.st_size) : 0;
}

// Runs as the callback of both operations after each chunk; returning false asks them to stop.
bool BatchEngine::countChunk(std::int64_t bytes) {
    progress_.currentDone += bytes;
    progress_.totalDone += bytes;
    progress_.progressStarted = true;
    return !cancel_.load();
}

void BatchEngine::record(const std::string& path, const TzoResult& result, bool encrypted) {
    outcomes_.push_back({path, result.status, result.destination, encrypted, {}});
}

void BatchEngine::reportFile(const char* base, const std::vector<std::string>& files,
                             const std::string& reasonFor, const TzoResult& result) {
    std::string text = base;
    for (const std::string& file : files) {
        text += "\n";
        // Only the file that the error concerns carries the system's reason; others are listed
        // without one.
        text += fileLine(file, file == reasonFor ? result.error : std::error_code{});
    }
    prompt_.showMessage(text, MessageStyle::plain);
}

bool BatchEngine::encryptFile(const std::string& path) {
    BatchFileSettings settings = settings_();
    TzoEncryptParams params;
    params.method = settings.method;
    params.key = makeKeyBytes(settings.fileKey.data());
    // Only the low byte is kept: 258 would be stored as 2.
    params.encodingCode = static_cast<std::uint8_t>(settings.encoding & 0xFF);
    params.replace =
        options_.replaceExisting ? ReplacePolicy::replace : ReplacePolicy::keepExisting;

    // The per-file count restarts here, while totalDone runs on over the whole batch.
    progress_.currentDone = 0;
    TzoResult result =
        tzo::encryptFile(path, params, suite_, [this](std::int64_t n) { return countChunk(n); });
    // The info block holds the size taken before reading (0 when the source
    // could not even be opened).
    const bool large = result.info.length() > kLargeFile;
    finishFile(path, result, true,
               large ? batch_messages::kEncryptInputLarge : batch_messages::kEncryptInput,
               large ? batch_messages::kEncryptOutputLarge : batch_messages::kEncryptOutput);
    return true;
}

bool BatchEngine::decryptFile(const std::string& path) {
    BatchFileSettings settings = settings_();
    KeyBytes key = makeKeyBytes(settings.fileKey.data());

    progress_.currentDone = 0;
    TzoResult result = tzo::decryptFile(
        path, key, suite_, [this](std::int64_t n) { return countChunk(n); },
        options_.replaceExisting ? ReplacePolicy::replace : ReplacePolicy::keepExisting);
    finishFile(path, result, false, batch_messages::kDecryptInput, batch_messages::kDecryptOutput);
    return true;
}

// Both operations end here. The outcome is recorded before any message is shown, and success shows
// none.
void BatchEngine::finishFile(const std::string& path, const TzoResult& result, bool encrypted,
                             const char* inputMessage, const char* outputMessage) {
    header_ = result.header;
    info_ = result.info;
    record(path, result, encrypted);
    // Each message names the file it is about: the source when reading it
    // failed or it was refused, the output when writing failed, and the
    // output that a stop left behind (or kept) so that the user can find it.
    const std::string& output = result.destination.empty() ? path : result.destination;
    switch (result.status) {
        case TzoStatus::ok:
            break;
        case TzoStatus::cancelled:
        case TzoStatus::cancelledExistingKept:
        case TzoStatus::destinationExists:
            reportFile(tzoStatusText(result.status), {output}, output, result);
            break;
        case TzoStatus::truncated:
        case TzoStatus::truncatedExistingKept:
            // Both files are named, but the reason goes with the source.
            reportFile(tzoStatusText(result.status), {path, output}, path, result);
            break;
        case TzoStatus::sourceOpenFailed:
        case TzoStatus::sourceReadFailed:
            reportFile(inputMessage, {path}, path, result);
            break;
        case TzoStatus::destinationOpenFailed:
        case TzoStatus::writeFailed:
            reportFile(outputMessage, {output}, output, result);
            break;
        // Other refusals have no message of their own here, so the status text is shown with the
        // source.
        default:
            reportFile(tzoStatusText(result.status), {path}, path, result);
            break;
    }
}

}  // namespace tzo
