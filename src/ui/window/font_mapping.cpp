/*
 * Turns a stored LOGFONTW record into the QFont the editor shows, and a QFont back into such a
 * record. Reading first settles the family, by installed name, by a table of known Japanese names
 * or by the record's character set and pitch bits, and then sets size, weight and style flags.
 * Writing derives the character set and the pitch byte from the font itself, and these later guide
 * the reading where the named face is missing. The two size conversions are matched, so a whole
 * point size from 4 to 28 survives being stored and read again. No state is kept between calls.
 */
#include "ui/window/font_mapping.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tzo::ui {

namespace {

// LOGFONTW constants, as Windows defines them.
namespace win {
constexpr std::uint8_t kAnsiCharSet = 0;
constexpr std::uint8_t kOutStrokePrecision = 3;
constexpr std::uint8_t kClipStrokePrecision = 2;
constexpr std::uint8_t kDraftQuality = 1;
constexpr std::uint8_t kFixedPitch = 0x01;
constexpr std::uint8_t kVariablePitch = 0x02;
// The low two bits of the record's byte hold the pitch and the high four the family, so 0x31
// splits into fixed pitch and modern.
constexpr std::uint8_t kPitchMask = 0x03;
constexpr std::uint8_t kFamilyRoman = 0x10;
constexpr std::uint8_t kFamilySwiss = 0x20;
constexpr std::uint8_t kFamilyModern = 0x30;
constexpr std::uint8_t kFamilyMask = 0xF0;
constexpr int kNormalWeight = 400;
// At 96 dpi a point is 96/72 pixels, so 12 points are 16 pixels.
constexpr int kScreenDpi = 96;
constexpr int kPointsPerInch = 72;
}  // namespace win

// The four kinds of Japanese face an editor font falls back to.
enum class JapaneseFace { monoGothic, propGothic, monoMincho, propMincho };

// Faces found on Japanese Windows (and a few from elsewhere) by their
// normalised name: width-folded, case-folded, without spaces.
struct KnownFace {
    // Must be written exactly as normalisedName() returns it; a capital letter, a space or a
    // full-width Latin letter here would never match.
    const char16_t* name;
    JapaneseFace kind;
};

constexpr KnownFace kKnownFaces[] = {
    {u"msゴシック", JapaneseFace::monoGothic},     {u"msgothic", JapaneseFace::monoGothic},
    {u"mspゴシック", JapaneseFace::propGothic},    {u"mspgothic", JapaneseFace::propGothic},
    {u"msuiゴシック", JapaneseFace::propGothic},   {u"msuigothic", JapaneseFace::propGothic},
    {u"ms明朝", JapaneseFace::monoMincho},         {u"msmincho", JapaneseFace::monoMincho},
    {u"msp明朝", JapaneseFace::propMincho},        {u"mspmincho", JapaneseFace::propMincho},
    {u"メイリオ", JapaneseFace::propGothic},       {u"meiryo", JapaneseFace::propGothic},
    {u"meiryoui", JapaneseFace::propGothic},       {u"游ゴシック", JapaneseFace::propGothic},
    {u"yugothic", JapaneseFace::propGothic},       {u"yugothicui", JapaneseFace::propGothic},
    {u"游明朝", JapaneseFace::propMincho},         {u"yumincho", JapaneseFace::propMincho},
    {u"bizudゴシック", JapaneseFace::monoGothic},  {u"bizudgothic", JapaneseFace::monoGothic},
    {u"bizudpゴシック", JapaneseFace::propGothic}, {u"bizudpgothic", JapaneseFace::propGothic},
    {u"bizud明朝", JapaneseFace::monoMincho},      {u"bizudmincho", JapaneseFace::monoMincho},
    {u"system", JapaneseFace::monoGothic},         {u"fixedsys", JapaneseFace::monoGothic},
    {u"terminal", JapaneseFace::monoGothic},       {u"osaka-等幅", JapaneseFace::monoGothic},
    {u"osaka", JapaneseFace::propGothic},
};

// Free Japanese faces of Linux desktops, best first.
QStringList candidatesFor(JapaneseFace kind) {
    // propMincho leaves the switch and takes the list after it, so every kind gets a list that is
    // not empty. chooseFamily() relies on that when it takes the first entry.
    switch (kind) {
        case JapaneseFace::monoGothic:
            return {QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("IPAGothic"),
                    QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic"),
                    QStringLiteral("Noto Sans CJK JP")};
        case JapaneseFace::propGothic:
            return {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                    QStringLiteral("IPAexGothic"), QStringLiteral("VL PGothic"),
                    QStringLiteral("TakaoPGothic")};
        case JapaneseFace::monoMincho:
            return {QStringLiteral("Noto Serif CJK JP"), QStringLiteral("IPAMincho"),
                    QStringLiteral("TakaoMincho"), QStringLiteral("Noto Sans Mono CJK JP")};
        case JapaneseFace::propMincho:
            break;
    }
    return {QStringLiteral("Noto Serif CJK JP"), QStringLiteral("IPAPMincho"),
            QStringLiteral("IPAexMincho"), QStringLiteral("Noto Sans CJK JP")};
}

// The hint steers the toolkit's own substitution when the family set on the font is not installed.
QFont::StyleHint styleHintOf(JapaneseFace kind) {
    switch (kind) {
        case JapaneseFace::monoGothic:
        case JapaneseFace::monoMincho:
            return QFont::Monospace;
        case JapaneseFace::propMincho:
            return QFont::Serif;
        case JapaneseFace::propGothic:
            break;
    }
    return QFont::SansSerif;
}

QString normalisedName(const QString& face) {
    QString name = face.normalized(QString::NormalizationForm_KC).toCaseFolded();
    name.remove(QLatin1Char(' '));
    return name;
}

std::optional<JapaneseFace> knownFace(const QString& face) {
    const QString name = normalisedName(face);
    for (const KnownFace& known : kKnownFaces) {
        if (name == QString::fromUtf16(known.name)) {
            return known.kind;
        }
    }
    return std::nullopt;
}

// What the record's pitch and family say about a face it names but that is
// neither installed nor known.
JapaneseFace kindFromPitchAndFamily(std::uint8_t pitchAndFamily) {
    // Examples: 0x11 (fixed, roman) gives monoMincho, 0x12 (variable, roman) propMincho, 0x22
    // (variable, swiss) propGothic, and 0 monoGothic. Modern counts as monospaced whatever the
    // pitch bits say.
    const std::uint8_t family = pitchAndFamily & win::kFamilyMask;
    const std::uint8_t pitch = pitchAndFamily & win::kPitchMask;
    const bool mono = pitch == win::kFixedPitch || family == win::kFamilyModern ||
                      (pitch == 0 && family == 0);  // an editor's default
    if (family == win::kFamilyRoman) {
        return mono ? JapaneseFace::monoMincho : JapaneseFace::propMincho;
    }
    return mono ? JapaneseFace::monoGothic : JapaneseFace::propGothic;
}

// An empty name is never installed, so a record without a face name goes on to the fallbacks.
bool isInstalled(const QString& family) {
    return !family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

bool hasJapanese(const QString& family) {
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese);
}

// The face to show for the record's face name.
void chooseFamily(QFont& font, const QString& face, const tzo::LogFontField& stored) {
    // An installed face wins over the table, so a machine that has the real font shows it without
    // any substitute or style hint.
    if (isInstalled(face)) {
        font.setFamily(face);
        return;
    }
    std::optional<JapaneseFace> kind = knownFace(face);
    // The table comes before the pitch bits because a known name is the more exact evidence. The
    // bits alone pick a Japanese face only when the record claims the Japanese character set.
    if (!kind && stored.charSet == kJapaneseCharSet) {
        kind = kindFromPitchAndFamily(stored.pitchAndFamily);
    }
    if (!kind) {
        // A face of another script that is missing here: the desktop's
        // substitute of the same kind, with Japanese behind it.
        font.setFamily(face);
        const JapaneseFace like = kindFromPitchAndFamily(stored.pitchAndFamily);
        font.setStyleHint(styleHintOf(like));
        // The missing name stays first in the list, so family() still returns it and
        // logFontFromFont() writes it back unchanged. For a known Japanese face the substitute's
        // name is what gets stored.
        font.setFamilies({face, candidatesFor(like).front()});
        return;
    }
    const QStringList candidates = candidatesFor(*kind);
    const auto installed = std::find_if(candidates.begin(), candidates.end(), isInstalled);
    // With no candidate installed, the best one is named anyway and the style hint set next guides
    // the toolkit's choice.
    font.setFamily(installed != candidates.end() ? *installed : candidates.front());
    font.setStyleHint(styleHintOf(*kind));
}

qreal pointsFromHeight(std::int32_t height) {
    if (height == 0) {
        return QFont().pointSizeF();  // Windows' "default height"
    }
    // Windows turns a size in points into whole pixels; of the sizes that
    // give this height, a whole point size is what the user chose, else a
    // half one (10.5 points is common in Japanese).
    const long pixels = std::labs(static_cast<long>(height));
    // A height of -14 gives exactly 10.5. The whole candidate 11 would be 14.67 pixels, rounded to
    // 15, and is refused; the half candidate 10.5 gives 14 and is taken. For -15 the exact value
    // is 11.25, and 11 already gives 15 pixels.
    const double exact = static_cast<double>(pixels) * win::kPointsPerInch / win::kScreenDpi;
    double points = exact;
    for (double candidate : {std::round(exact), std::round(exact * 2) / 2}) {
        if (std::lround(candidate * win::kScreenDpi / win::kPointsPerInch) == pixels) {
            points = candidate;
            break;
        }
    }
    // The record may hold any height, so the result is brought into the editor's range last; -100
    // would be 75 points and becomes 28.
    return std::clamp(points, double{kMinimumPointSize}, double{kMaximumPointSize});
}

// Clamping comes before rounding, so the results lie between -5 (4 points) and -37 (28 points).
// Sizes closer together than a pixel merge: 11 and 11.5 points both give -15, which
// pointsFromHeight() reads as 11.
std::int32_t heightFromPoints(qreal points) {
    const double clamped = std::clamp(static_cast<double>(points), double{kMinimumPointSize},
                                      double{kMaximumPointSize});
    return -static_cast<std::int32_t>(std::lround(clamped * win::kScreenDpi / win::kPointsPerInch));
}

// CJK monospaced faces have full-width characters twice as wide as the
// others, so the font database does not call them fixed pitch.
bool isMonospaced(const QFont& font) {
    // Monospaced names from candidatesFor() that lack the word "Mono" and so need listing. They
    // are compared as whole names, which keeps the proportional IPAPGothic from matching
    // IPAGothic.
    static const QStringList kMonospacedJapanese = {
        QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic"), QStringLiteral("TakaoGothic"),
        QStringLiteral("IPAMincho"), QStringLiteral("TakaoMincho")};
    return QFontInfo(font).fixedPitch() || QFontDatabase::isFixedPitch(font.family()) ||
           font.family().contains(QLatin1String("Mono"), Qt::CaseInsensitive) ||
           kMonospacedJapanese.contains(font.family(), Qt::CaseInsensitive);
}

// Monospaced is tested first, so IPAMincho is stored as 0x31 (fixed, modern), not as roman. Other
// faces give 0x12 with serifs and 0x22 without.
std::uint8_t pitchAndFamilyOf(const QFont& font) {
    if (isMonospaced(font)) {
        return win::kFixedPitch | win::kFamilyModern;
    }
    const bool serif = font.styleHint() == QFont::Serif ||
                       font.family().contains(QLatin1String("Serif"), Qt::CaseInsensitive) ||
                       font.family().contains(QLatin1String("Mincho"), Qt::CaseInsensitive);
    return win::kVariablePitch | (serif ? win::kFamilyRoman : win::kFamilySwiss);
}

// LF_FACESIZE leaves room for 31 units and the terminator; a longer name is
// cut whole characters at a time.
std::u16string faceNameOf(const QString& family) {
    constexpr qsizetype kMaxUnits = 31;
    QString name = family.left(kMaxUnits);
    // A high surrogate in the last place has lost its other half to the cut, so it goes too and 30
    // units remain.
    if (name.size() == kMaxUnits && name.back().isHighSurrogate()) {
        name.chop(1);
    }
    return name.toStdU16String();
}

}  // namespace

QFont fontFromLogFont(const tzo::LogFontField& stored) {
    QFont font;
    // The family comes first because it may also set the style hint; the settings below do not
    // depend on it.
    chooseFamily(font, QString::fromStdU16String(stored.faceName.text()), stored);
    font.setPointSizeF(pointsFromHeight(stored.height.get()));
    const int weight = stored.weight.get();
    // Zero means "don't care" in a LOGFONTW and is read as normal weight, as are negative values.
    // Others are limited to 1 to 1000, the range QFont accepts.
    font.setWeight(
        static_cast<QFont::Weight>(weight <= 0 ? win::kNormalWeight : std::clamp(weight, 1, 1000)));
    font.setItalic(stored.italic != 0);
    font.setUnderline(stored.underline != 0);
    font.setStrikeOut(stored.strikeOut != 0);
    return font;
}

tzo::LogFontField logFontFromFont(const QFont& font) {
    tzo::LogFontField stored;
    // A font sized in pixels reports a point size of -1, so its size is worked out from the
    // pixels: 16 pixels are 16 * 72 / 96 = 12 points.
    const qreal points = font.pointSizeF() > 0
                             ? font.pointSizeF()
                             : font.pixelSize() * qreal{win::kPointsPerInch} / win::kScreenDpi;
    stored.height.set(heightFromPoints(points));
    // A width of 0 lets Windows choose the width that suits the height.
    stored.width.set(0);
    stored.weight.set(static_cast<std::int32_t>(font.weight()));
    stored.italic = font.italic() ? 1 : 0;
    stored.underline = font.underline() ? 1 : 0;
    stored.strikeOut = font.strikeOut() ? 1 : 0;
    // This decides how a missing face is replaced on reading: with the Japanese code
    // chooseFamily() may pick a Japanese face from the pitch byte, with the other it keeps the
    // unknown name.
    stored.charSet = hasJapanese(font.family()) ? kJapaneseCharSet : win::kAnsiCharSet;
    stored.outPrecision = win::kOutStrokePrecision;
    stored.clipPrecision = win::kClipStrokePrecision;
    stored.quality = win::kDraftQuality;
    stored.pitchAndFamily = pitchAndFamilyOf(font);
    stored.faceName.setText(faceNameOf(font.family()));
    return stored;
}

}  // namespace tzo::ui
