/*
 * Fills a settings record with defaults, judges whether a decrypted one is plausible, merges the
 * changes of one run into another record, and moves settings between the stored record and the
 * working copy. Integers are converted through Int32Field on the way, while keys, font and paths
 * are copied as stored bytes. The two copy functions share the saveSettingsOnExit flag, which
 * decides whether the recent paths take part.
 */
#include "formats/settings_record.h"

#include <cstring>
#include <type_traits>

#include "formats/text_encoding.h"
#include "platform/secure_zero.h"
#include "settings_build_constants.h"

namespace tzo {

void setDefaults(SettingsRecord& record) {
    // Starting from a fresh record zeroes the fields not set below, among them wordWrap, encoding,
    // the recent paths and the tail.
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
    // The result of setText can be ignored: six units and a terminator fit the field's 32.
    record.font.faceName.setText(u"System");
}

namespace {

bool inRange(const Int32Field& field, std::int32_t low, std::int32_t high) {
    const std::int32_t value = field.get();
    return value >= low && value <= high;
}

// Key characters up to the first zero byte, zero bytes after it.
bool isWellFormedKey(const KeyField& key) {
    // Stricter than checkKeyChars, which accepts a zero anywhere: here "AB", a zero and then "C"
    // fails in the second loop. An all-zero key passes, since the first loop ends at once and the
    // second finds only zeros.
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
    // Comparing whole arrays, not just up to the terminator, means that checking one key's form
    // covers its confirmation too.
    return key == confirm && isWellFormedKey(key);
}

}  // namespace

bool isFactoryKey(const KeyField& key) {
    return sameKey(key, settings_constants::kFactoryKey);
}

bool isIntactRecord(const SettingsRecord& record) {
    // An encoding outside 0 to 3 is still accepted when it is kUnconvertibleEncoding, the setting
    // that encodingChangeFor gives for JIS, EUC-JP and UTF-32 texts.
    return isIntactKeyPair(record.fileKey, record.fileKeyConfirm) &&
           isIntactKeyPair(record.settingsKey, record.settingsKeyConfirm) &&
           inRange(record.mode, 0, 1) && inRange(record.method, 0, 2) &&
           (inRange(record.encoding, 0, 3) ||
            record.encoding.get() == static_cast<std::int32_t>(kUnconvertibleEncoding));
}

namespace {

template <typename Field>
bool differs(const Field& a, const Field& b) {
    static_assert(std::is_trivially_copyable_v<Field>);
    // A byte comparison suits these fields because they are made of bytes without padding; a type
    // with padding could differ here while its values are equal.
    return std::memcmp(&a, &b, sizeof(Field)) != 0;
}

template <typename Field>
void takeIfChanged(const Field& base, const Field& changed, Field& onto) {
    if (differs(base, changed)) {
        onto = changed;
    }
}

void takePairIfChanged(const KeyField& baseKey, const KeyField& baseConfirm,
                       const KeyField& changedKey, const KeyField& changedConfirm,
                       KeyField& ontoKey, KeyField& ontoConfirm) {
    // A change in either half moves both. With A/A as base, B/B as changed and C/C in the file,
    // the result is B/B; copying one half alone could leave a mismatched pair, which
    // isIntactRecord rejects at the next load.
    if (differs(baseKey, changedKey) || differs(baseConfirm, changedConfirm)) {
        ontoKey = changedKey;
        ontoConfirm = changedConfirm;
    }
}

// The list compares by its paths: what follows an entry's terminator is no
// part of it (the window rewrites each entry zero-filled).
bool sameRecentList(const SettingsRecord& a, const SettingsRecord& b) {
    for (std::size_t i = 0; i < kRecentPathCount; ++i) {
        if (a.mruPath[i].text() != b.mruPath[i].text()) {
            return false;
        }
    }
    return true;
}

}  // namespace

void mergeChangedFields(const SettingsRecord& base, const SettingsRecord& changed,
                        SettingsRecord& onto) {
    takeIfChanged(base.recordKey, changed.recordKey, onto.recordKey);
    takeIfChanged(base.mode, changed.mode, onto.mode);
    takeIfChanged(base.method, changed.method, onto.method);
    takePairIfChanged(base.fileKey, base.fileKeyConfirm, changed.fileKey, changed.fileKeyConfirm,
                      onto.fileKey, onto.fileKeyConfirm);
    takeIfChanged(base.showFileKey, changed.showFileKey, onto.showFileKey);
    takePairIfChanged(base.settingsKey, base.settingsKeyConfirm, changed.settingsKey,
                      changed.settingsKeyConfirm, onto.settingsKey, onto.settingsKeyConfirm);
    takeIfChanged(base.showSettingsKey, changed.showSettingsKey, onto.showSettingsKey);
    takeIfChanged(base.font, changed.font, onto.font);
    takeIfChanged(base.wordWrap, changed.wordWrap, onto.wordWrap);
    takeIfChanged(base.encoding, changed.encoding, onto.encoding);
    // Each slot is merged as a whole, not bit by bit: with base 0, changed 1 and 2 in onto, the
    // slot ends up as 1.
    for (std::size_t i = 0; i < base.reserved.size(); ++i) {
        takeIfChanged(base.reserved[i], changed.reserved[i], onto.reserved[i]);
    }
    // The list is replaced as a unit, never interleaved: base A, B with changed C, A and onto D, A
    // gives C, A, and D drops out.
    if (!sameRecentList(base, changed)) {
        onto.mruPath = changed.mruPath;
    }
    takeIfChanged(base.tail, changed.tail, onto.tail);
}

WorkingSettings::~WorkingSettings() {
    // Only the key arrays are wiped, so a key field added to the struct needs its own line here.
    secureZero(fileKey.data(), fileKey.size());
    secureZero(fileKeyConfirm.data(), fileKeyConfirm.size());
    secureZero(settingsKey.data(), settingsKey.size());
    secureZero(settingsKeyConfirm.data(), settingsKeyConfirm.size());
}

void copyToWorkingSettings(const SettingsRecord& record, bool saveSettingsOnExit,
                           WorkingSettings& working) {
    // The enum's underlying type is a 32-bit integer, so an unlisted mode such as 7 survives the
    // trip to the working copy and back.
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
            // A copy emptied here must be written back with the flag unset as well, or four empty
            // paths would replace those in the record.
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
    // Slots go back whole, so bits that nothing here interprets are kept.
    for (std::size_t i = 0; i < working.reserved.size(); ++i) {
        record.reserved[i].set(working.reserved[i]);
    }
    // With the flag unset the record keeps its own paths, so mergeChangedFields sees no change in
    // the list and leaves the file's list alone.
    if (saveSettingsOnExit) {
        record.mruPath = working.mruPath;
    }
}

}  // namespace tzo
