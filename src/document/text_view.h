#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "document/line_breaks.h"
#include "platform/secure_zero.h"

namespace tzo {

// Receives a text in consecutive pieces.
class TextSink {
  public:
    // Called once, before the first piece: the pieces will hold at most
    // `units` UTF-16 units in all.
    virtual void expect(std::size_t units) = 0;
    virtual void append(std::u16string_view piece) = 0;
    // A piece in which every U+2029 stands for `lineBreak`: its lines and
    // breaks one by one, which a sink that can take the piece whole does
    // faster. A view that joins its lines so hands a large text over in a
    // few calls instead of two a line.
    virtual void appendLines(std::u16string_view piece, std::u16string_view lineBreak) {
        std::size_t start = 0;
        for (std::size_t at = piece.find(kParagraphSeparator); at != std::u16string_view::npos;
             at = piece.find(kParagraphSeparator, start)) {
            append(piece.substr(start, at - start));
            append(lineBreak);
            start = at + 1;
        }
        append(piece.substr(start));
    }

  protected:
    ~TextSink() = default;
};

// A text that stays as it was taken, readable from any thread.
class TextSource {
  public:
    virtual ~TextSource() = default;
    virtual void readText(TextSink& sink) const = 0;
};

// What the document needs of the edit control that holds the text: its
// UTF-16 content, line breaks exactly as in the file, and its modify flag,
// which is the document's modified state.
//
// Threads: text(), readText(), snapshot(), isModified() and setModified()
// are called on the thread that owns the view. setText() may come from the
// document's worker: a view bound to its own thread then takes the text
// over there and returns once it is in (or was stopped).
class TextView {
  public:
    virtual ~TextView() = default;

    virtual std::u16string text() const = 0;
    // Hands text() to `sink` in pieces. A view that does not hold its text as
    // one string overrides this, so that saving a large text does not copy
    // all of it once more.
    virtual void readText(TextSink& sink) const {
        std::u16string whole = text();
        sink.expect(whole.size());
        sink.append(whole);
        secureZero(whole.data(), whole.size() * sizeof(char16_t));
    }
    // A copy of the text for the document's worker to read while the view
    // goes on showing it. A view keeps it as cheap as it can; this one
    // copies text().
    virtual std::unique_ptr<const TextSource> snapshot() const;
    // Takes the text over; a large text is not held twice. False when the
    // user stopped the hand-over before the whole text was in: the view then
    // keeps the text it had.
    virtual bool setText(std::u16string text) = 0;
    virtual bool isModified() const = 0;
    virtual void setModified(bool modified) = 0;
};

// A text held as one string.
class StringTextSource final : public TextSource {
  public:
    explicit StringTextSource(std::u16string text) : text_(std::move(text)) {}
    ~StringTextSource() override { secureZero(text_.data(), text_.size() * sizeof(char16_t)); }
    StringTextSource(const StringTextSource&) = delete;
    StringTextSource& operator=(const StringTextSource&) = delete;
    void readText(TextSink& sink) const override {
        sink.expect(text_.size());
        sink.append(text_);
    }

  private:
    std::u16string text_;
};

inline std::unique_ptr<const TextSource> TextView::snapshot() const {
    return std::make_unique<StringTextSource>(text());
}

}  // namespace tzo
