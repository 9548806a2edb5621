#pragma once

#include <string>

#include "formats/key_field.h"

namespace tzo {

// How a message box looks and which buttons it offers.
enum class MessageStyle {
    plain,        // OK button, no icon
    information,  // OK button, information icon
    error,        // OK button, error icon
    question,     // OK and Cancel buttons, question icon
};

enum class MessageAnswer { ok, cancel };

// A key asked for is typed once, or twice alike (a key about to encrypt).
enum class KeyEntry { once, twice };

// The document's only way to talk to the user. The editor shows message
// boxes, the command-line tool prints to stderr, tests answer from a script.
// May be called from a worker thread: the call returns once the user has
// answered, and implementations take care of showing it on their own thread.
class UserPrompt {
  public:
    virtual ~UserPrompt() = default;

    // `text` is UTF-8. An empty caption means the program's own name.
    virtual MessageAnswer showMessage(const std::string& text, MessageStyle style,
                                      const std::string& caption = {}) = 0;

    // The document is going away while its worker may be waiting here for
    // the UI thread to answer. From this call on, a message of another
    // thread that is waiting returns at once, and so does every later one,
    // unshown: Cancel for a question, OK otherwise. Messages of the calling
    // thread (the UI thread, which destroys the document and may still
    // report a failed save of the settings) are shown as before. The default
    // does nothing, which suits prompts that never wait for another thread.
    virtual void stopAsking() {}

    // Asks for a key in a masked box (two for KeyEntry::twice, which must
    // agree) that keeps the key rules of the settings dialog; `text` says which key. OK fills `key`
    // (key-field form, never empty); Cancel leaves it alone. The default answers Cancel, which
    // suits prompts that have no way to ask.
    virtual MessageAnswer askKey(const std::string& text, KeyField& key, KeyEntry entry) {
        (void)text;
        (void)key;
        (void)entry;
        return MessageAnswer::cancel;
    }
};

}  // namespace tzo
