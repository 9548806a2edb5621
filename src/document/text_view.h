#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tzo {

// Receives a text in consecutive pieces.
class TextSink {
  public:
    // Called once, before the first piece: the pieces will hold at most
    // `units` UTF-16 units in all.
    virtual void expect(std::size_t units) = 0;
    virtual void append(std::u16string_view piece) = 0;

  protected:
    ~TextSink() = default;
};

// What the document needs of the edit control that holds the text: its
// UTF-16 content, line breaks exactly as in the file, and its modify flag,
// which is the document's modified state.
class TextView {
  public:
    virtual ~TextView() = default;

    virtual std::u16string text() const = 0;
    // Hands text() to `sink` in pieces. A view that does not hold its text as
    // one string overrides this, so that saving a large text does not copy
    // all of it once more.
    virtual void readText(TextSink& sink) const {
        const std::u16string whole = text();
        sink.expect(whole.size());
        sink.append(whole);
    }
    // Takes the text over; a large text is not held twice. False when the
    // user stopped the hand-over before the whole text was in: the view then
    // keeps the text it had.
    virtual bool setText(std::u16string text) = 0;
    virtual bool isModified() const = 0;
    virtual void setModified(bool modified) = 0;
};

}  // namespace tzo
