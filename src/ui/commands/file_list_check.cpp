/*
 * Sorts a list of names into files a batch can take and names it passes over, telling the user
 * about problems as it finds them. checkFileList drives this: it looks up what each name is on
 * disk, cuts the list to kMaxBatchFiles, then searches the rest for two files with the same stem.
 * The accepted names keep the order given. Separately, classifyFileList and promptLineFor choose
 * the question to ask from how the paths end.
 */
#include "ui/commands/file_list_check.h"

#include <filesystem>
#include <system_error>

#include "document/batch_progress.h"
#include "document/tzo_editor_doc.h"

namespace tzo::ui {

namespace {

// Compares the last three bytes, with case and without asking for a dot: "a.tzo" and "atzo" match,
// "a.TZO" does not.
bool endsWithTzo(const std::string& path) {
    return path.size() >= 3 && path.compare(path.size() - 3, 3, "tzo") == 0;
}

enum class NameKind { regularFile, folder, nothing, other };

NameKind kindOf(const std::string& name, std::string& systemReason) {
    std::error_code error;
    // status follows symbolic links, so a link to a regular file counts as one. The error_code
    // overload keeps a missing name from throwing; other failures, such as a folder that may not
    // be searched, also end up as nothing, with the system's message as the reason.
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (error) {
        systemReason = error.message();
        return NameKind::nothing;
    }
    if (std::filesystem::is_regular_file(status)) {
        return NameKind::regularFile;
    }
    if (std::filesystem::is_directory(status)) {
        return NameKind::folder;
    }
    return NameKind::other;
}

// The form two names are compared in: absolute and without "." or ".."
// steps, so that one file named twice in different ways is still one name.
std::string comparableForm(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return path;
    }
    // This works on the text of the path and does not resolve symbolic links. In /w, both "x/../a"
    // and "a" become "/w/a".
    return absolute.lexically_normal().string();
}

// The box for a name passed over: the reason, then the name as given.
void reportSkipped(const SkippedName& skipped, bool alone, UserPrompt& prompt) {
    namespace m = file_list_messages;
    std::string text;
    const char* caption = m::kFolderCaption;
    switch (skipped.reason) {
        case SkippedName::Reason::folder:
            text = alone ? m::kFolderAlone : m::kFolderAmongOthers;
            break;
        case SkippedName::Reason::missing:
            text = alone ? m::kMissingAlone : m::kMissingAmongOthers;
            caption = m::kMissingCaption;
            break;
        case SkippedName::Reason::notAFile:
            text = m::kNotAFile;
            caption = m::kNotAFileCaption;
            break;
        case SkippedName::Reason::overLimit:
        case SkippedName::Reason::duplicate:
            // Returning before showMessage avoids a box for each name over the limit;
            // checkFileList shows one for all of them.
            return;  // these have messages of their own
    }
    text += skipped.name;
    prompt.showMessage(text, MessageStyle::information, caption);
}

}  // namespace

FileListKind classifyFileList(const std::vector<std::string>& paths) {
    std::size_t matching = 0;
    for (const std::string& path : paths) {
        if (endsWithTzo(path)) {
            ++matching;
        }
    }
    // An empty list also lands here and counts as encryptAll. With three paths, two matches give
    // mixed and three give decryptAll.
    if (matching == 0) {
        return FileListKind::encryptAll;
    }
    return matching == paths.size() ? FileListKind::decryptAll : FileListKind::mixed;
}

const char* promptLineFor(FileListKind kind) {
    switch (kind) {
        case FileListKind::decryptAll:
            return "全てのファイルの【復号化処理】を開始しますか？";
        case FileListKind::mixed:
            return "【暗号化】、及び、【復号化】処理を開始しますか？";
        case FileListKind::encryptAll:
            break;
    }
    return "全てのファイルの【暗号化処理】を開始しますか？";
}

std::string withoutExtension(const std::string& path) {
    // Walk back over four UTF-8 characters; continuation bytes are 10xxxxxx.
    std::size_t end = path.size();
    // Four characters go, whatever they are; no dot is looked for. "abc.tzo" becomes "abc", while
    // a path of four characters or fewer, such as ".txt", comes back whole rather than empty.
    for (int removed = 0; removed < 4; ++removed) {
        if (end == 0) {
            return path;
        }
        --end;
        // Steps back to the lead byte, so a multibyte character counts once and is not cut in
        // half. In "xaあbc" the end moves from 7 to 6, 5, 2 and 1, which leaves "x".
        while (end > 0 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) {
            --end;
        }
    }
    return end == 0 ? path : path.substr(0, end);
}

int findDuplicateName(const std::vector<std::string>& paths) {
    std::vector<std::string> stems;
    stems.reserve(paths.size());
    for (const std::string& path : paths) {
        stems.push_back(comparableForm(withoutExtension(path)));
    }
    // Returns the index of the earlier file of the first matching pair: for "b.txt", "a.txt",
    // "a.tzo" the stems of the last two agree and the result is 1.
    for (std::size_t first = 0; first < stems.size(); ++first) {
        for (std::size_t second = first + 1; second < stems.size(); ++second) {
            if (stems[first] == stems[second]) {
                return static_cast<int>(first);
            }
        }
    }
    return -1;
}

std::string skipReasonText(const SkippedName& skipped) {
    switch (skipped.reason) {
        case SkippedName::Reason::folder:
            return "フォルダです。スキップします。";
        case SkippedName::Reason::missing:
            return "ファイルが見つかりません（" + skipped.systemReason + "）。スキップします。";
        case SkippedName::Reason::notAFile:
            return "通常のファイルではありません。スキップします。";
        case SkippedName::Reason::overLimit:
            return "一度に処理できるファイルの数を超えています。スキップします。";
        case SkippedName::Reason::duplicate:
            return "同じファイル名が含まれています。処理を中止します。";
    }
    return {};
}

CheckedFileList checkFileList(const std::vector<std::string>& names, UserPrompt& prompt,
                              const SkipListener& noteSkipped) {
    CheckedFileList result;
    // Counts the names as given, not the accepted ones, so the wording for a single name is used
    // just when nothing else was passed.
    const bool alone = names.size() == 1;
    auto skip = [&](SkippedName skipped) {
        if (noteSkipped) {
            noteSkipped(skipped);
        }
        reportSkipped(skipped, alone, prompt);
        // The move comes last because the listener and the message box still read the entry.
        result.skipped.push_back(std::move(skipped));
    };
    for (const std::string& name : names) {
        std::string systemReason;
        switch (kindOf(name, systemReason)) {
            case NameKind::regularFile:
                result.accepted.push_back(name);
                break;
            case NameKind::folder:
                skip({name, SkippedName::Reason::folder, {}});
                break;
            case NameKind::nothing:
                skip({name, SkippedName::Reason::missing, std::move(systemReason)});
                break;
            case NameKind::other:
                skip({name, SkippedName::Reason::notAFile, {}});
                break;
        }
    }
    const auto limit = static_cast<std::size_t>(kMaxBatchFiles);
    if (result.accepted.size() > limit) {
        // The names past the limit are recorded before resize drops them. With a limit of 10 and
        // 12 accepted files, indexes 10 and 11 would be reported.
        for (std::size_t i = limit; i < result.accepted.size(); ++i) {
            skip({result.accepted[i], SkippedName::Reason::overLimit, {}});
        }
        prompt.showMessage(document_messages::kTooManyFiles, MessageStyle::plain);
        result.accepted.resize(limit);
    }
    // Runs on the shortened list, so a clash with a name cut off above is not reported.
    const int duplicate = findDuplicateName(result.accepted);
    if (duplicate >= 0) {
        const std::string stem =
            withoutExtension(result.accepted[static_cast<std::size_t>(duplicate)]);
        if (noteSkipped) {
            noteSkipped({stem, SkippedName::Reason::duplicate, {}});
        }
        prompt.showMessage(file_list_messages::kDuplicate + stem, MessageStyle::information,
                           file_list_messages::kDuplicateCaption);
        // The accepted files stay in the result and nothing is added to skipped, so callers must
        // test this flag before they use the list.
        result.duplicateFound = true;
    }
    return result;
}

}  // namespace tzo::ui
