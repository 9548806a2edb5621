#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cipher/camellia.h"
#include "formats/settings_record.h"
#include "platform/locked_memory.h"

namespace tzo {

// The texts that the document shows, each in an error box, when the settings
// file cannot be read or written. This layer only reports; it never shows.
namespace init_file_text {
inline constexpr std::string_view kLoadFailed = "エラー発生！！：CInitFile::loadFile";
inline constexpr std::string_view kSaveOpenFailed =
    "エラー発生！！：iniファイルの保存に失敗しました（オープンできません）:CInitFile::saveFile";
inline constexpr std::string_view kSaveFailed = "エラー発生！！：InitFile::saveFile";
inline constexpr std::string_view kReplaceFailed = "iniファイルの置き換えに失敗しました";
inline constexpr std::string_view kChangedUnreadable =
    "設定ファイルが他のプログラムによって読み込めない内容に変わっていたため、"
    "この設定は保存しませんでした。設定ファイルはそのままです。";
inline constexpr std::string_view kSyncFailed =
    "エラー発生！！：iniファイルをディスクに確定できませんでした:CInitFile::saveFile";
}  // namespace init_file_text

enum class InitSaveOutcome {
    saved,              // the settings file now holds the record
    openFailed,         // the temporary file cannot be created
    writeFailed,        // writing, syncing or closing the temporary file failed
    replaceFailed,      // the complete temporary file could not take the file's place
    refused,            // the file could not be read at load time and is left as it is
    changedUnreadable,  // since the load, the file became one that cannot be read: it is kept
};

struct InitSaveResult {
    InitSaveOutcome outcome = InitSaveOutcome::saved;
    // The system's reason of a failure; after `saved` it may still hold the
    // failure to sync the folder, which leaves the file replaced.
    std::error_code error;
    // The folder that is missing and could not be made, when that is what
    // stopped the save: its name goes with the reason.
    std::string folder;

    bool succeeded() const { return outcome == InitSaveOutcome::saved; }
    // The text the user is to see; empty when there is none.
    std::string_view message() const;
    // The text with the file's path and the system's reason; also for a
    // replaced file whose folder could not be synced. Empty when all went well.
    std::string report(const std::string& path) const;
};

enum class InitLoadOutcome {
    loaded,      // the whole record came from the file
    truncated,   // the file ended early: its decrypted prefix lies over the record
    readError,   // reading failed part-way: as truncated, but the file is kept
    created,     // no file or an empty one: the record got the defaults and was saved
    unreadable,  // the file exists but cannot be opened or measured; the record is untouched
    damaged,     // the file decrypts into a record that cannot be ours: the record keeps
                 // the defaults
};

struct InitLoadResult {
    InitLoadOutcome outcome = InitLoadOutcome::loaded;
    // How many times the load-failure text is due: twice when not even the
    // record's key (32 bytes) could be read, once when a later block failed.
    int readFailures = 0;
    std::error_code error;
    // After `created`: how writing the new file went.
    InitSaveResult creation;

    // Every text the user is to see, in order.
    std::vector<std::string_view> messages() const;
    // The same texts, each followed by the file's path and the system's
    // reason where there is one.
    std::vector<std::string> reports(const std::string& path) const;
    // A missing file was to be created and that did not fully succeed.
    bool creationFailed() const {
        return outcome == InitLoadOutcome::created && !creation.report({}).empty();
    }
};

// Owns the settings record and its file. The file holds the record's 16752
// bytes under two layers of Camellia-256, block by block with no chaining:
// an outer layer under a key derived afresh from two built-in constants, and
// an inner layer (not over the first 32 bytes) under the record's own key,
// recordKey. Key tables and the derived key exist only during a load or a
// save and are wiped afterwards.
class CInitFile final {
  public:
    explicit CInitFile(std::string path);
    ~CInitFile();
    CInitFile(const CInitFile&) = delete;
    CInitFile& operator=(const CInitFile&) = delete;

    void setDefaults();

    // Decrypts the file over the record. Bytes past the record's size are
    // never read. A missing or empty file is created with the defaults. A
    // file that exists but cannot be read (a dangling link included), or
    // whose record is not intact (isIntactRecord), is left alone, and from
    // then on saveFile() refuses to replace it (mayOverwrite() turns false):
    // writing the defaults over it would lose the user's keys. A damaged
    // record is replaced by the defaults in memory.
    InitLoadResult loadFile();

    // Encrypts the record into a temporary file in the same folder (mode
    // 0600), syncs it and renames it over the settings file, so that the old
    // file stays whole until the new one is complete; no temporary file
    // outlives a failure. Saving the same record twice gives the same bytes.
    // A settings file that is a symbolic link is written through: the file
    // it points to is replaced, the link stays.
    // Creates the file's folder (mode 0700) when it is missing.
    // Takes no lock: loadFile() and saveChanges() call it under theirs.
    InitSaveResult saveFile();

    // The save at the end of a run that shares the file with others (two
    // editors open at once): under an exclusive lock on the file's folder,
    // the file is read afresh, the fields in which record() differs from
    // what the last load (or saveChanges) gave are laid over it
    // (mergeChangedFields), and the result is saved and becomes record().
    // So a change that another run wrote meanwhile survives, unless this run
    // changed the same field: the later writer wins that one. A file that
    // has since become unreadable or damaged is left alone
    // (changedUnreadable).
    InitSaveResult saveChanges();

    // False while the file on disk is one that the last load could not read.
    bool mayOverwrite() const { return mayOverwrite_; }

    SettingsRecord& record() { return *record_; }
    const SettingsRecord& record() const { return *record_; }
    const std::string& path() const { return path_; }

  private:
    // Reads the file over `target`. `created` here means that there is
    // nothing to read (no file, or an empty one); creating it is up to the
    // caller. A damaged record leaves the defaults in `target`.
    InitLoadResult readInto(SettingsRecord& target) const;

    // Both hold keys: kept in locked memory.
    LockedBox<SettingsRecord> record_;
    // The record as the last load or saveChanges() left it: what this run's
    // changes are told from.
    LockedBox<SettingsRecord> loaded_;
    std::string path_;
    CCamellia camellia_;
    bool mayOverwrite_ = true;
};

}  // namespace tzo
