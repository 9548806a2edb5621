#include "document/line_breaks.h"

namespace tzo {

LineBreakStyle detectLineBreakStyle(std::u16string_view text) {
    // One comparison for most units: find_first_of compares each unit with
    // every character of its set, which takes seconds on a text of hundreds
    // of megabytes without a line break.
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t c = text[at];
        if (c > u'\r') {
            continue;
        }
        if (c == u'\n') {
            return LineBreakStyle::lf;
        }
        if (c == u'\r') {
            return at + 1 < text.size() && text[at + 1] == u'\n' ? LineBreakStyle::crlf
                                                                 : LineBreakStyle::cr;
        }
    }
    return LineBreakStyle::crlf;
}

std::u16string_view lineBreakText(LineBreakStyle style) {
    return lineBreakText(lineBreakOf(style));
}

LineBreak lineBreakOf(LineBreakStyle style) {
    switch (style) {
        case LineBreakStyle::lf:
            return LineBreak::lf;
        case LineBreakStyle::cr:
            return LineBreak::cr;
        case LineBreakStyle::crlf:
            break;
    }
    return LineBreak::crlf;
}

std::u16string_view lineBreakText(LineBreak kind) {
    switch (kind) {
        case LineBreak::lf:
            return u"\n";
        case LineBreak::cr:
            return u"\r";
        case LineBreak::paragraphSeparator:
            return u"\u2029";
        case LineBreak::frameStart:
            return u"\uFDD0";
        case LineBreak::frameEnd:
            return u"\uFDD1";
        case LineBreak::shownOnly:
            return {};
        case LineBreak::crlf:
            break;
    }
    return u"\r\n";
}

}  // namespace tzo
