#pragma once

#include <QRegularExpression>
#include <QString>

#include <string>

#include "document/text_search.h"

namespace tzo::ui {

// The regular expressions of the find and replace dialogs: Perl-compatible
// patterns as the toolkit offers them, over the editor's raw text in which
// every line break is U+2029. A line break is matched as a line feed, so
// that "\n" finds it and "^" and "$" stand at the ends of lines; "." never
// crosses one.
class RegexMatcher final : public TextMatcher {
  public:
    RegexMatcher(const QString& pattern, bool matchCase, bool wholeWord);

    bool isValid() const { return regex_.isValid(); }
    // The message for an invalid pattern: the reason and where in the
    // pattern, counted from 1.
    QString errorMessage() const;

    std::optional<TextMatch> findForward(std::u16string_view text, int from) const override;
    std::optional<TextMatch> findBackward(std::u16string_view text, int limit) const override;

  private:
    // The text as the expression sees it: line breaks as line feeds, and a
    // lone half of a surrogate pair as U+FFFD, so that the expression engine
    // can skip checking the text on each of the thousands of searches of a
    // Replace All. Kept for the last text searched.
    QStringView subject(std::u16string_view text) const;

    QRegularExpression regex_;
    mutable std::u16string_view lastText_;
    mutable QString subject_;
};

}  // namespace tzo::ui
