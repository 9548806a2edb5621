/*
 * Finds matches in a converted copy of the text and returns them as positions in the original.
 * Both searches go through findForward(), which gets the copy from subject(), runs the expression
 * and hands the result to toTextMatch(). The copy replaces single UTF-16 units by single units, so
 * offsets need no translation. An invalid pattern finds nothing; errorMessage() tells why.
 */
#include "ui/commands/regex_matcher.h"

#include <QRegularExpressionMatch>

namespace tzo::ui {

namespace {

// The same blanks and line breaks that bound a whole word in a plain search.
const QString kWordBoundaryBefore = QStringLiteral("(?<![^ \\t\\r\\n\\x{2028}\\x{2029}])(?:");
// Both bounds are double negatives, "no non-blank here", so they also hold at the very start and
// end of the text. The non-capturing group keeps "a|b" together and leaves the user's group
// numbers unchanged.
const QString kWordBoundaryAfter = QStringLiteral(")(?![^ \\t\\r\\n\\x{2028}\\x{2029}])");

QRegularExpression::PatternOptions patternOptions(bool matchCase) {
    QRegularExpression::PatternOptions options =
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
    if (!matchCase) {
        options |= QRegularExpression::CaseInsensitiveOption;
    }
    return options;
}

TextMatch toTextMatch(const QRegularExpressionMatch& found) {
    TextMatch match{
        static_cast<int>(found.capturedStart()), static_cast<int>(found.capturedLength()), {}};
    // Groups beyond the array's size are dropped. A group that took no part keeps its initial
    // value: "(a)|(b)" on "b" skips group 1, whose start is -1, and stores group 2 in groups[1].
    const int groups = std::min(found.lastCapturedIndex(), static_cast<int>(match.groups.size()));
    for (int i = 1; i <= groups; ++i) {
        if (found.capturedStart(i) >= 0) {
            match.groups[static_cast<std::size_t>(i - 1)] = {
                static_cast<int>(found.capturedStart(i)),
                static_cast<int>(found.capturedLength(i))};
        }
    }
    return match;
}

bool isHighSurrogate(QChar c) {
    return c.isHighSurrogate();
}

}  // namespace

// The pattern is checked on its own first, so that a fault is reported where
// the user put it.
RegexMatcher::RegexMatcher(const QString& pattern, bool matchCase, bool wholeWord)
    : regex_(pattern, patternOptions(matchCase)) {
    // The wrapping could also hide a fault: "a)(b" is invalid alone but would become valid inside
    // the added brackets.
    if (wholeWord && regex_.isValid()) {
        regex_.setPattern(kWordBoundaryBefore + pattern + kWordBoundaryAfter);
    }
}

QString RegexMatcher::errorMessage() const {
    return QStringLiteral("正規表現が正しくありません（%1 文字目）:\n%2")
        .arg(regex_.patternErrorOffset() + 1)
        .arg(regex_.errorString());
}

QStringView RegexMatcher::subject(std::u16string_view text) const {
    if (text.data() != lastText_.data() || text.size() != lastText_.size() || subject_.isNull()) {
        subject_ = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
        QChar* units = subject_.data();
        const qsizetype size = subject_.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = units[i];
            if (c == QChar::ParagraphSeparator) {
                units[i] = QLatin1Char('\n');
            } else if (isHighSurrogate(c) && i + 1 < size && units[i + 1].isLowSurrogate()) {
                ++i;
            } else if (c.isSurrogate()) {
                units[i] = QChar::ReplacementCharacter;
            }
        }
        lastText_ = text;
    }
    return subject_;
}

std::optional<TextMatch> RegexMatcher::findForward(std::u16string_view text, int from) const {
    const QStringView searched = subject(text);
    // A start equal to the size is allowed, since an empty match such as "$" can lie at the end of
    // the text.
    if (!regex_.isValid() || from < 0 || from > searched.size()) {
        return std::nullopt;
    }
    // A search never starts inside a surrogate pair.
    if (from > 0 && from < searched.size() && searched[from].isLowSurrogate() &&
        searched[from - 1].isHighSurrogate()) {
        ++from;
    }
    // The whole text is passed with an offset, not cut at the start position, so that lookbehinds,
    // the whole-word bound and "^" see what precedes it.
    const QRegularExpressionMatch found =
        regex_.match(searched, from, QRegularExpression::NormalMatch,
                     QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!found.hasMatch()) {
        return std::nullopt;
    }
    return toTextMatch(found);
}

// The expression engine searches forwards only: the last of the matches from
// the start that ends in time.
std::optional<TextMatch> RegexMatcher::findBackward(std::u16string_view text, int limit) const {
    std::optional<TextMatch> last;
    for (int from = 0; from <= limit;) {
        const std::optional<TextMatch> match = findForward(text, from);
        if (!match || match->start > limit) {
            break;
        }
        // With "aa" on "aaaa" and limit 3, the match 0 to 2 is kept, 2 to 4 ends too late, and the
        // next start, 4, ends the loop.
        if (match->end() <= limit) {
            last = match;
        }
        // An empty match moves the start on by one; otherwise the same match would be found
        // forever.
        from = match->length == 0 ? match->start + 1 : match->end();
    }
    return last;
}

}  // namespace tzo::ui
