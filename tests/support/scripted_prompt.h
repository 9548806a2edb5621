#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "document/user_prompt.h"

namespace tzo::test {

// Answers message boxes from a script and records what was shown. Questions
// take the next scripted answer (OK when the script is empty).
class ScriptedPrompt final : public UserPrompt {
  public:
    struct Shown {
        std::string text;
        MessageStyle style;
        std::string caption;
    };

    // The answer to questions once the script has run out.
    void setDefaultAnswer(MessageAnswer answer) {
        std::lock_guard<std::mutex> guard(mutex_);
        defaultAnswer_ = answer;
    }

    void answerNext(MessageAnswer answer) {
        std::lock_guard<std::mutex> guard(mutex_);
        answers_.push_back(answer);
    }

    MessageAnswer showMessage(const std::string& text, MessageStyle style,
                              const std::string& caption) override {
        std::lock_guard<std::mutex> guard(mutex_);
        shown_.push_back({text, style, caption});
        if (style != MessageStyle::question) {
            return MessageAnswer::ok;
        }
        if (answers_.empty()) {
            return defaultAnswer_;
        }
        MessageAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    // The next key asked for is typed as `text` (printable ASCII); an empty
    // text presses Cancel, as does a request the script has no key for.
    void typeKeyNext(std::string text) {
        std::lock_guard<std::mutex> guard(mutex_);
        keys_.push_back(std::move(text));
    }
    void cancelKeyNext() { typeKeyNext({}); }

    MessageAnswer askKey(const std::string& text, KeyField& key, KeyEntry entry) override {
        std::lock_guard<std::mutex> guard(mutex_);
        keyRequests_.push_back(text);
        keyEntries_.push_back(entry);
        if (keys_.empty() || keys_.front().empty()) {
            if (!keys_.empty()) {
                keys_.pop_front();
            }
            return MessageAnswer::cancel;
        }
        key.fill(0);
        const std::string typed = keys_.front();
        keys_.pop_front();
        for (std::size_t i = 0; i < typed.size() && i < key.size(); ++i) {
            key[i] = static_cast<std::uint8_t>(typed[i]);
        }
        return MessageAnswer::ok;
    }

    // The texts of the key requests so far.
    std::vector<std::string> keyRequests() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return keyRequests_;
    }
    std::vector<KeyEntry> keyEntries() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return keyEntries_;
    }

    std::vector<Shown> shown() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return shown_;
    }

    // Texts only, for compact comparisons.
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        shown_.clear();
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Shown& s : shown()) {
            out.push_back(s.text);
        }
        return out;
    }

  private:
    mutable std::mutex mutex_;
    std::deque<MessageAnswer> answers_;
    MessageAnswer defaultAnswer_ = MessageAnswer::ok;
    std::vector<Shown> shown_;
    std::deque<std::string> keys_;
    std::vector<std::string> keyRequests_;
    std::vector<KeyEntry> keyEntries_;
};

}  // namespace tzo::test
