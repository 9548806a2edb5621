#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tzo {

// The commands that load the text from a file or write it to one.
// `reopen` reads the document's own file again in an encoding the user names.
enum class TextCommand { open, save, saveAs, reopen };

// Who asked for a command. The outcome names it, so that each part of a
// window follows the commands it cares for: the recent-file list takes the
// texts opened through the menu and through itself, not dropped ones.
enum class TextCommandOrigin { menu, recentList, drop, startUp };

enum class TextCommandResult {
    done,     // loaded or written: the text belongs to the path and is unmodified
    failed,   // not done (the reason was shown, or the user stopped it): the
              // path, the modified state and the text are as they were before
    refused,  // not begun: another command was still running, or the user
              // declined to encrypt under the factory key
};

// How one command ended: reported once per command, on the thread that
// owns the document.
struct TextCommandOutcome {
    TextCommand command = TextCommand::open;
    TextCommandOrigin origin = TextCommandOrigin::menu;
    TextCommandResult result = TextCommandResult::failed;
    // The path the command was about (the one asked for; for a failed open
    // or save-as no longer the document's).
    std::string path;

    bool succeeded() const { return result == TextCommandResult::done; }
};

// What the document announces about its file commands, always on its own
// thread: a window disables the text while one runs and draws caption and
// lists from the outcome.
struct TextCommandEvents {
    // The long part of a command begins; from now until `finished` the text
    // must not change.
    std::function<void(TextCommand command)> started;
    std::function<void(const TextCommandOutcome& outcome)> finished;
};

}  // namespace tzo
