#include "formats/encoding_check.h"

namespace tzo {

namespace {

// The count without the one terminator that the editor writes after a text:
// a zero unit under a UTF-16 setting, otherwise (and when the data cannot
// end with a zero unit) a zero byte, so that a text of another encoding,
// terminated as such, is still told apart.
std::int32_t countWithoutTerminator(TextEncoding setting, const std::uint8_t* data,
                                    std::int32_t count) {
    const TextEncoding effective = effectiveEncoding(setting);
    const bool wide = effective == TextEncoding::UTF16LE || effective == TextEncoding::UTF16BE;
    if (wide && count >= 2 && count % 2 == 0 && data[count - 1] == 0 && data[count - 2] == 0) {
        return count - 2;
    }
    if (count >= 1 && data[count - 1] == 0) {
        return count - 1;
    }
    return count;
}

}  // namespace

EncodingCheckResult checkTextEncoding(TextEncoding& setting, const std::uint8_t* data,
                                      std::int32_t count, Asker& asker, const Utf8Survey* survey) {
    EncodingCheckResult result;
    count = countWithoutTerminator(setting, data, count);
    result.detected = detectTextCode(data, count, survey);
    if (count <= 0 || settingAccepts(setting, result.detected)) {
        result.outcome = EncodingCheckOutcome::matched;
        return result;
    }
    if (!asker.askOkCancel(kEncodingMismatchQuestion)) {
        result.outcome = EncodingCheckOutcome::declined;
        return result;
    }
    const EncodingChange change = encodingChangeFor(result.detected);
    setting = change.newSetting;
    if (change.message.empty()) {
        result.outcome = EncodingCheckOutcome::changedUnannounced;
        return result;
    }
    asker.inform(change.message);
    result.outcome = EncodingCheckOutcome::changed;
    result.checkMark = setting;
    return result;
}

}  // namespace tzo
