#pragma once

#include <string>

namespace tzo {

// What the document needs of the edit control that holds the text: its
// UTF-16 content, line breaks exactly as in the file, and its modify flag,
// which is the document's modified state.
class TextView {
  public:
    virtual ~TextView() = default;

    virtual std::u16string text() const = 0;
    // Takes the text over; a large text is not held twice.
    virtual void setText(std::u16string text) = 0;
    virtual bool isModified() const = 0;
    virtual void setModified(bool modified) = 0;
};

}  // namespace tzo
