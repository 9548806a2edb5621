#pragma once

#include <string>
#include <utility>

#include "document/text_view.h"

namespace tzo::test {

// An edit control in memory.
class FakeTextView final : public TextView {
  public:
    std::u16string text() const override { return text_; }
    bool setText(std::u16string text) override {
        text_ = std::move(text);
        ++setCount_;
        return true;
    }
    bool isModified() const override { return modified_; }
    void setModified(bool modified) override { modified_ = modified; }
    int setCount() const { return setCount_; }

  private:
    std::u16string text_;
    bool modified_ = false;
    int setCount_ = 0;
};

}  // namespace tzo::test
