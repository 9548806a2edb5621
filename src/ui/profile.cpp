#include "ui/profile.h"

namespace tzo::ui {

std::unique_ptr<QSettings> openProfile() {
    // The native format is an INI file named tzoEditor.conf on Linux; Qt's
    // IniFormat would name it tzoEditor.ini and clash with the encrypted
    // settings file when that lives in the same folder.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("tzoEditor"), QStringLiteral("tzoEditor"));
}

}  // namespace tzo::ui
