/*
 * Checks that a text put into a QPlainTextEdit through TextViewAdapter comes back unit for unit,
 * with the kind of every line break kept. The data tables give a text, or the bytes of a file, and
 * the result to expect; a test loads it, may edit it with real key clicks, and compares what the
 * adapter or a saved file returns. The file test runs the longest path, from disk through
 * CtzoEditorDoc and the adapter into the widget and back to a second file. Tests share only the
 * widget and adapter, which are built anew for each row.
 */
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QtTest>

#include <algorithm>
#include <string>

#include "document/tzo_editor_doc.h"
#include "ui/adapters/prompt_adapter.h"
#include "ui/adapters/text_view_adapter.h"

using tzo::LineBreakStyle;
using tzo::ui::TextViewAdapter;

namespace {

// Spells CR and LF out as visible escapes, so that a failed comparison shows which break differs.
// Other units are copied one by one, lone surrogates included: "a\r\nb" becomes a, \r, \n, b on
// one printed line.
QString shown(const std::u16string& text) {
    QString out;
    for (char16_t c : text) {
        switch (c) {
            case u'\r':
                out += QStringLiteral("\\r");
                break;
            case u'\n':
                out += QStringLiteral("\\n");
                break;
            default:
                out += QChar(c);
        }
    }
    return out;
}

// One edit made with the keyboard at a line and column of the widget.
enum class Edit { returnKey, backspace, deleteKey, returnThenUndo, backspaceThenUndo, paste };

}  // namespace

Q_DECLARE_METATYPE(std::u16string)
Q_DECLARE_METATYPE(Edit)

class TextViewAdapterTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();
    void textComesBackExactly_data();
    void textComesBackExactly();
    void editedLinesKeepTheirBreaks_data();
    void editedLinesKeepTheirBreaks();
    void newTextTakesCrlf();
    void insertedTextKeepsItsBreaks();
    void loadedTextIsUnmodifiedAndTypingModifiesIt();
    void fileIsSavedBackByteForByte_data();
    void fileIsSavedBackByteForByte();

  private:
    // Line and column count from 0, and the line must exist in the widget.
    void placeCaret(int line, int column);

    // The widget owns the adapter; both pointers hold only between init() and cleanup().
    QPlainTextEdit* edit_ = nullptr;
    TextViewAdapter* adapter_ = nullptr;
};

// QtTest calls this before each data row, so no undo history, break style or piece size carries
// over from the row before.
void TextViewAdapterTest::init() {
    edit_ = new QPlainTextEdit;
    // The second argument makes the widget the adapter's parent, so one delete in cleanup() ends
    // both.
    adapter_ = new TextViewAdapter(edit_, edit_);
    edit_->show();
    QVERIFY(QTest::qWaitForWindowExposed(edit_));
}

void TextViewAdapterTest::cleanup() {
    delete edit_;
    edit_ = nullptr;
    adapter_ = nullptr;
}

void TextViewAdapterTest::placeCaret(int line, int column) {
    QTextCursor cursor(edit_->document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
    edit_->setTextCursor(cursor);
}

void TextViewAdapterTest::textComesBackExactly_data() {
    QTest::addColumn<std::u16string>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<LineBreakStyle>("style");
    QTest::addColumn<int>("pieceUnits");

    // `lines` is the number of blocks the widget should show, one more than the breaks: "\n\r\n\r"
    // holds LF, CR LF and CR, hence 4. `style` is what a new line would get: the kind of the first
    // CR, LF or CR LF in the text, and CR LF when there is none.
    struct Case {
        const char* name;
        std::u16string text;
        int lines;
        LineBreakStyle style;
    };
    const Case cases[] = {
        {"uniform CR LF", u"一行目\r\n二行目\r\n", 3, LineBreakStyle::crlf},
        {"uniform LF", u"a\nb\n", 3, LineBreakStyle::lf},
        {"LF, CR LF, LF", u"a\nb\r\nc\n", 4, LineBreakStyle::lf},
        {"CR before CR LF", u"x\r\r\ny\r\n", 4, LineBreakStyle::cr},
        {"lone CR", u"a\rb", 2, LineBreakStyle::cr},
        {"no line break", u"abc", 1, LineBreakStyle::crlf},
        {"empty", u"", 1, LineBreakStyle::crlf},
        {"only breaks", u"\n\r\n\r", 4, LineBreakStyle::lf},
        // Characters the widget would otherwise turn into breaks or spaces.
        {"paragraph separator and frame marks", u"p\u2029q\uFDD0r\uFDD1s", 4, LineBreakStyle::crlf},
        {"no-break space and line separator", u"a\u00A0b\u2028c\uFEFF", 1, LineBreakStyle::crlf},
        {"mark at the start", u"\uFEFF\uFEFFa\r\nb", 2, LineBreakStyle::crlf},
        {"surrogate pairs next to breaks", u"\U0001F600\r\n\U0001F601\r\U0001F602\n", 4,
         LineBreakStyle::crlf},
    };
    // A large text goes into the widget in pieces; pieces of one or two
    // units cut it everywhere they may.
    for (const int pieceUnits : {0, 1, 2}) {
        // A piece size of 0 leaves the adapter's own size in place; the suffix keeps the row names
        // distinct.
        for (const Case& c : cases) {
            const QByteArray name =
                QByteArray(c.name) +
                (pieceUnits > 0 ? " / pieces of " + QByteArray::number(pieceUnits) : QByteArray());
            QTest::newRow(name.constData()) << c.text << c.lines << c.style << pieceUnits;
        }
    }
}

void TextViewAdapterTest::textComesBackExactly() {
    QFETCH(std::u16string, text);
    QFETCH(int, lines);
    QFETCH(LineBreakStyle, style);
    QFETCH(int, pieceUnits);

    if (pieceUnits > 0) {
        adapter_->setLoadPieceUnits(static_cast<std::size_t>(pieceUnits));
    }
    // Connected before setText(), since the reports are checked as soon as that call returns.
    QList<qint64> done;
    qint64 total = -1;
    connect(adapter_, &TextViewAdapter::loadProgress, this, [&](qint64 d, qint64 t) {
        done.append(d);
        total = t;
    });
    adapter_->setText(text);
    QCOMPARE(edit_->document()->blockCount(), lines);
    QCOMPARE(adapter_->newLineStyle(), style);
    QCOMPARE(shown(adapter_->text()), shown(text));
    // As after any load: no undo history, unmodified, the caret at the start.
    QVERIFY(!edit_->document()->isUndoAvailable());
    // Needed beside the check above, which would also pass if the load had left undo switched off.
    QVERIFY(edit_->document()->isUndoRedoEnabled());
    QVERIFY(!adapter_->isModified());
    QCOMPARE(edit_->textCursor().position(), 0);

    // Progress is reported only when the text takes more than one piece. "a\rb" has 3 units, so
    // with pieces of 2 there must be several reports, never falling, the last being 3 of 3; "a\rb"
    // in a single piece must give none.
    const auto size = static_cast<qint64>(text.size());
    if (pieceUnits > 0 && size > pieceUnits) {
        QVERIFY(done.size() > 1);
        QVERIFY(std::is_sorted(done.begin(), done.end()));
        QCOMPARE(done.last(), size);
        QCOMPARE(total, size);
    } else {
        QVERIFY(done.isEmpty());
    }
}

void TextViewAdapterTest::editedLinesKeepTheirBreaks_data() {
    QTest::addColumn<std::u16string>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<std::u16string>("expected");

    // The first break is LF, so new breaks in this text are LF, while the line "b" has to hold on
    // to its CR LF.
    const std::u16string mixed = u"a\nb\r\nc\n";
    QTest::newRow("return at the end of a CR LF line")
        << mixed << 1 << 1 << Edit::returnKey << std::u16string(u"a\nb\r\n\nc\n");
    // Gives the same text as the row above from the other side of the break: the CR LF stays
    // behind b and the empty line gets the LF.
    QTest::newRow("return at the start of an LF line")
        << mixed << 2 << 0 << Edit::returnKey << std::u16string(u"a\nb\r\n\nc\n");
    QTest::newRow("return inside a CR LF line")
        << std::u16string(u"a\nbc\r\nd") << 1 << 1 << Edit::returnKey
        << std::u16string(u"a\nb\nc\r\nd");
    // The new break follows the first break of the text, CR LF, and not the nearer LF.
    QTest::newRow("return at the end of the last line")
        << std::u16string(u"a\r\nb\nc") << 2 << 1 << Edit::returnKey
        << std::u16string(u"a\r\nb\nc\r\n");
    // The joined line ends as its lower half did: b loses its CR LF and "bc" takes the LF of c.
    QTest::newRow("backspace removes a CR LF")
        << mixed << 2 << 0 << Edit::backspace << std::u16string(u"a\nbc\n");
    QTest::newRow("delete removes a lone CR") << std::u16string(u"x\r\r\ny\r\n") << 0 << 1
                                              << Edit::deleteKey << std::u16string(u"x\r\ny\r\n");
    QTest::newRow("delete removes the LF before a CR LF line")
        << mixed << 0 << 1 << Edit::deleteKey << std::u16string(u"ab\r\nc\n");
    // The pasted LF and CR LF both become the text's own LF; in the next row both become CR LF.
    QTest::newRow("paste into a line after a CR LF")
        << mixed << 2 << 1 << Edit::paste << std::u16string(u"a\nb\r\ncx\ny\nz\n");
    QTest::newRow("paste into a CR LF text") << std::u16string(u"a\r\nb") << 1 << 0 << Edit::paste
                                             << std::u16string(u"a\r\nx\r\ny\r\nzb");
    // Undo must restore the kind of break and not just the split into lines, so the expected text
    // is the loaded one.
    QTest::newRow("undo of a return") << mixed << 1 << 1 << Edit::returnThenUndo << mixed;
    QTest::newRow("undo of a backspace") << mixed << 2 << 0 << Edit::backspaceThenUndo << mixed;
}

void TextViewAdapterTest::editedLinesKeepTheirBreaks() {
    QFETCH(std::u16string, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(Edit, edit);
    QFETCH(std::u16string, expected);

    adapter_->setText(text);
    placeCaret(line, column);
    switch (edit) {
        case Edit::returnKey:
            QTest::keyClick(edit_, Qt::Key_Return);
            break;
        case Edit::backspace:
            QTest::keyClick(edit_, Qt::Key_Backspace);
            break;
        case Edit::deleteKey:
            QTest::keyClick(edit_, Qt::Key_Delete);
            break;
        case Edit::returnThenUndo:
            QTest::keyClick(edit_, Qt::Key_Return);
            QTest::keyClick(edit_, Qt::Key_Z, Qt::ControlModifier);
            break;
        case Edit::backspaceThenUndo:
            QTest::keyClick(edit_, Qt::Key_Backspace);
            QTest::keyClick(edit_, Qt::Key_Z, Qt::ControlModifier);
            break;
        case Edit::paste:
            // Mixes both kinds of break, so a paste that kept them as they are fails in either
            // paste row.
            QGuiApplication::clipboard()->setText(QStringLiteral("x\ny\r\nz"));
            QTest::keyClick(edit_, Qt::Key_V, Qt::ControlModifier);
            break;
    }
    QCOMPARE(shown(adapter_->text()), shown(expected));
}

// The first load sets the style to LF, so the CR LF seen later proves that loading an empty text
// resets it. Shift+Return, for which the widget itself inserts a line separator, must give a CR LF
// as well.
void TextViewAdapterTest::newTextTakesCrlf() {
    adapter_->setText(u"old\ntext");
    adapter_->setText({});
    QTest::keyClicks(edit_, QStringLiteral("ab"));
    QTest::keyClick(edit_, Qt::Key_Return);
    QTest::keyClicks(edit_, QStringLiteral("c"));
    QTest::keyClick(edit_, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(shown(adapter_->text()), shown(u"ab\r\nc\r\n"));
}

void TextViewAdapterTest::insertedTextKeepsItsBreaks() {
    adapter_->setText(u"a\nb\nc");
    placeCaret(1, 0);
    QTextCursor cursor = edit_->textCursor();
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit_->setTextCursor(cursor);  // "b" selected
    // By default inserted breaks stay as given: both CR LF survive in an LF text, and the LF that
    // followed b remains behind them.
    adapter_->insertText(QStringLiteral("\r\n2025/01/31 09:05:07\r\n"));
    QCOMPARE(shown(adapter_->text()), shown(u"a\n\r\n2025/01/31 09:05:07\r\n\nc"));
    // Replacing the selection and inserting must form one undo step, or b would still be missing
    // here.
    edit_->undo();  // one step
    QCOMPARE(shown(adapter_->text()), shown(u"a\nb\nc"));
    placeCaret(1, 0);
    // With newLines the CR LF turns into the text's LF. Nothing is selected now, so b stays and
    // follows the y.
    adapter_->insertText(QStringLiteral("x\r\ny"), TextViewAdapter::InsertedBreaks::newLines);
    QCOMPARE(shown(adapter_->text()), shown(u"a\nx\nyb\nc"));
}

void TextViewAdapterTest::loadedTextIsUnmodifiedAndTypingModifiesIt() {
    adapter_->setText(u"a\r\nb\nc");
    QVERIFY(!adapter_->isModified());
    QVERIFY(!edit_->document()->isUndoAvailable());
    QTest::keyClicks(edit_, QStringLiteral("z"));
    QVERIFY(adapter_->isModified());
    adapter_->setModified(false);
    QVERIFY(!edit_->document()->isModified());
}

void TextViewAdapterTest::fileIsSavedBackByteForByte_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("pieceUnits");
    // The encoding column is an int because that is how the working settings take it.
    const int utf8 = static_cast<int>(tzo::TextEncoding::UTF8);
    const int big = static_cast<int>(TextViewAdapter::kLoadPieceUnits);
    QTest::newRow("mixed line breaks")
        << utf8 << QByteArray("x\r\r\ny\na\r\n\xE6\x97\xA5\rz\0", 15) << 6 << big;
    // The literal is split before "a", which is a hex digit and would otherwise be read as part of
    // the \xBF escape. Lengths are given wherever a file holds zero bytes, as a QByteArray made
    // from a plain literal ends at the first one.
    QTest::newRow("UTF-8 with a mark") << utf8
                                       << QByteArray(
                                              "\xEF\xBB\xBF\xEF\xBB\xBF"
                                              "a\r\nb\0",
                                              11)
                                       << 2 << big;
    // Bytes the encoding cannot decode are held as lone surrogates, which
    // the widget must keep, also when the text goes in piece by piece.
    QTest::newRow("invalid UTF-8 without terminator")
        << utf8 << QByteArray("\xFF\xFE\xC3") << 1 << big;
    QTest::newRow("invalid UTF-8 in pieces")
        << utf8 << QByteArray("a\xFF\r\n\xC3\xE3\x81\n\xED\xB2\x80z\0", 13) << 3 << 1;
    QTest::newRow("UTF-16LE lone surrogates and an odd byte")
        << static_cast<int>(tzo::TextEncoding::UTF16LE)
        << QByteArray("\xFF\xFE\x00\xD8\r\0\n\0\x80\xDC\x3D\xD8\x00\xDE\x7A", 15) << 2 << 1;
    // Copied side by side into reused pages; one line breaks as no other.
    QByteArray large;
    constexpr int kLargeLines = 150'000;
    for (int i = 0; i < kLargeLines; ++i) {
        large += "\xE8\xA1\x8C " + QByteArray::number(i) + (i == kLargeLines / 2 ? "\n" : "\r\n");
    }
    QTest::newRow("large text with a line of its own break")
        << utf8 << large << kLargeLines + 1 << big;
    QTest::newRow("unmapped CP932 bytes")
        << static_cast<int>(tzo::TextEncoding::ANSI)
        << QByteArray("\x82\xA0\x85\x40\xFD\r\n\xA0\x82\0", 10) << 2 << 1;
}

void TextViewAdapterTest::fileIsSavedBackByteForByte() {
    QFETCH(int, encoding);
    QFETCH(QByteArray, file);
    QFETCH(int, lines);
    QFETCH(int, pieceUnits);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    tzo::ui::PromptAdapter prompt;
    // Cancel keeps the encoding, should the data look like another one.
    prompt.setResponder([](const QString&, tzo::MessageStyle, const QString&) {
        return tzo::MessageAnswer::cancel;
    });
    // Declared after the folder and the prompt, so it is destroyed before them; the adapter lives
    // on until cleanup().
    tzo::CtzoEditorDoc doc(prompt, {dir.filePath("tzoEditor.ini").toStdString(), false});
    doc.setTextView(adapter_);
    doc.updateSettings([encoding](tzo::WorkingSettings& s) { s.encoding = encoding; });
    adapter_->setLoadPieceUnits(static_cast<std::size_t>(pieceUnits));

    QFile in(dir.filePath("mixed.txt"));
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write(file);
    // Closing flushes the bytes to disk before the document reads them.
    in.close();
    QVERIFY(doc.setDocPath(in.fileName().toStdString()));
    QVERIFY(doc.fileReadProcess());
    QCOMPARE(edit_->document()->blockCount(), lines);

    // Saved under another name, so a write that did nothing cannot pass by finding the input file
    // again.
    const QString out = dir.filePath("again.txt");
    QVERIFY(doc.setDocPath(out.toStdString()));
    QVERIFY(doc.fileWriteProcess());
    QFile saved(out);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Compared as hex so that a failure shows zero and undecodable bytes.
    QCOMPARE(saved.readAll().toHex(' '), file.toHex(' '));
}

// Creates the application object that the widget and the clipboard need. The moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TextViewAdapterTest)
#include "text_view_adapter_test.moc"
