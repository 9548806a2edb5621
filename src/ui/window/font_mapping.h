#pragma once

#include <QFont>

#include "formats/settings_record.h"

namespace tzo::ui {

// The editor font as the settings record stores it, a Win32 LOGFONTW, and
// as the toolkit shows it. A record written on Windows opens with the same
// face where it is installed, otherwise with the closest Japanese face that
// is; a font chosen here is stored as a LOGFONTW that Windows accepts.
//
// Sizes: a negative height is the character height in pixels at 96 dpi, as
// Windows writes it (-16 is 12 points); a positive one, the cell height, is
// taken as the same. Sizes are kept within the font dialog's 4 to 28 points.
QFont fontFromLogFont(const tzo::LogFontField& stored);
tzo::LogFontField logFontFromFont(const QFont& font);

// Windows' code of the Japanese character set in the record (SHIFTJIS).
inline constexpr std::uint8_t kJapaneseCharSet = tzo::kShiftJisCharSet;
// The sizes the editor accepts, in points.
inline constexpr int kMinimumPointSize = 4;
inline constexpr int kMaximumPointSize = 28;

}  // namespace tzo::ui
