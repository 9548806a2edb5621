#include "document/batch_selection.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "document/batch_progress.h"

namespace tzo {

namespace {

enum class NameKind { regularFile, folder, nothing, other };

NameKind kindOf(const std::string& name, std::string& systemReason) {
    std::error_code error;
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
    return absolute.lexically_normal().string();
}

void examineNames(const std::vector<std::string>& names, BatchSelection& selection) {
    for (const std::string& name : names) {
        std::string systemReason;
        switch (kindOf(name, systemReason)) {
            case NameKind::regularFile:
                selection.accepted.push_back(name);
                break;
            case NameKind::folder:
                selection.skipped.push_back({name, SkippedName::Reason::folder, {}});
                break;
            case NameKind::nothing:
                selection.skipped.push_back(
                    {name, SkippedName::Reason::missing, std::move(systemReason)});
                break;
            case NameKind::other:
                selection.skipped.push_back({name, SkippedName::Reason::notAFile, {}});
                break;
        }
    }
}

// The box for a name passed over: the reason, then the name as given.
void reportSkipped(const SkippedName& skipped, bool alone, UserPrompt& prompt) {
    namespace m = batch_selection_messages;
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
            return;  // these have messages of their own
    }
    text += skipped.name;
    prompt.showMessage(text, MessageStyle::information, caption);
}

}  // namespace

BatchListKind batchListKind(const std::vector<std::string>& paths, BatchDirection direction) {
    const auto decrypted = static_cast<std::size_t>(
        std::count_if(paths.begin(), paths.end(),
                      [direction](const std::string& p) { return batchDecrypts(p, direction); }));
    if (decrypted == 0) {
        return BatchListKind::encryptAll;
    }
    return decrypted == paths.size() ? BatchListKind::decryptAll : BatchListKind::mixed;
}

bool batchEncryptsAny(const std::vector<std::string>& paths, BatchDirection direction) {
    return std::any_of(paths.begin(), paths.end(),
                       [direction](const std::string& p) { return !batchDecrypts(p, direction); });
}

const char* batchQuestion(BatchListKind kind) {
    switch (kind) {
        case BatchListKind::decryptAll:
            return "全てのファイルの【復号化処理】を開始しますか？";
        case BatchListKind::mixed:
            return "【暗号化】、及び、【復号化】処理を開始しますか？";
        case BatchListKind::encryptAll:
            break;
    }
    return "全てのファイルの【暗号化処理】を開始しますか？";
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

bool BatchSelection::overLimit() const {
    return std::any_of(skipped.begin(), skipped.end(), [](const SkippedName& s) {
        return s.reason == SkippedName::Reason::overLimit;
    });
}

BatchSelection selectBatchFiles(const std::vector<std::string>& names,
                                const BatchSelectionRules& rules) {
    BatchSelection selection;
    selection.alone = names.size() == 1;
    if (rules.names == NameChecks::beforeAsking) {
        examineNames(names, selection);
    } else {
        selection.accepted = names;
    }
    const auto limit = static_cast<std::size_t>(kMaxBatchFiles);
    if (selection.accepted.size() > limit) {
        for (std::size_t i = limit; i < selection.accepted.size(); ++i) {
            selection.skipped.push_back(
                {selection.accepted[i], SkippedName::Reason::overLimit, {}});
        }
        selection.accepted.resize(limit);
    }
    if (rules.names == NameChecks::beforeAsking) {
        const int duplicate = findDuplicateName(selection.accepted);
        if (duplicate >= 0) {
            selection.skipped.push_back(
                {withoutExtension(selection.accepted[static_cast<std::size_t>(duplicate)]),
                 SkippedName::Reason::duplicate,
                 {}});
            selection.duplicateFound = true;
        }
    }
    return selection;
}

void reportBatchSelection(const BatchSelection& selection, UserPrompt& prompt,
                          const SkipListener& noteSkipped) {
    auto note = [&noteSkipped](const SkippedName& skipped) {
        if (noteSkipped) {
            noteSkipped(skipped);
        }
    };
    // The duplicate is said last, after the cut that may have made it.
    for (const SkippedName& skipped : selection.skipped) {
        if (skipped.reason != SkippedName::Reason::duplicate) {
            note(skipped);
            reportSkipped(skipped, selection.alone, prompt);
        }
    }
    if (selection.overLimit()) {
        prompt.showMessage(batch_selection_messages::kTooManyFiles, MessageStyle::plain);
    }
    for (const SkippedName& skipped : selection.skipped) {
        if (skipped.reason == SkippedName::Reason::duplicate) {
            note(skipped);
            prompt.showMessage(batch_selection_messages::kDuplicate + skipped.name,
                               MessageStyle::information,
                               batch_selection_messages::kDuplicateCaption);
        }
    }
}

std::string withoutExtension(const std::string& path) {
    // Walk back over four UTF-8 characters; continuation bytes are 10xxxxxx.
    std::size_t end = path.size();
    for (int removed = 0; removed < 4; ++removed) {
        if (end == 0) {
            return path;
        }
        --end;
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
    for (std::size_t first = 0; first < stems.size(); ++first) {
        for (std::size_t second = first + 1; second < stems.size(); ++second) {
            if (stems[first] == stems[second]) {
                return static_cast<int>(first);
            }
        }
    }
    return -1;
}

}  // namespace tzo
