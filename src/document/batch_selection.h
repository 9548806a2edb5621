#pragma once

#include <functional>
#include <string>
#include <vector>

#include "document/batch_outputs.h"
#include "document/user_prompt.h"

namespace tzo {

// Which way a list of files goes as a whole, as the question before a batch
// names it.
enum class BatchListKind { encryptAll, decryptAll, mixed };

// Every file of `paths` goes one way (an empty list counts as encryptAll).
BatchListKind batchListKind(const std::vector<std::string>& paths,
                            BatchDirection direction = BatchDirection::byName);
// True when a batch of `paths` would encrypt at least one file.
bool batchEncryptsAny(const std::vector<std::string>& paths, BatchDirection direction);
// The question asked before a batch of this kind is run (UTF-8).
const char* batchQuestion(BatchListKind kind);

namespace batch_selection_messages {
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
constexpr const char* kTooManyFiles =
    "一度に処理できるファイルは260個までです。\n残りのファイルは処理しません。";
}  // namespace batch_selection_messages

// A name that the selection passed over, or the name that stopped it.
struct SkippedName {
    enum class Reason {
        folder,     // a folder: only files are processed
        missing,    // nothing could be found under the name
        notAFile,   // something other than a regular file, such as a pipe
        overLimit,  // beyond the first kMaxBatchFiles files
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

// When the names of a list are looked at. The editor asks about a list as a
// whole, so it looks before asking and stops at two files of one name; the
// command-line tool reports each file that cannot be processed at its turn,
// with the batch's own reasons, and leaves clashing outputs to the batch.
enum class NameChecks { beforeAsking, atEachTurn };

struct BatchSelectionRules {
    BatchDirection direction = BatchDirection::byName;
    NameChecks names = NameChecks::beforeAsking;
};

// The files a batch takes from a list of names.
struct BatchSelection {
    // In the order named, at most kMaxBatchFiles.
    std::vector<std::string> accepted;
    // Every name passed over, in the order named; those over the limit last.
    std::vector<SkippedName> skipped;
    // Two accepted names share all but their last four characters: nothing
    // may run. The shortened name they share is in `skipped`, last.
    bool duplicateFound = false;
    // Only the editor's check of a lone name speaks of "the" path.
    bool alone = false;

    bool overLimit() const;
    BatchListKind kind(BatchDirection direction = BatchDirection::byName) const {
        return batchListKind(accepted, direction);
    }
};

// The one rule for which files a batch takes. With NameChecks::beforeAsking
// a regular file is accepted and a folder, a name under which nothing exists
// and anything else (such as a pipe) is passed over; the accepted files are
// then cut to the first kMaxBatchFiles, and two of one name stop the list.
// With NameChecks::atEachTurn only the cut is made.
BatchSelection selectBatchFiles(const std::vector<std::string>& names,
                                const BatchSelectionRules& rules = {});

// Says what the selection passed over, as the editor does: a box for each
// name passed over, one for the cut, one for a duplicate. `noteSkipped`,
// when given, hears of each name (and of the duplicate) before its box, so
// that a start from a terminal can name them there.
using SkipListener = std::function<void(const SkippedName&)>;
void reportBatchSelection(const BatchSelection& selection, UserPrompt& prompt,
                          const SkipListener& noteSkipped = {});

// A path without its last four characters (a three-letter extension and its
// dot); a path of four characters or fewer stays whole.
std::string withoutExtension(const std::string& path);

// Index of the first path whose shortened form equals that of a later one,
// or -1. The shortened forms are compared as absolute, cleaned paths, so
// "a.txt" and "./a.tzo" meet as well.
int findDuplicateName(const std::vector<std::string>& paths);

}  // namespace tzo
