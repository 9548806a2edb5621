#include "ui/profile/profile.h"

#include <QTemporaryDir>

#include "platform/settings_location.h"

namespace tzo::ui {

std::unique_ptr<QSettings> openProfile() {
    if (configHome().empty()) {
        // No home folder (the document has said so): Qt would fall back to
        // /.config. The profile then lives for this run only, in a private
        // temporary folder that goes with the program.
        static const QTemporaryDir runOnly;
        return std::make_unique<QSettings>(runOnly.filePath(QStringLiteral("tzoEditor.conf")),
                                           QSettings::IniFormat);
    }
    // The native format is an INI file named tzoEditor.conf on Linux; Qt's
    // IniFormat would name it tzoEditor.ini and clash with the encrypted
    // settings file when that lives in the same folder.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("tzoEditor"), QStringLiteral("tzoEditor"));
}

}  // namespace tzo::ui
