#pragma once

#include <QList>
#include <QString>

namespace tzo::ui {

// The application looks, numbered as the profile value "ApplicationLook"
// stores them. 211 to 214 and 219 have no menu item: they are reached only
// through a stored value.
enum class Look : int {
    windows2000 = 205,
    officeXp = 206,
    windowsXp = 207,
    office2003 = 208,
    visualStudio2005 = 209,
    visualStudio2008 = 210,
    office2007First = 211,
    office2007Last = 214,
    office2007Blue = 215,
    office2007Black = 216,
    office2007Silver = 217,
    office2007Aqua = 218,
    windows7 = 219,
};

inline constexpr Look kDefaultLook = Look::visualStudio2008;

// A menu entry of the looks; `inOffice2007Menu` entries sit in the
// "Office 2007(&7)" submenu.
struct LookMenuEntry {
    Look look;
    QString text;
    bool inOffice2007Menu;
};

QList<LookMenuEntry> lookMenuEntries();

// A stored value that names no look gives the default.
Look lookFromStored(int value);

// Applies a look to the whole application: its widget style and palette.
// 211 to 214 keep the Office 2007 colour scheme last applied (blue at first).
void applyLook(Look look);

// The profile value "ApplicationLook": read with the default, written back.
Look readStoredLook();
void storeLook(Look look);

}  // namespace tzo::ui
