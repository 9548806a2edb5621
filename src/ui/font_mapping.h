/*
 * Converts between the stored font record and QFont with two stateless functions.
 */
#pragma once

#include <QFont>

#include "formats/settings_record.h"

namespace tzo::ui {

// The stored font record and the toolkit's font, both ways.
inline QFont fontFromLogFont(const tzo::LogFontField& stored) {
    QFont font(QString::fromStdU16String(stored.faceName.text()));
    const int height = stored.height.get();
    // Zero leaves the toolkit's default size in place, as setPixelSize needs a positive value.
    if (height != 0) {
        font.setPixelSize(height < 0 ? -height : height);
    }
    font.setItalic(stored.italic != 0);
    return font;
}

inline tzo::LogFontField logFontFromFont(const QFont& font) {
    tzo::LogFontField stored;
    const int points = font.pointSize() > 0 ? font.pointSize() : 10;
    // Points become pixels at 96 per inch, and the 36 rounds to the nearest: 10 points give -(960
    // + 36) / 72 = -13.
    stored.height.set(-(points * 96 + 36) / 72);
    stored.weight.set(font.bold() ? 700 : 400);
    stored.italic = font.italic() ? 1 : 0;
    stored.charSet = tzo::kShiftJisCharSet;
    stored.faceName.setText(font.family().toStdU16String());
    return stored;
}

}  // namespace tzo::ui
