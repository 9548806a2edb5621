/*
 * Turns a look number into a Qt widget style and a palette for the running application, and keeps
 * the chosen number in the profile. A stored integer passes through lookFromStored; applyLook then
 * picks a colour scheme, takes its colours from coloursOf and builds the palette with paletteFrom.
 * The scheme last used among 215 to 218 is held in this process, not in the profile, so what 211
 * to 214 show depends on what was applied earlier in the same run. Applying and storing are
 * separate steps, left to the caller to combine.
 */
#include "ui/window/looks.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include "ui/profile/profile.h"

namespace tzo::ui {

namespace {

constexpr const char* kLookKey = "ApplicationLook";

// A look's colours, from which the whole palette is derived.
struct LookColours {
    const char* style;  // Qt widget style
    // coloursOf fills these by position, so reordering the colours still compiles but silently
    // swaps them in the looks.
    QColor window;
    QColor base;
    QColor text;
    QColor highlight;
    QColor button;
};

QPalette paletteFrom(const LookColours& c) {
    // From these two colours QPalette also works out roles not set below, such as the light and
    // dark edges of buttons.
    QPalette palette(c.button, c.window);
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::AlternateBase, c.window);
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::WindowText, c.text);
    palette.setColor(QPalette::ButtonText, c.text);
    palette.setColor(QPalette::ToolTipText, c.text);
    palette.setColor(QPalette::Highlight, c.highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    const QColor disabled = c.text.lightness() > 128 ? c.text.darker(160) : c.text.lighter(250);
    // setColor without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return palette;
}

// The Office 2007 colour scheme that 211 to 214 keep.
Look lastOffice2007Scheme = Look::office2007Blue;

LookColours coloursOf(Look look) {
    const QColor black(0x00, 0x00, 0x00);
    switch (look) {
        case Look::windows2000:
            return {"Windows", QColor(0xD4, 0xD0, 0xC8), Qt::white,
                    black,     QColor(0x0A, 0x24, 0x6A), QColor(0xD4, 0xD0, 0xC8)};
        case Look::officeXp:
            return {"Fusion", QColor(0xF7, 0xF6, 0xF3), Qt::white,
                    black,    QColor(0x31, 0x6A, 0xC5), QColor(0xEF, 0xED, 0xDE)};
        case Look::windowsXp:
            return {"Windows", QColor(0xEC, 0xE9, 0xD8), Qt::white,
                    black,     QColor(0x31, 0x6A, 0xC5), QColor(0xF4, 0xF3, 0xEE)};
        case Look::office2003:
            return {"Fusion", QColor(0xC3, 0xDA, 0xF9), Qt::white,
                    black,    QColor(0xFF, 0xC0, 0x6F), QColor(0xDD, 0xEC, 0xFE)};
        case Look::visualStudio2005:
            return {"Fusion", QColor(0xEE, 0xED, 0xE5), Qt::white,
                    black,    QColor(0x31, 0x6A, 0xC5), QColor(0xF5, 0xF4, 0xEA)};
        case Look::office2007Black:
            return {"Fusion",
                    QColor(0x35, 0x35, 0x35),
                    QColor(0x20, 0x20, 0x20),
                    QColor(0xF0, 0xF0, 0xF0),
                    QColor(0xE8, 0x9A, 0x3C),
                    QColor(0x4A, 0x4A, 0x4A)};
        case Look::office2007Silver:
            return {"Fusion", QColor(0xD6, 0xDB, 0xE2), Qt::white,
                    black,    QColor(0x6A, 0x7F, 0x99), QColor(0xE9, 0xEC, 0xF0)};
        case Look::office2007Aqua:
            return {"Fusion", QColor(0xC9, 0xE4, 0xEA), Qt::white,
                    black,    QColor(0x2E, 0x8B, 0xA6), QColor(0xDE, 0xF1, 0xF5)};
        case Look::office2007Blue:
            return {"Fusion", QColor(0xBF, 0xDB, 0xFF), Qt::white,
                    black,    QColor(0x15, 0x42, 0x8B), QColor(0xDB, 0xE8, 0xF9)};
        case Look::windows7:
            return {"Fusion", QColor(0xF0, 0xF0, 0xF0), Qt::white,
                    black,    QColor(0x33, 0x99, 0xFF), QColor(0xE5, 0xF1, 0xFB)};
        // 211 to 214 would land here too, but applyLook swaps them for a scheme before it asks for
        // colours.
        case Look::visualStudio2008:
        default:
            return {"Fusion", QColor(0xE9, 0xEC, 0xEE), Qt::white,
                    black,    QColor(0x33, 0x66, 0xCC), QColor(0xF0, 0xF2, 0xF4)};
    }
}

bool isOffice2007Range(int value) {
    return value >= static_cast<int>(Look::office2007First) &&
           value <= static_cast<int>(Look::office2007Last);
}

}  // namespace

// The order matters: createMenus pairs entry i with look action i, so both lists must keep the
// same sequence.
QList<LookMenuEntry> lookMenuEntries() {
    return {
        {Look::windows2000, QStringLiteral("Windows 2000(&2)"), false},
        {Look::officeXp, QStringLiteral("Office XP(&X)"), false},
        {Look::windowsXp, QStringLiteral("Windows XP(&W)"), false},
        {Look::office2003, QStringLiteral("Office 2003(&3)"), false},
        {Look::visualStudio2005, QStringLiteral("Visual Studio 200&5"), false},
        {Look::visualStudio2008, QStringLiteral("Visual Studio 200&8"), false},
        {Look::office2007Blue, QStringLiteral("ブルー スタイル(&B)"), true},
        {Look::office2007Black, QStringLiteral("ブラック スタイル(&L)"), true},
        {Look::office2007Silver, QStringLiteral("シルバー スタイル(&S)"), true},
        {Look::office2007Aqua, QStringLiteral("アクア スタイル(&A)"), true},
    };
}

// The numbers run from 205 to 219 without a gap, so two bounds are enough: 212 comes back as
// itself, while 0 or 220 gives 210.
Look lookFromStored(int value) {
    if ((value >= static_cast<int>(Look::windows2000) &&
         value <= static_cast<int>(Look::windows7))) {
        return static_cast<Look>(value);
    }
    return kDefaultLook;
}

void applyLook(Look look) {
    const int value = static_cast<int>(look);
    Look scheme = look;
    if (isOffice2007Range(value)) {
        // After 217, applying 212 shows the silver colours; in a fresh run it shows blue.
        scheme = lastOffice2007Scheme;
    } else if (value >= static_cast<int>(Look::office2007Blue) &&
               value <= static_cast<int>(Look::office2007Aqua)) {
        lastOffice2007Scheme = look;
    }
    const LookColours colours = coloursOf(scheme);
    // An unknown style name gives null; the current style then stays and only the colours change.
    if (QStyle* style = QStyleFactory::create(QString::fromLatin1(colours.style))) {
        QApplication::setStyle(style);
    }
    // Set after the style, because setStyle can put the palette back to the system's colours.
    QApplication::setPalette(paletteFrom(colours));
}

Look readStoredLook() {
    // toInt gives 0 for a value that is not a number, which lookFromStored turns into the default.
    return lookFromStored(
        openProfile()->value(QLatin1String(kLookKey), static_cast<int>(kDefaultLook)).toInt());
}

void storeLook(Look look) {
    openProfile()->setValue(QLatin1String(kLookKey), static_cast<int>(look));
}

}  // namespace tzo::ui
