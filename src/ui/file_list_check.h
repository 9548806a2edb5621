#pragma once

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
constexpr const char* kDuplicateCaption = "tzoEditor  処理対象に【同じファイル名】がありました。";
constexpr const char* kDuplicate =
    "指定されたパスに【同じファイル名】が含まれていました。\nこの処理は中止します。\n";
}  // namespace file_list_messages

// The files of a launch with files or of a drop, after the checks.
struct CheckedFileList {
    // Existing regular files, in the order named, at most kMaxBatchFiles.
    std::vector<std::string> accepted;
    // How many names were folders (each one reported).
    int foldersReported = 0;
    // Two names share all but their last four characters: nothing may run.
    bool duplicateFound = false;
};

// Examines the named paths in order: a regular file is accepted; a folder is
// reported and skipped; a name under which nothing (or something that is not
// a regular file, such as a pipe) exists is skipped silently. More than
// kMaxBatchFiles accepted files are cut to the first kMaxBatchFiles with the
// document's "too many files" message. Then the duplicate-name check runs
// and reports the first pair it finds.
CheckedFileList checkFileList(const std::vector<std::string>& names, UserPrompt& prompt);

// A path without its last four characters (a three-letter extension and its
// dot); a path of four characters or fewer stays whole.
std::string withoutExtension(const std::string& path);

// Index of the first path whose shortened form equals that of a later one,
// or -1. The shortened forms are compared as absolute, cleaned paths, so
// "a.txt" and "./a.tzo" meet as well.
int findDuplicateName(const std::vector<std::string>& paths);

}  // namespace tzo::ui
