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
};

}  // namespace tzo::test
