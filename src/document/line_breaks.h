#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tzo {

// The edit control holds a text's line breaks exactly as the file has them,
// each line its own. A line the user adds takes the text's style: that of
// its first line break, or CR LF for a new text and one without any break.
enum class LineBreakStyle { crlf, lf, cr };

// The style of the first line break of a text as read from a file.
LineBreakStyle detectLineBreakStyle(std::u16string_view text);

// The characters of a line break of `style`.
std::u16string_view lineBreakText(LineBreakStyle style);

// Every character the text view turns into a new line. Besides CR LF, LF and
// a lone CR, its editing widget splits at U+2029 and at the two marks it
// uses for frames; a text holding them must come back with them too.
// `shownOnly` is a cut of a very long line, made only for the eye: it has no
// characters of its own.
enum class LineBreak : int { crlf, lf, cr, paragraphSeparator, frameStart, frameEnd, shownOnly };

constexpr char16_t kParagraphSeparator = u'\u2029';
constexpr char16_t kFrameStart = u'\uFDD0';
constexpr char16_t kFrameEnd = u'\uFDD1';

// The number of characters of the line break at `at` (0 when there is none),
// and its kind. Inline: it runs once per character of a text being shown.
inline int lineBreakAt(std::u16string_view text, std::size_t at, LineBreak& kind) {
    const char16_t c = text[at];
    // Most units fall between the two groups: one or two comparisons.
    if ((c > u'\r' && c < kParagraphSeparator) ||
        (c != kParagraphSeparator && c != kFrameStart && c != kFrameEnd && c > u'\r')) {
        return 0;
    }
    switch (c) {
        case u'\r':
            if (at + 1 < text.size() && text[at + 1] == u'\n') {
                kind = LineBreak::crlf;
                return 2;
            }
            kind = LineBreak::cr;
            return 1;
        case u'\n':
            kind = LineBreak::lf;
            return 1;
        case kParagraphSeparator:
            kind = LineBreak::paragraphSeparator;
            return 1;
        case kFrameStart:
            kind = LineBreak::frameStart;
            return 1;
        case kFrameEnd:
            kind = LineBreak::frameEnd;
            return 1;
        default:
            return 0;
    }
}

// The kind of a line break of `style`.
LineBreak lineBreakOf(LineBreakStyle style);

// The characters of a line break of `kind` (none for `shownOnly`).
std::u16string_view lineBreakText(LineBreak kind);

}  // namespace tzo
