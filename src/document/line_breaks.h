#pragma once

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

}  // namespace tzo
