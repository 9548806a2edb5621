#include "document/line_breaks.h"

namespace tzo {

LineBreakStyle detectLineBreakStyle(std::u16string_view text) {
    const std::size_t at = text.find_first_of(u"\r\n");
    if (at == std::u16string_view::npos) {
        return LineBreakStyle::crlf;
    }
    if (text[at] == u'\n') {
        return LineBreakStyle::lf;
    }
    return at + 1 < text.size() && text[at + 1] == u'\n' ? LineBreakStyle::crlf
                                                         : LineBreakStyle::cr;
}

std::u16string_view lineBreakText(LineBreakStyle style) {
    switch (style) {
        case LineBreakStyle::lf:
            return u"\n";
        case LineBreakStyle::cr:
            return u"\r";
        case LineBreakStyle::crlf:
            break;
    }
    return u"\r\n";
}

}  // namespace tzo
