#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "document/text_view.h"
#include "ui/adapters/raw_text_copy.h"
#include "ui/adapters/text_view_adapter.h"

using tzo::ui::copyRawText;
using tzo::ui::copyRawTextInParts;
using tzo::ui::TextViewAdapter;

namespace {

// What is done to the text after it was loaded; each leaves the document's
// pieces cut and ordered differently from its stored characters.
enum class Change {
    none,
    typedMidLine,
    linesRemoved,
    removalUndone,
    undoneAndRedone,
    linesPastedAtStart,
    lastLineEmptied,
};

std::u16string numberedLines(int lines) {
    std::u16string text;
    for (int i = 0; i < lines; ++i) {
        text += u"行 ";
        text += QString::number(i).toStdU16String();
        text += i % 3 == 0 ? u" 漢字とＡＢＣ\r\n" : u" line\r\n";
    }
    return text;
}

QTextCursor cursorAt(QTextDocument& doc, int line, int column) {
    QTextCursor cursor(doc.findBlockByNumber(line));
    cursor.setPosition(cursor.position() + column);
    return cursor;
}

void apply(Change change, QPlainTextEdit& edit) {
    QTextDocument& doc = *edit.document();
    switch (change) {
        case Change::none:
            break;
        case Change::typedMidLine:
            cursorAt(doc, 5, 2).insertText(QStringLiteral("挿入"));
            cursorAt(doc, 40, 1).insertText(QStringLiteral("x"));
            break;
        case Change::linesRemoved:
        case Change::removalUndone:
        case Change::undoneAndRedone: {
            QTextCursor cursor = cursorAt(doc, 3, 1);
            cursor.setPosition(cursorAt(doc, 20, 2).position(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            if (change != Change::linesRemoved) {
                doc.undo();
            }
            if (change == Change::undoneAndRedone) {
                doc.redo();
            }
            break;
        }
        case Change::linesPastedAtStart:
            cursorAt(doc, 0, 0).insertText(QStringLiteral("一\n二\n\n三"));
            break;
        case Change::lastLineEmptied: {
            QTextCursor cursor(doc.lastBlock());
            cursor.select(QTextCursor::BlockUnderCursor);
            cursor.removeSelectedText();
            break;
        }
    }
}

// A text long enough to be copied side by side: in the raw text each CR LF
// is one unit, so it is taken at twice the length.
std::u16string largeText() {
    std::u16string text;
    while (text.size() <= 2 * static_cast<std::size_t>(tzo::ui::kRawTextSideBySideUnits)) {
        text += numberedLines(1000);
    }
    return text;
}

// What a snapshot hands over, joined.
class JoiningSink final : public tzo::TextSink {
  public:
    void expect(std::size_t) override {}
    void append(std::u16string_view piece) override { text.append(piece); }
    std::u16string text;
};

std::u16string readBack(const tzo::TextSource& source) {
    JoiningSink sink;
    source.readText(sink);
    return std::move(sink.text);
}

}  // namespace

Q_DECLARE_METATYPE(Change)

class RawTextCopyTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void everyCutGivesTheRawText_data();
    void everyCutGivesTheRawText();
    void largeEditedTextIsCopiedWhole();
    void snapshotsOfALargeTextKeepTheTextTheyTook();
};

void RawTextCopyTest::everyCutGivesTheRawText_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<Change>("change");
    QTest::newRow("empty text") << 0 << Change::none;
    QTest::newRow("one line") << 1 << Change::none;
    QTest::newRow("loaded in pieces") << 120 << Change::none;
    QTest::newRow("typed in the middle of lines") << 120 << Change::typedMidLine;
    QTest::newRow("lines removed") << 120 << Change::linesRemoved;
    QTest::newRow("removal undone") << 120 << Change::removalUndone;
    QTest::newRow("removal undone and redone") << 120 << Change::undoneAndRedone;
    QTest::newRow("lines pasted at the start") << 120 << Change::linesPastedAtStart;
    QTest::newRow("last line emptied") << 120 << Change::lastLineEmptied;
}

void RawTextCopyTest::everyCutGivesTheRawText() {
    QFETCH(int, lines);
    QFETCH(Change, change);
    QPlainTextEdit edit;
    TextViewAdapter adapter(&edit);
    // Small load pieces, so that the text is put in as many insertions.
    adapter.setLoadPieceUnits(97);
    QVERIFY(adapter.setText(numberedLines(lines)));
    apply(change, edit);
    const QString expected = edit.document()->toRawText();
    // Parts of one character, parts that end inside pieces and on their
    // edges, and more parts than characters.
    for (const std::size_t parts :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{64},
          static_cast<std::size_t>(expected.size()) + 3}) {
        QString copied(expected.size(), Qt::Uninitialized);
        QVERIFY2(
            copyRawTextInParts(*edit.document(), parts, reinterpret_cast<char16_t*>(copied.data())),
            "the document's pieces are read under the Qt the program was built with");
        QCOMPARE(copied.size(), expected.size());
        QVERIFY2(copied == expected, qPrintable(QStringLiteral("%1 parts").arg(parts)));
    }
    QCOMPARE(copyRawText(*edit.document()), expected);
}

void RawTextCopyTest::largeEditedTextIsCopiedWhole() {
    QPlainTextEdit edit;
    TextViewAdapter adapter(&edit);
    QVERIFY(adapter.setText(largeText()));
    QTextDocument& doc = *edit.document();
    cursorAt(doc, doc.blockCount() / 2, 3).insertText(QStringLiteral("真ん中\n"));
    cursorAt(doc, 0, 0).insertText(QStringLiteral("先頭"));
    QCOMPARE(copyRawText(doc), doc.toRawText());
}

// A save's copy and a recovery copy may be held at once, and each copy of a
// large text goes to pages that an earlier one used.
void RawTextCopyTest::snapshotsOfALargeTextKeepTheTextTheyTook() {
    QPlainTextEdit edit;
    TextViewAdapter adapter(&edit);
    const std::u16string text = largeText();
    QVERIFY(adapter.setText(text));
    QTextDocument& doc = *edit.document();
    std::unique_ptr<const tzo::TextSource> first = adapter.snapshot();
    cursorAt(doc, 0, 0).insertText(QStringLiteral("先頭"));
    std::unique_ptr<const tzo::TextSource> second = adapter.snapshot();
    QVERIFY(readBack(*first) == text);
    QVERIFY(readBack(*second) == u"先頭" + text);

    first.reset();
    QTextCursor end(&doc);
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("末尾"));
    const std::unique_ptr<const tzo::TextSource> third = adapter.snapshot();
    QVERIFY(readBack(*third) == u"先頭" + text + u"末尾");
    QVERIFY(readBack(*second) == u"先頭" + text);

    // Small again: its copy is a string of its own.
    second.reset();
    QTextCursor all(&doc);
    all.select(QTextCursor::Document);
    all.insertText(QStringLiteral("短い"));
    QVERIFY(readBack(*adapter.snapshot()) == u"短い");
    QVERIFY(readBack(*third) == u"先頭" + text + u"末尾");
}

QTEST_MAIN(RawTextCopyTest)
#include "raw_text_copy_test.moc"
