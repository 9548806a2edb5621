#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/text_detector.h"
#include "formats/text_encoding.h"

namespace tzo {

// How the encoding check talks to the user; the document plugs in its
// message boxes. Texts are UTF-8.
class Asker {
  public:
    virtual ~Asker() = default;
    // A question with OK and Cancel; true when the user chose OK.
    virtual bool askOkCancel(std::string_view question) = 0;
    virtual void inform(std::string_view message) = 0;
};

inline constexpr std::string_view kEncodingMismatchQuestion =
    "ファイルと設定されている文字コードが違う可能性があります。\n"
    "設定された文字コードを変更しても良いですか？";

enum class EncodingCheckOutcome {
    matched,             // the data looks as the setting expects; nobody was asked
    declined,            // the user kept the setting
    changed,             // the setting changed (possibly to the same value) and was announced
    changedUnannounced,  // the setting became kUnconvertibleEncoding, silently
};

struct EncodingCheckResult {
    TextCode detected = TextCode::unknown;
    EncodingCheckOutcome outcome = EncodingCheckOutcome::matched;
    // Set when the encoding menu's check marks must change so that only this
    // encoding carries one; empty when the marks stay as they are.
    std::optional<TextEncoding> checkMark;
};

// Compares the encoding detected in data[0 .. count - 1] with `setting`
// before the data is decoded. On a mismatch the user is asked whether the
// setting may change; on OK it changes according to what was detected and,
// for an encoding the editor can convert, the user is told the new setting.
// The data is then decoded with `setting` as it stands afterwards. `count`
// is the data length cut by detectionCount.
//
// The terminator that ends every text the editor writes is not looked at: a
// zero unit at the end under a UTF-16 setting, otherwise a zero byte. Data
// that is empty without it asks nothing, whatever the setting.
// A count of zero or below (a cut length) asks nothing either. A survey of
// the data is used where it covers what the detector looks at
// (detectTextCode).
EncodingCheckResult checkTextEncoding(TextEncoding& setting, const std::uint8_t* data,
                                      std::int32_t count, Asker& asker,
                                      const Utf8Survey* survey = nullptr);

}  // namespace tzo
