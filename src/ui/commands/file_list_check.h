#pragma once

#include <functional>
#include <string>
#include <vector>

#include "document/user_prompt.h"

namespace tzo::ui {

// Which way a list of files goes, told by the last three characters of each
// path ("tzo" is decrypted, anything else encrypted).
enum class FileListKind { encryptAll = 0, decryptAll = 1, mixed = 2 };

// Compares the last three characters with "tzo" exactly (case matters, no
// dot is looked for). An empty list counts as encryptAll.
FileListKind classifyFileList(const std::vector<std::string>& paths);
// The question CDragApStart asks for a list of this kind (UTF-8).
const char* promptLineFor(FileListKind kind);

namespace file_list_messages {
constexpr const char* kFolderCaption = "tzoEditor  処理対象に【フォルダ】がありました。";
constexpr const char* kFolderAlone =
    "指定されたパスが【フォルダ】です。\n【ファイル】を指定して下さい。\n";
constexpr const char* kFolderAmongOthers =
    "指定されたパスに【フォルダ】が含まれていました。\nこの指定された処理はスキップします。\n"
    "【ファイル】を指定して下さい。\n";
constexpr const char* kMissingCaption =
    "tzoEditor  処理対象に【見つからないファイル】がありました。";
constexpr const char* kMissingAlone =
    "指定されたパスに【ファイル】が見つかりません。\n【ファイル】を指定して下さい。\n";
constexpr const char* kMissingAmongOthers =
    "指定されたパスに【見つからないファイル】が含まれていました。\n"
    "この指定された処理はスキップします。\n";
constexpr const char* kNotAFileCaption =
    "tzoEditor  処理対象に【ファイル以外のもの】がありました。";
constexpr const char* kNotAFile =
    "指定されたパスは【ファイル】ではありません。\nこの指定された処理はスキップします。\n";
constexpr const char* kDuplicateCaption = "tzoEditor  処理対象に【同じファイル名】がありました。";
constexpr const char* kDuplicate =
    "指定されたパスに【同じファイル名】が含まれていました。\nこの処理は中止します。\n";
}  // namespace file_list_messages

// A name that the checks passed over, or the name that stopped them.
struct SkippedName {
    enum class Reason {
        folder,     // a folder: only files are processed
        missing,    // nothing could be found under the name
        notAFile,   // something other than a regular file, such as a pipe
        overLimit,  // beyond the first kMaxBatchFiles accepted files
        duplicate,  // shares its name with another file: nothing runs
    };
    // As named (for `duplicate`, the shortened name the two share).
    std::string name;
    Reason reason = Reason::missing;
    // The system's words for why a missing name could not be examined.
    std::string systemReason;
};

// Why a name was passed over, in a few words for the terminal (UTF-8).
std::string skipReasonText(const SkippedName& skipped);

// The files of a launch with files or of a drop, after the checks.
struct CheckedFileList {
    // Existing regular files, in the order named, at most kMaxBatchFiles.
    std::vector<std::string> accepted;
    // Every name that was passed over, in the order named.
    std::vector<SkippedName> skipped;
    // Two names share all but their last four characters: nothing may run.
    bool duplicateFound = false;
};

// Examines the named paths in order: a regular file is accepted; a folder, a
// name under which nothing exists and something that is not a regular file
// (such as a pipe) are each reported and skipped. More than kMaxBatchFiles
// accepted files are cut to the first kMaxBatchFiles with the document's
// "too many files" message. Then the duplicate-name check runs and reports
// the first pair it finds. `noteSkipped`, when given, hears of every name
// passed over (and of the duplicate) before its message is shown, so that a
// start from a terminal can name them there.
using SkipListener = std::function<void(const SkippedName&)>;
CheckedFileList checkFileList(const std::vector<std::string>& names, UserPrompt& prompt,
                              const SkipListener& noteSkipped = {});

// A path without its last four characters (a three-letter extension and its
// dot); a path of four characters or fewer stays whole.
std::string withoutExtension(const std::string& path);

// Index of the first path whose shortened form equals that of a later one,
// or -1. The shortened forms are compared as absolute, cleaned paths, so
// "a.txt" and "./a.tzo" meet as well.
int findDuplicateName(const std::vector<std::string>& paths);

}  // namespace tzo::ui
