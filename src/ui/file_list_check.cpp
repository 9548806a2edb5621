/*
 * Vets a list of named paths before anything is opened or run, and tells which way the accepted
 * ones would be processed. checkFileList does the vetting: it sorts each name by what exists on
 * disk, cuts the result to the batch limit and then looks for names that would collide.
 * classifyFileList and promptLineFor go by the spelling of the paths alone and never touch the
 * disk. Nothing is kept between calls; problems reach the user through the prompt and the caller
 * through the returned struct.
 */
#include "ui/file_list_check.h"

#include <filesystem>
#include <system_error>

#include "document/batch_progress.h"
#include "document/tzo_editor_doc.h"

namespace tzo::ui {

namespace {

bool endsWithTzo(const std::string& path) {
    // The length is tested first because size() - 3 would wrap around for a shorter path and
    // compare would then throw.
    return path.size() >= 3 && path.compare(path.size() - 3, 3, "tzo") == 0;
}

enum class NameKind { regularFile, folder, nothing };

NameKind kindOf(const std::string& name) {
    std::error_code error;
    // The overload with an error code does not throw, so a name that cannot be examined simply
    // counts as nothing. Links are followed: a link to a folder is a folder here.
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    if (error) {
        return NameKind::nothing;
    }
    if (std::filesystem::is_regular_file(status)) {
        return NameKind::regularFile;
    }
    if (std::filesystem::is_directory(status)) {
        return NameKind::folder;
    }
    return NameKind::nothing;
}

// The form two names are compared in: absolute and without "." or ".."
// steps, so that one file named twice in different ways is still one name.
std::string comparableForm(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return path;
    }
    // The cleaning works on the text only and resolves no links, so two links to one file remain
    // two names.
    return absolute.lexically_normal().string();
}

void reportFolder(const std::string& path, bool alone, UserPrompt& prompt) {
    std::string text =
        alone ? file_list_messages::kFolderAlone : file_list_messages::kFolderAmongOthers;
    text += path;
    prompt.showMessage(text, MessageStyle::information, file_list_messages::kFolderCaption);
}

}  // namespace

FileListKind classifyFileList(const std::vector<std::string>& paths) {
    std::size_t matching = 0;
    for (const std::string& path : paths) {
        if (endsWithTzo(path)) {
            ++matching;
        }
    }
    // Tested first: for an empty list the comparison below would be 0 == 0 and call it decryptAll.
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
    // Each round removes one whole character: "あ.txt" is 7 bytes long, and end goes 6, 5, 4, 3,
    // which leaves the three bytes of "あ".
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
        // The forms are worked out once per path, so the pair loops below only compare strings.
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

CheckedFileList checkFileList(const std::vector<std::string>& names, UserPrompt& prompt) {
    CheckedFileList result;
    const bool alone = names.size() == 1;
    for (const std::string& name : names) {
        switch (kindOf(name)) {
            case NameKind::regularFile:
                result.accepted.push_back(name);
                break;
            case NameKind::folder:
                reportFolder(name, alone, prompt);
                ++result.foldersReported;
                break;
            case NameKind::nothing:
                break;
        }
    }
    // The cut comes before the duplicate check, so a clash with a file beyond the limit is not
    // reported, and the pairwise search stays bounded.
    if (result.accepted.size() > static_cast<std::size_t>(kMaxBatchFiles)) {
        prompt.showMessage(document_messages::kTooManyFiles, MessageStyle::plain);
        result.accepted.resize(static_cast<std::size_t>(kMaxBatchFiles));
    }
    const int duplicate = findDuplicateName(result.accepted);
    // Index 0 is a valid find; only -1 means that no names clash. The accepted list stays filled
    // after a clash, so callers must look at duplicateFound as well.
    if (duplicate >= 0) {
        std::string text = file_list_messages::kDuplicate;
        text += withoutExtension(result.accepted[static_cast<std::size_t>(duplicate)]);
        prompt.showMessage(text, MessageStyle::information, file_list_messages::kDuplicateCaption);
        result.duplicateFound = true;
    }
    return result;
}

}  // namespace tzo::ui
