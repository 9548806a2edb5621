#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cipher/cipher_suite.h"
#include "document/batch_outputs.h"
#include "document/batch_progress.h"
#include "document/user_prompt.h"
#include "formats/key_field.h"
#include "formats/tzo_container.h"

namespace tzo {

// The settings a batch reads for each file at the moment it starts that file,
// so that a change made meanwhile applies to the files after it.
struct BatchFileSettings {
    CipherMethod method = CipherMethod::camellia;
    KeyField fileKey{};
    std::int32_t encoding = 0;

    BatchFileSettings() = default;
    BatchFileSettings(const BatchFileSettings&) = default;
    BatchFileSettings& operator=(const BatchFileSettings&) = default;
    ~BatchFileSettings();
};
using BatchSettingsSource = std::function<BatchFileSettings()>;

// The message texts of the batch.
namespace batch_messages {
constexpr const char* kSizeError = "エラー発生！！：CtzoEditorDoc::getFileSize";
constexpr const char* kEncryptInput = "暗号化のファイル入力でエラー発生";
constexpr const char* kEncryptOutput = "暗号化のファイル出力でエラー発生";
constexpr const char* kEncryptInputLarge = "エラー発生！！：暗号化のファイル入力でエラー発生";
constexpr const char* kEncryptOutputLarge = "エラー発生！！：暗号化のファイル出力でエラー発生";
constexpr const char* kDecryptInput = "復号化のファイル入力でエラー発生";
constexpr const char* kDecryptOutput = "復号化のファイル出力でエラー発生";
}  // namespace batch_messages

// How a batch runs: which way its files go, and whether an output may take
// the place of a file that exists. The editor replaces them once the user
// has confirmed the list; the command-line tool only when told to.
struct BatchOptions {
    BatchDirection direction = BatchDirection::byName;
    bool replaceExisting = true;
};

// What became of one file of a batch.
struct BatchFileOutcome {
    std::string path;
    TzoStatus status = TzoStatus::ok;
    std::string destination;
    bool encrypted = false;  // false: decrypted, or skipped before its turn
    // The other file of the batch that a refused file's output collides with.
    std::string otherPath;
};

// Processes a list of files: every path whose last three characters are
// "tzo" is decrypted back to the file it came from, every other file is
// encrypted into a .tzo file beside it. Runs on one thread; owns its cipher
// suite and blocks, so nothing else in the program can disturb a running
// batch. Progress goes into a BatchProgress; `cancel` is polled after every
// chunk and before every file.
class BatchEngine final {
  public:
    BatchEngine(UserPrompt& prompt, BatchProgress& progress, const std::atomic<bool>& cancel,
                BatchSettingsSource settings);

    // Takes all sizes and names every output first, then processes the
    // files in order. Files whose outputs collide (two files with one
    // output, or an output that is another file of the list) are refused
    // without touching anything. True when the size of the last file could
    // be read.
    // Without replaceExisting, a file whose output exists when the batch
    // starts (or by the time its output is complete) is refused and the
    // existing file stays as it is.
    bool runBatch(const std::vector<std::string>& paths);
    void setOptions(const BatchOptions& options) { options_ = options; }
    // One entry per file that the last batch processed, in list order.
    const std::vector<BatchFileOutcome>& outcomes() const { return outcomes_; }
    // The last batch was stopped by the cancel flag before all its files
    // had their turn, or in the middle of one.
    bool cancelled() const { return cancelled_; }

    bool encryptFile(const std::string& path);
    bool decryptFile(const std::string& path);
    // Size in bytes; 0 and a message when the file cannot be examined.
    std::int64_t getFileSize(const std::string& path, bool& ok);

    // Header and info block (plaintext) of the last file processed.
    const TzoHeaderBlock& headerBlock() const { return header_; }
    const TzoInfoBlock& infoBlock() const { return info_; }

  private:
    // Why a file is refused before its turn, and the file it collides with.
    struct Collision {
        TzoStatus status = TzoStatus::ok;
        std::string otherPath;
    };
    bool decrypts(const std::string& path) const;
    std::vector<Collision> findCollisions(const std::vector<std::string>& paths,
                                          const std::vector<std::string>& outputs) const;
    void refuseCollision(const std::string& path, const Collision& collision);
    void refuseExisting(const std::string& path, const std::string& output);
    void processFile(const std::string& path);
    bool countChunk(std::int64_t bytes);
    // `base`, then a line for each file: the one named by `reasonFor`
    // carries the result's reason.
    void reportFile(const char* base, const std::vector<std::string>& files,
                    const std::string& reasonFor, const TzoResult& result);
    void record(const std::string& path, const TzoResult& result, bool encrypted);
    // Keeps the blocks and the outcome of a file and reports its failure.
    void finishFile(const std::string& path, const TzoResult& result, bool encrypted,
                    const char* inputMessage, const char* outputMessage);

    UserPrompt& prompt_;
    BatchProgress& progress_;
    const std::atomic<bool>& cancel_;
    BatchSettingsSource settings_;
    CCipherSuite suite_;
    TzoHeaderBlock header_;
    TzoInfoBlock info_;
    BatchOptions options_;
    std::vector<BatchFileOutcome> outcomes_;
    bool cancelled_ = false;
};

}  // namespace tzo
