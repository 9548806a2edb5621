#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "cipher/cipher_suite.h"
#include "formats/key_field.h"

namespace tzo {

// The operating mode as stored. Only textEdit has a meaning of its own:
// every other value, 1 or not, selects all-files mode.
enum class OperatingMode : std::int32_t {
    textEdit = 0,  // one text is edited at a time
    allFiles = 1,  // every dropped file is encrypted or decrypted
};

constexpr bool isAllFilesMode(OperatingMode mode) {
    return mode != OperatingMode::textEdit;
}

// A signed 32-bit little-endian integer kept as its four bytes, so that the
// record's layout does not depend on the host's byte order or alignment.
struct Int32Field {
    std::array<std::uint8_t, 4> bytes{};

    constexpr std::int32_t get() const {
        std::uint32_t v = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                          (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
        return static_cast<std::int32_t>(v);
    }
    constexpr void set(std::int32_t value) {
        auto v = static_cast<std::uint32_t>(value);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
};

// UTF-16 little-endian text in a fixed field of `Units` code units, ended by
// a zero unit when it is shorter than the field. Whatever a file holds, text()
// never reads past the field: a field without a zero unit yields all of it.
template <std::size_t Units>
struct Utf16Field {
    static constexpr std::size_t kUnits = Units;
    std::array<std::uint8_t, 2 * Units> bytes{};

    constexpr char16_t unit(std::size_t i) const {
        return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    constexpr std::size_t length() const {
        std::size_t n = 0;
        while (n < Units && unit(n) != 0) {
            ++n;
        }
        return n;
    }
    constexpr bool isEmpty() const { return unit(0) == 0; }
    std::u16string text() const {
        std::u16string out(length(), u'\0');
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = unit(i);
        }
        return out;
    }
    // Stores the text with its terminator and zero-fills the rest. A text
    // that does not fit together with its terminator is refused (false) and
    // the field keeps what it had: a cut path or face name would name
    // something else.
    bool setText(std::u16string_view value) {
        if (value.size() >= Units) {
            return false;
        }
        bytes.fill(0);
        for (std::size_t i = 0; i < value.size(); ++i) {
            bytes[2 * i] = static_cast<std::uint8_t>(value[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(value[i] >> 8);
        }
        return true;
    }
    void clear() { bytes.fill(0); }
};

// The editor font in the 92-byte layout of a Win32 LOGFONTW, kept as bytes;
// the user interface maps it onto a font of its toolkit.
struct LogFontField {
    Int32Field height;
    Int32Field width;
    Int32Field escapement;
    Int32Field orientation;
    Int32Field weight;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    Utf16Field<32> faceName;
};

// Character set code of Shift_JIS in the font's charSet byte.
inline constexpr std::uint8_t kShiftJisCharSet = 128;

inline constexpr std::size_t kRecentPathCount = 4;
inline constexpr std::size_t kPathUnits = 2048;
using RecentPathField = Utf16Field<kPathUnits>;

// The settings record: stored whole, unchanged in layout, as the plaintext
// of the settings file. Every member is made of bytes, so the compiler adds
// no padding and the offsets below are those of the file.
struct SettingsRecord {
    KeyField recordKey{};  // key of the file's inner encryption layer
    Int32Field mode;       // OperatingMode
    Int32Field method;     // CipherMethod
    KeyField fileKey{};
    KeyField fileKeyConfirm{};
    Int32Field showFileKey;  // 1: the settings dialog shows the key in clear
    KeyField settingsKey{};
    KeyField settingsKeyConfirm{};
    Int32Field showSettingsKey;
    LogFontField font;
    Int32Field wordWrap;  // 1: lines wrap at the editor's right edge
    Int32Field encoding;  // text encoding code: 0 ANSI, 1 UTF-16LE, 2 UTF-16BE, 3 UTF-8
    std::array<Int32Field, 4> reserved;
    std::array<RecentPathField, kRecentPathCount> mruPath;  // newest first
    std::array<std::uint8_t, 76> tail{};                    // read and written, never interpreted
};

namespace settings_layout {
inline constexpr std::size_t kRecordSize = 16752;
inline constexpr std::size_t kBlockSize = 16;
inline constexpr std::size_t kBlockCount = kRecordSize / kBlockSize;
// Bytes protected by the outer layer only: the record's own key.
inline constexpr std::size_t kOuterOnlyBytes = 32;
}  // namespace settings_layout

static_assert(sizeof(LogFontField) == 92);
static_assert(offsetof(LogFontField, weight) == 16);
static_assert(offsetof(LogFontField, italic) == 20);
static_assert(offsetof(LogFontField, charSet) == 23);
static_assert(offsetof(LogFontField, faceName) == 28);
static_assert(std::is_standard_layout_v<SettingsRecord>);
static_assert(std::is_trivially_copyable_v<SettingsRecord>);
static_assert(alignof(SettingsRecord) == 1);
static_assert(sizeof(SettingsRecord) == settings_layout::kRecordSize);
static_assert(settings_layout::kRecordSize % settings_layout::kBlockSize == 0);
static_assert(offsetof(SettingsRecord, recordKey) == 0);
static_assert(offsetof(SettingsRecord, mode) == 32);
static_assert(offsetof(SettingsRecord, method) == 36);
static_assert(offsetof(SettingsRecord, fileKey) == 40);
static_assert(offsetof(SettingsRecord, fileKeyConfirm) == 72);
static_assert(offsetof(SettingsRecord, showFileKey) == 104);
static_assert(offsetof(SettingsRecord, settingsKey) == 108);
static_assert(offsetof(SettingsRecord, settingsKeyConfirm) == 140);
static_assert(offsetof(SettingsRecord, showSettingsKey) == 172);
static_assert(offsetof(SettingsRecord, font) == 176);
static_assert(offsetof(SettingsRecord, wordWrap) == 268);
static_assert(offsetof(SettingsRecord, encoding) == 272);
static_assert(offsetof(SettingsRecord, reserved) == 276);
static_assert(offsetof(SettingsRecord, mruPath) == 292);
static_assert(offsetof(SettingsRecord, tail) == 16676);

// The record's bytes exactly as the file's plaintext holds them.
inline std::span<std::uint8_t, settings_layout::kRecordSize> recordBytes(SettingsRecord& record) {
    return std::span<std::uint8_t, settings_layout::kRecordSize>(
        reinterpret_cast<std::uint8_t*>(&record), settings_layout::kRecordSize);
}
inline std::span<const std::uint8_t, settings_layout::kRecordSize> recordBytes(
    const SettingsRecord& record) {
    return std::span<const std::uint8_t, settings_layout::kRecordSize>(
        reinterpret_cast<const std::uint8_t*>(&record), settings_layout::kRecordSize);
}

// Writes the default of every field, the tail included: the factory key in
// all five key fields, text-editing mode, Camellia, the 12-pixel "System"
// font in the Shift_JIS character set, no wrap, ANSI, no recent files.
void setDefaults(SettingsRecord& record);

// True when `key` is the factory key, the default of every key field. Its
// value is in the program's source, so it protects nothing.
bool isFactoryKey(const KeyField& key);

// True when the record holds what this program can have written: each key
// stored twice alike (fileKey/fileKeyConfirm, settingsKey/settingsKeyConfirm),
// every key within the key character rule, and mode, method and encoding
// within their ranges. The file has no checksum; this is what tells a
// damaged file (or one written under other build constants) from a good
// one, before a flipped bit turns into another key.
bool isIntactRecord(const SettingsRecord& record);

// Lays what one run changed over what the file holds now: every field in
// which `changed` differs from `base` (the record as that run loaded it)
// is copied from `changed` into `onto`; every other field keeps the value
// of `onto`, which another run may have written meanwhile. A key and its
// confirmation go together, as do the font and the recent-file list (an
// entry's place in the list is part of it). Used when two editors share the
// file: a field changed by both ends up as the later one left it.
void mergeChangedFields(const SettingsRecord& base, const SettingsRecord& changed,
                        SettingsRecord& onto);

// The document's working copy of the settings: the record's fields without
// recordKey and tail; integers in native form, the font and the recent-file
// paths in their stored form with bounded readers. Everything but the document's
// construction and destruction reads and changes this copy. It holds keys,
// so it wipes itself when it goes away.
struct WorkingSettings {
    OperatingMode mode = OperatingMode::textEdit;
    CipherMethod method = CipherMethod::camellia;
    KeyField fileKey{};
    KeyField fileKeyConfirm{};
    std::int32_t showFileKey = 0;
    KeyField settingsKey{};
    KeyField settingsKeyConfirm{};
    std::int32_t showSettingsKey = 0;
    LogFontField font;
    std::int32_t wordWrap = 0;
    std::int32_t encoding = 0;
    std::array<std::int32_t, 4> reserved{};
    std::array<RecentPathField, kRecentPathCount> mruPath;

    WorkingSettings() = default;
    WorkingSettings(const WorkingSettings&) = default;
    WorkingSettings& operator=(const WorkingSettings&) = default;
    ~WorkingSettings();
};

// reserved[0], bit 0: the file key is kept in memory only. The settings file
// then holds the factory key in its key fields, which is what a build that
// does not know the bit reads; such builds write reserved[] back unchanged.
inline constexpr std::size_t kOptionsSlot = 0;
inline constexpr std::int32_t kFileKeyNotStoredBit = 1;
inline bool fileKeyNotStored(const SettingsRecord& record) {
    return (record.reserved[kOptionsSlot].get() & kFileKeyNotStoredBit) != 0;
}
inline bool fileKeyNotStored(const WorkingSettings& s) {
    return (s.reserved[kOptionsSlot] & kFileKeyNotStoredBit) != 0;
}
inline void setFileKeyNotStored(WorkingSettings& s, bool notStored) {
    s.reserved[kOptionsSlot] = notStored ? (s.reserved[kOptionsSlot] | kFileKeyNotStoredBit)
                                         : (s.reserved[kOptionsSlot] & ~kFileKeyNotStoredBit);
}

// Record -> working copy, as the document does when it is constructed. The
// recent-file paths come along only after a plain launch
// (saveSettingsOnExit); otherwise the working copy's paths are emptied, so
// that a run started with files on its command line neither shows nor
// rewrites them.
void copyToWorkingSettings(const SettingsRecord& record, bool saveSettingsOnExit,
                           WorkingSettings& working);

// Working copy -> record, as the document does before it saves. recordKey
// and tail are never touched; the record's recent-file paths are replaced
// only when saveSettingsOnExit is set.
void copyFromWorkingSettings(const WorkingSettings& working, bool saveSettingsOnExit,
                             SettingsRecord& record);

}  // namespace tzo
