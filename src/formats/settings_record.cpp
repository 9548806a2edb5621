#include "formats/settings_record.h"

#include "platform/secure_zero.h"
#include "settings_build_constants.h"

namespace tzo {

void setDefaults(SettingsRecord& record) {
    record = SettingsRecord{};
    const KeyField factoryKey = settings_constants::kFactoryKey;
    record.recordKey = factoryKey;
    record.fileKey = factoryKey;
    record.fileKeyConfirm = factoryKey;
    record.settingsKey = factoryKey;
    record.settingsKeyConfirm = factoryKey;
    record.mode.set(static_cast<std::int32_t>(OperatingMode::textEdit));
    record.method.set(static_cast<std::int32_t>(CipherMethod::camellia));
    record.font.height.set(12);
    record.font.width.set(12);
    record.font.weight.set(400);  // FW_NORMAL
    record.font.charSet = kShiftJisCharSet;
    record.font.faceName.setText(u"System");
}

namespace {

bool inRange(const Int32Field& field, std::int32_t low, std::int32_t high) {
    const std::int32_t value = field.get();
    return value >= low && value <= high;
}

// Key characters up to the first zero byte, zero bytes after it.
bool isWellFormedKey(const KeyField& key) {
    std::size_t end = 0;
    while (end < key.size() && key[end] != 0) {
        if (!isKeyCharacter(key[end])) {
            return false;
        }
        ++end;
    }
    for (; end < key.size(); ++end) {
        if (key[end] != 0) {
            return false;
        }
    }
    return true;
}

bool isIntactKeyPair(const KeyField& key, const KeyField& confirm) {
    return key == confirm && isWellFormedKey(key);
}

}  // namespace

bool isFactoryKey(const KeyField& key) {
    return sameKey(key, settings_constants::kFactoryKey);
}

bool isIntactRecord(const SettingsRecord& record) {
    return isIntactKeyPair(record.fileKey, record.fileKeyConfirm) &&
           isIntactKeyPair(record.settingsKey, record.settingsKeyConfirm) &&
           inRange(record.mode, 0, 1) && inRange(record.method, 0, 2) &&
           inRange(record.encoding, 0, 3);
}

WorkingSettings::~WorkingSettings() {
    secureZero(fileKey.data(), fileKey.size());
    secureZero(fileKeyConfirm.data(), fileKeyConfirm.size());
    secureZero(settingsKey.data(), settingsKey.size());
    secureZero(settingsKeyConfirm.data(), settingsKeyConfirm.size());
}

void copyToWorkingSettings(const SettingsRecord& record, bool saveSettingsOnExit,
                           WorkingSettings& working) {
    working.mode = static_cast<OperatingMode>(record.mode.get());
    working.method = static_cast<CipherMethod>(record.method.get());
    working.fileKey = record.fileKey;
    working.fileKeyConfirm = record.fileKeyConfirm;
    working.showFileKey = record.showFileKey.get();
    working.settingsKey = record.settingsKey;
    working.settingsKeyConfirm = record.settingsKeyConfirm;
    working.showSettingsKey = record.showSettingsKey.get();
    working.font = record.font;
    working.wordWrap = record.wordWrap.get();
    working.encoding = record.encoding.get();
    for (std::size_t i = 0; i < working.reserved.size(); ++i) {
        working.reserved[i] = record.reserved[i].get();
    }
    for (std::size_t i = 0; i < kRecentPathCount; ++i) {
        if (saveSettingsOnExit) {
            working.mruPath[i] = record.mruPath[i];
        } else {
            working.mruPath[i].clear();
        }
    }
}

void copyFromWorkingSettings(const WorkingSettings& working, bool saveSettingsOnExit,
                             SettingsRecord& record) {
    record.mode.set(static_cast<std::int32_t>(working.mode));
    record.method.set(static_cast<std::int32_t>(working.method));
    record.fileKey = working.fileKey;
    record.fileKeyConfirm = working.fileKeyConfirm;
    record.showFileKey.set(working.showFileKey);
    record.settingsKey = working.settingsKey;
    record.settingsKeyConfirm = working.settingsKeyConfirm;
    record.showSettingsKey.set(working.showSettingsKey);
    record.font = working.font;
    record.wordWrap.set(working.wordWrap);
    record.encoding.set(working.encoding);
    for (std::size_t i = 0; i < working.reserved.size(); ++i) {
        record.reserved[i].set(working.reserved[i]);
    }
    if (saveSettingsOnExit) {
        record.mruPath = working.mruPath;
    }
}

}  // namespace tzo
