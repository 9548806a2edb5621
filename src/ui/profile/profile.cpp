#include "ui/profile/profile.h"

#include <QTemporaryDir>

#include <algorithm>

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

int readProfileNumber(const char* key, int fallback, int largest) {
    bool number = false;
    const int value = openProfile()->value(QLatin1String(key)).toInt(&number);
    return number ? std::clamp(value, 0, largest) : fallback;
}

}  // namespace tzo::ui
