#pragma once

#include <QString>

#include <cstddef>

class QTextDocument;

namespace tzo::ui {

// The document's raw text, as QTextDocument::toRawText() gives it: every
// character as stored, a paragraph separator for each line break. A large
// text is copied on up to eight cores straight out of the pieces the
// document keeps it in. toRawText() walks those pieces on one thread into
// memory that the kernel maps a page at a time as the copy first writes it;
// for a text of 100 MB that took four times as long as eight cores reading
// their own parts.
// Reading the pieces needs Qt's internal header, so it is done only under
// the Qt this program was built with; under any other, and for a small
// text, the copy is toRawText()'s.
QString copyRawText(const QTextDocument& doc);

// The length of the raw text in UTF-16 units.
std::size_t rawTextUnits(const QTextDocument& doc);

// copyRawText into `to`, which has room for rawTextUnits(doc) units;
// `freshPages` where `to` lies in pages just mapped, which the copy then may
// map ahead of writing them.
void copyRawTextInto(const QTextDocument& doc, char16_t* to, bool freshPages);

// From how many characters on copyRawText shares the work between the cores.
inline constexpr int kRawTextSideBySideUnits = 1 << 20;

// The side-by-side copy in `parts` parts, whatever the text's size; false
// and nothing copied where the Qt the program runs with is not the one it
// was built with. For tests, which cut small texts anywhere.
bool copyRawTextInParts(const QTextDocument& doc, std::size_t parts, char16_t* to);

}  // namespace tzo::ui
