/*
 * Passes text and the modified flag straight between the document and a plain text edit, keeping
 * no copy of either.
 */
#pragma once

#include <QPlainTextEdit>

#include "document/text_view.h"

namespace tzo::ui {

// The document's TextView over the edit control.
class TextViewAdapter final : public tzo::TextView {
  public:
    explicit TextViewAdapter(QPlainTextEdit* edit) : edit_(edit) {}

    std::u16string text() const override {
        const QString text = edit_->toPlainText();
        return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                              static_cast<std::size_t>(text.size()));
    }
    // Replacing the whole content this way also clears the widget's undo history.
    void setText(std::u16string text) override {
        edit_->setPlainText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    }
    bool isModified() const override { return edit_->document()->isModified(); }
    void setModified(bool modified) override { edit_->document()->setModified(modified); }

  private:
    // Not owned; it must be non-null and outlive calls here, as no method checks it.
    QPlainTextEdit* edit_;
};

}  // namespace tzo::ui
