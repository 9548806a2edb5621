/*
 * Checks the conversion between a stored LogFontField record and a QFont: record to font, font to
 * record, and there and back. The rows supply a record or font with the expected values, and the
 * round trip reuses the rows of the storing test. Sizes are related by 96 pixels to 72 points, so
 * a height of -16 stands for 12 pt; the negative sign marks a character height, as in a Windows
 * LOGFONT.
 */
#include <QFontDatabase>
#include <QtTest>

#include "ui/window/font_mapping.h"

using tzo::LogFontField;
using tzo::ui::fontFromLogFont;
using tzo::ui::logFontFromFont;

namespace {

// Sets the fields the rows vary and leaves the others, such as width and underline, as a new
// record has them.
LogFontField record(const QString& face, int height, int weight, bool italic, std::uint8_t charSet,
                    std::uint8_t pitchAndFamily) {
    LogFontField stored;
    stored.height.set(height);
    stored.weight.set(weight);
    stored.italic = italic ? 1 : 0;
    stored.charSet = charSet;
    stored.pitchAndFamily = pitchAndFamily;
    stored.faceName.setText(face.toStdU16String());
    return stored;
}

// The CJK and DejaVu families are not present on each machine; the name must match an entry of the
// font database exactly.
void skipUnlessInstalled(const QString& family) {
    if (!QFontDatabase::families().contains(family)) {
        QSKIP(qPrintable(family + QStringLiteral(" is not installed")));
    }
}

QFont font(const QString& family, qreal points, QFont::Weight weight, bool italic) {
    QFont f(family);
    // Takes a real number, since sizes such as 10.5 pt occur.
    f.setPointSizeF(points);
    f.setWeight(weight);
    f.setItalic(italic);
    return f;
}

}  // namespace

Q_DECLARE_METATYPE(LogFontField)

class FontMappingTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void storedFontOpens_data();
    void storedFontOpens();
    void chosenFontIsStored_data();
    void chosenFontIsStored();
    // Both tests must see the same fonts, so the round trip borrows the rows.
    void chosenFontComesBack_data() { chosenFontIsStored_data(); }
    void chosenFontComesBack();
};

constexpr std::uint8_t kJapanese = 128;
// As in LOGFONT, the low bits hold the pitch and the high four bits the family: 0x31 is fixed
// pitch and modern, 0x12 variable pitch and roman, and the 0x22 used below variable pitch and
// swiss.
constexpr std::uint8_t kFixedModern = 0x31;
constexpr std::uint8_t kVariableRoman = 0x12;

void FontMappingTest::storedFontOpens_data() {
    QTest::addColumn<LogFontField>("stored");
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");

    const QString monoGothic = QStringLiteral("Noto Sans Mono CJK JP");
    const QString gothic = QStringLiteral("Noto Sans CJK JP");
    const QString mincho = QStringLiteral("Noto Serif CJK JP");
    QTest::newRow("ＭＳ ゴシック 12 pt from Windows")
        << record(QStringLiteral("ＭＳ ゴシック"), -16, 400, false, kJapanese, kFixedModern)
        << monoGothic << 12.0 << 400 << false;
    QTest::newRow("MS Gothic by its English name")
        << record(QStringLiteral("MS Gothic"), -16, 400, false, kJapanese, kFixedModern)
        << monoGothic << 12.0 << 400 << false;
    QTest::newRow("メイリオ bold italic 15 pt")
        << record(QStringLiteral("メイリオ"), -20, 700, true, kJapanese, 0x22) << gothic << 15.0
        << 700 << true;
    // The record says fixed and modern, which gives the mono gothic font for an unknown face; here
    // the known name wins. 14 * 72 / 96 is 10.5.
    QTest::newRow("ＭＳ 明朝 10.5 pt")
        << record(QStringLiteral("ＭＳ 明朝"), -14, 400, false, kJapanese, kFixedModern) << mincho
        << 10.5 << 400 << false;
    // A positive height is a cell height in LOGFONT, yet the same factor applies: 12 * 72 / 96 is
    // 9.
    QTest::newRow("the record's default: System, cell height 12")
        << record(QStringLiteral("System"), 12, 400, false, kJapanese, 0) << monoGothic << 9.0
        << 400 << false;
    // No name to go by, so character set, pitch and family choose the substitute.
    QTest::newRow("unknown Japanese fixed-pitch face")
        << record(QStringLiteral("ＨＧ正楷書体-PRO"), -16, 400, false, kJapanese, kFixedModern)
        << monoGothic << 12.0 << 400 << false;
    QTest::newRow("unknown Japanese proportional serif face")
        << record(QStringLiteral("ＨＧ明朝Ｅ"), -16, 400, false, kJapanese, kVariableRoman)
        << mincho << 12.0 << 400 << false;
    QTest::newRow("installed face kept")
        << record(gothic, -16, 400, false, kJapanese, 0x22) << gothic << 12.0 << 400 << false;
    // Weight 0 means "don't care" in LOGFONT.
    QTest::newRow("weight 0 is normal")
        << record(monoGothic, -16, 0, false, kJapanese, kFixedModern) << monoGothic << 12.0 << 400
        << false;
    // Plain arithmetic would give 75000 pt.
    QTest::newRow("huge height kept to 28 pt")
        << record(monoGothic, -100000, 400, false, kJapanese, kFixedModern) << monoGothic << 28.0
        << 400 << false;
    // Plain arithmetic would give 1.5 pt.
    QTest::newRow("tiny height kept to 4 pt")
        << record(monoGothic, -2, 400, false, kJapanese, kFixedModern) << monoGothic << 4.0 << 400
        << false;
}

void FontMappingTest::storedFontOpens() {
    QFETCH(LogFontField, stored);
    QFETCH(QString, family);
    QFETCH(qreal, points);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    skipUnlessInstalled(family);

    const QFont font = fontFromLogFont(stored);
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pointSizeF(), points);
    // Both sides use the scale on which normal is 400 and bold 700.
    QCOMPARE(int(font.weight()), weight);
    QCOMPARE(font.italic(), italic);
}

void FontMappingTest::chosenFontIsStored_data() {
    QTest::addColumn<QFont>("chosen");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    // The byte fields have int columns because a streamed value must have exactly the column's
    // type, and the literals are int.
    QTest::addColumn<int>("charSet");
    QTest::addColumn<int>("pitchAndFamily");

    QTest::newRow("Japanese fixed pitch 12 pt")
        << font(QStringLiteral("Noto Sans Mono CJK JP"), 12, QFont::Normal, false) << -16 << 400
        << false << 128 << 0x31;
    // 11 * 96 / 72 is 14.67, stored as the whole number 15; the 28 pt row likewise gives 37 from
    // 37.33.
    QTest::newRow("Japanese fixed pitch 11 pt")
        << font(QStringLiteral("Noto Sans Mono CJK JP"), 11, QFont::Normal, false) << -15 << 400
        << false << 128 << 0x31;
    QTest::newRow("Japanese proportional bold italic 10.5 pt")
        << font(QStringLiteral("Noto Sans CJK JP"), 10.5, QFont::Bold, true) << -14 << 700 << true
        << 128 << 0x22;
    QTest::newRow("Japanese serif 9 pt")
        << font(QStringLiteral("Noto Serif CJK JP"), 9, QFont::Normal, false) << -12 << 400 << false
        << 128 << 0x12;
    // A font without Japanese is stored with character set 0.
    QTest::newRow("Latin fixed pitch 28 pt")
        << font(QStringLiteral("DejaVu Sans Mono"), 28, QFont::Normal, false) << -37 << 400 << false
        << 0 << 0x31;
}

void FontMappingTest::chosenFontIsStored() {
    QFETCH(QFont, chosen);
    QFETCH(int, height);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(int, charSet);
    QFETCH(int, pitchAndFamily);
    skipUnlessInstalled(chosen.family());

    const LogFontField stored = logFontFromFont(chosen);
    QCOMPARE(stored.height.get(), height);
    // Width 0 leaves the width to follow from the height.
    QCOMPARE(stored.width.get(), 0);
    QCOMPARE(stored.weight.get(), weight);
    QCOMPARE(stored.italic != 0, italic);
    QCOMPARE(stored.underline, std::uint8_t(0));
    QCOMPARE(stored.strikeOut, std::uint8_t(0));
    QCOMPARE(int(stored.charSet), charSet);
    QCOMPARE(int(stored.pitchAndFamily), pitchAndFamily);
    // The family is stored under its own name, not under the Windows name that would open as it.
    QCOMPARE(QString::fromStdU16String(stored.faceName.text()), chosen.family());
}

void FontMappingTest::chosenFontComesBack() {
    QFETCH(QFont, chosen);
    skipUnlessInstalled(chosen.family());

    // Rounding must not show: -15 is 11.25 pt and -37 is 27.75 pt by plain arithmetic, yet 11 and
    // 28 have to come back.
    const QFont back = fontFromLogFont(logFontFromFont(chosen));
    QCOMPARE(back.family(), chosen.family());
    QCOMPARE(back.pointSizeF(), chosen.pointSizeF());
    QCOMPARE(back.weight(), chosen.weight());
    QCOMPARE(back.italic(), chosen.italic());
}

QTEST_MAIN(FontMappingTest)
#include "font_mapping_test.moc"
