// Loading a text into the window: stopping it with "中止" or Escape,
// closing the window meanwhile, and texts whose lines are too long to show
// whole.
#include <QAction>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <string>

#include "editor_fixture.h"
#include "long_file_work.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/commands/file_commands.h"
#include "ui/profile/profile.h"
#include "ui/window/status_panes.h"

using tzo::ui::TextViewAdapter;
using tzo::ui::test::EditorFixture;
using tzo::ui::test::onFirstProgressOf;
using tzo::ui::test::readAll;
using tzo::ui::test::saveLongText;
using tzo::ui::test::scratchPath;
using tzo::ui::test::writeFile;

namespace {

// QProgressBar replaces %p with the percentage and keeps the last % as it is. The load tests hand
// these strings to onFirstProgressOf to name the step they want to interrupt, so they have to
// match the program's own wording letter for letter.
constexpr auto kShowing = "読み込み中 %p%";
constexpr auto kDecrypting = "復号中 %p%";

// What the user does while the load runs.
enum class Interruption { stopButton, escapeKey, closeWindow };

// A text of about three megabytes in many lines, saved as `name` with a key
// of the editor's own, each piece of its load a step of its own.
QString largeFile(EditorFixture& editor, const QString& name) {
    // Set before the text is saved, so that the file and its later load use the same key and
    // encoding. The rows that wait for the decrypting step depend on the key.
    editor.doc().updateSettings([](tzo::WorkingSettings& s) {
        s.fileKey = tzo::KeyField{'o', 'w', 'n'};
        s.encoding = static_cast<std::int32_t>(tzo::TextEncoding::UTF8);
    });
    // An empty path means that the file could not be prepared; callers check for it before they
    // start the load.
    return saveLongText(editor, name, QStringLiteral("読み込みを止められる長いテキスト "));
}

}  // namespace

// Qt Test finds the cases through the meta-object, so they have to be private slots. The class is
// defined in a .cpp, which is why the generated .moc is included at the end.
class TextLoadTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    // Qt Test pairs a slot with its table by the suffix _data: the table is filled first, then the
    // test runs once for each row. Renaming one of the two without the other leaves the test
    // without its rows.
    void stoppedLoadKeepsTheTextItReplaced_data();
    void stoppedLoadKeepsTheTextItReplaced();
    void closeDuringALoadStopsItAndCloses_data();
    void closeDuringALoadStopsItAndCloses();
    void longLineOpensReadOnlyAndSavesUnchanged_data();
    void longLineOpensReadOnlyAndSavesUnchanged();
    void longLinesAreShownCutAndReadBackWhole_data();
    void longLinesAreShownCutAndReadBackWhole();
};

// Each case starts from a fresh settings file and profile.
void TextLoadTest::init() {
    tzo::ui::openProfile()->clear();
    // The result is not looked at: remove() returns false when there is no file yet, which is just
    // as good a start.
    QFile::remove(scratchPath(QStringLiteral("tzoEditor.ini")));
}

void TextLoadTest::stoppedLoadKeepsTheTextItReplaced_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("step");
    QTest::addColumn<Interruption>("interruption");
    QTest::newRow("stop button while the text is shown")
        << QStringLiteral("large.txt") << QString::fromUtf8(kShowing) << Interruption::stopButton;
    QTest::newRow("escape while the text is shown")
        << QStringLiteral("large.txt") << QString::fromUtf8(kShowing) << Interruption::escapeKey;
    QTest::newRow("stop button while decrypting")
        << QStringLiteral("large.tzo") << QString::fromUtf8(kDecrypting)
        << Interruption::stopButton;
}

void TextLoadTest::stoppedLoadKeepsTheTextItReplaced() {
    QFETCH(QString, name);
    QFETCH(QString, step);
    QFETCH(Interruption, interruption);
    EditorFixture editor;
    const QString path = largeFile(editor, name);
    QVERIFY(!path.isEmpty());
    const QString previousPath = scratchPath(QStringLiteral("previous.txt"));
    // The window gets a path other than that of the large file. Otherwise the path check after the
    // stop could not tell a kept document from a half-opened one.
    QVERIFY(editor.doc().setDocPath(previousPath.toStdString()));
    editor.frame().fileCommands().showPathInCaption();
    editor.view().textView().setText(u"previous text");
    QPushButton* stop = editor.frame().statusPanes().stopButton();
    // Starts as false, so the check after the load also fails if the step never came and the
    // callback did not run.
    bool stopShown = false;
    // Registered before the load starts, or its first report could be missed. The callback runs in
    // the middle of the load and only records what it sees; the comparisons wait until the load
    // has ended.
    onFirstProgressOf(editor, step, [&] {
        // Read before the interruption, because the button is hidden again once the load has
        // stopped.
        stopShown = stop->isVisible();
        // Keys for the text are dropped while it loads.
        QTest::keyClicks(&editor.editor(), QStringLiteral("typed"));
        // Escape goes to the same widget whose typed letters have just been dropped, so it has to
        // get through where they do not.
        if (interruption == Interruption::escapeKey) {
            QTest::keyClick(&editor.editor(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(stop, Qt::LeftButton);
        }
    });

    editor.frame().fileCommands().openFile();
    QVERIFY(editor.waitForFileWork());
    QVERIFY(stopShown);
    // The exact comparison covers two things: no piece of the large text is left behind, and the
    // word typed during the load was not inserted.
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("previous text"));
    QVERIFY(!editor.view().textView().isModified());
    QCOMPARE(editor.doc().docPath(), previousPath.toStdString());
    QCOMPARE(editor.frame().windowTitle(), tzo::ui::FileCommands::captionFor(previousPath));
    QVERIFY(!editor.frame().fileCommands().isBusy());
    QVERIFY(!editor.frame().statusPanes().fileProgressBar()->isVisible());
    QVERIFY(!stop->isVisible());
    // The next load runs to its end.
    editor.frame().fileCommands().openFile();
    QVERIFY(editor.waitForFileWork());
    // The previous text is a single block, so a count above 1000 can only come from the large
    // file.
    QVERIFY(editor.editor().document()->blockCount() > 1000);
    QCOMPARE(editor.frame().windowTitle(), tzo::ui::FileCommands::captionFor(path));
}

void TextLoadTest::closeDuringALoadStopsItAndCloses_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("step");
    QTest::newRow("while the text is shown")
        << QStringLiteral("large.txt") << QString::fromUtf8(kShowing);
    QTest::newRow("while decrypting")
        << QStringLiteral("large.tzo") << QString::fromUtf8(kDecrypting);
}

void TextLoadTest::closeDuringALoadStopsItAndCloses() {
    QFETCH(QString, name);
    QFETCH(QString, step);
    EditorFixture editor;
    QVERIFY(!largeFile(editor, name).isEmpty());
    editor.view().textView().setText(u"previous text");
    // Counts the pieces reported once closing has been asked for; those that come earlier add 0.
    int piecesAfterClose = 0;
    bool closeAsked = false;
    connect(&editor.view().textView(), &TextViewAdapter::loadProgress,
            [&] { piecesAfterClose += closeAsked ? 1 : 0; });
    onFirstProgressOf(editor, step, [&] {
        closeAsked = true;
        // Called from inside the load, so the window has to stop its own running work before it
        // can go.
        editor.frame().close();
    });

    editor.frame().fileCommands().openFile();
    QVERIFY(editor.waitForFileWork());
    QVERIFY(closeAsked);
    // One piece that was already under way may still report. More than one would mean that the
    // load went on after the close.
    QVERIFY(piecesAfterClose <= 1);
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("previous text"));
    // Closing may finish only after the load has ended, so this keeps the event loop turning until
    // the window is gone or the time is up.
    QTRY_VERIFY(!editor.frame().isVisible());
    // Other messages are allowed; only the question about discarding changes is not. The previous
    // text was unmodified, and a half-loaded text must not count as a change.
    for (const tzo::ui::test::ShownMessage& message : editor.shown) {
        QVERIFY(message.text != QString::fromUtf8(tzo::ui::FileCommands::kDiscardQuestion));
    }
}

namespace {

// A plain text whose one line is `units` long, saved as `name`.
QByteArray oneLongLine(int units) {
    QByteArray line;
    // The last word can pass the wanted length by up to five bytes; the extra eight leave room for
    // it.
    line.reserve(units + 8);
    for (int i = 0; line.size() < units; ++i) {
        line += "word" + QByteArray::number(i % 10) + ' ';
    }
    // Each word is six bytes, so 250,000 takes 41,667 words or 250,002 bytes, and two are cut off.
    // 3,000,000 comes out even. The text is ASCII, so bytes and UTF-16 units agree.
    line.truncate(units);
    return line;
}

}  // namespace

void TextLoadTest::longLineOpensReadOnlyAndSavesUnchanged_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("shownLines");
    // 300 shown lines for 3,000,000 units: 10,000 units in each.
    QTest::newRow("one line of three megabytes") << oneLongLine(3'000'000) << 300;
    // 28 is "first", 25 lines of 10,000 units, "last", and the empty block after the final break.
    QTest::newRow("a long line between short ones")
        << QByteArray("first\r\n") + oneLongLine(250'000) + QByteArray("\r\nlast\r\n") << 28;
}

// The limits as the program has them: a few megabytes are enough.
void TextLoadTest::longLineOpensReadOnlyAndSavesUnchanged() {
    QFETCH(QByteArray, file);
    QFETCH(int, shownLines);
    EditorFixture editor;
    editor.doc().updateSettings([](tzo::WorkingSettings& s) {
        s.encoding = static_cast<std::int32_t>(tzo::TextEncoding::UTF8);
    });
    const QString path = scratchPath(QStringLiteral("long line.txt"));
    writeFile(path, file);
    // Answers the file dialog with the path, so openFile() runs without a user.
    editor.frame().fileCommands().setFileChooser(
        [path](const tzo::ui::FileDialogRequest&) { return path; });

    editor.frame().fileCommands().openFile();
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(editor.frame().windowTitle(), tzo::ui::FileCommands::captionFor(path));
    QCOMPARE(editor.editor().document()->blockCount(), shownLines);
    QVERIFY(editor.editor().isReadOnly());
    // back() on an empty list is undefined, so this check has to come before the next two.
    QVERIFY(!editor.shown.empty());
    QCOMPARE(editor.shown.back().text,
             QString::fromUtf8(tzo::ui::CtzoEditorView::kLongLinesMessage));
    QCOMPARE(editor.shown.back().style, tzo::MessageStyle::information);
    const tzo::ui::EditorActions& actions = editor.frame().actions();
    QVERIFY(!actions.editPaste->isEnabled());
    QVERIFY(!actions.editReplace->isEnabled());
    QVERIFY(actions.editCopy->isEnabled());

    // Nothing typed, pasted or inserted changes it; a save writes it back as
    // it was, without the cuts.
    QTest::keyClicks(&editor.editor(), QStringLiteral("x\r"));
    // Called on the view directly, past the disabled actions, so the view itself has to refuse the
    // change.
    editor.view().insertDateTime();
    editor.view().deleteSelection();
    QVERIFY(!editor.view().textView().isModified());
    editor.frame().fileCommands().save();
    QVERIFY(editor.waitForFileWork());
    // Byte for byte, without a terminator the file never had.
    QCOMPARE(readAll(path), file);

    // The read-only state belongs to the text with cut lines, not to the window: a new text can be
    // edited again.
    editor.frame().fileCommands().newFile();
    QVERIFY(!editor.editor().isReadOnly());
    QVERIFY(actions.editPaste->isEnabled());
}

void TextLoadTest::longLinesAreShownCutAndReadBackWhole_data() {
    QTest::addColumn<std::u16string>("text");
    QTest::addColumn<int>("shownLines");
    QTest::addColumn<QString>("secondShownLine");
    QTest::addColumn<bool>("cut");
    // Limits of the test: lines over 10 units are shown in lines of 4.
    QTest::newRow("a line at the limit stays whole")
        << std::u16string(u"0123456789\r\nab") << 2 << QStringLiteral("ab") << false;
    QTest::newRow("one line over the limit")
        << std::u16string(u"0123456789A") << 3 << QStringLiteral("4567") << true;
    // The line has 13 units. A cut after four would fall inside the pair at units 3 and 4, so the
    // first shown line takes five units, followed by "4567" and "89AB".
    QTest::newRow("a cut never splits a surrogate pair")
        << std::u16string(u"012\U0001F600456789AB") << 3 << QStringLiteral("4567") << true;
    // One block for "a", four for the 16 units, then "b" and "c": seven. The text mixes \n, \r\n
    // and \r, and each has to come back as it was.
    QTest::newRow("mixed breaks around a long line")
        << std::u16string(u"a\n0123456789ABCDEF\r\nb\rc") << 7 << QStringLiteral("0123") << true;
}

// Through both ways into the widget: in one piece, and piece by piece.
void TextLoadTest::longLinesAreShownCutAndReadBackWhole() {
    QFETCH(std::u16string, text);
    QFETCH(int, shownLines);
    QFETCH(QString, secondShownLine);
    QFETCH(bool, cut);
    // With 1000 units each text fits in one piece. With 3 a piece is shorter than a shown line of
    // 4, so lines have to be put together across pieces.
    for (const std::size_t pieceUnits : {std::size_t{1000}, std::size_t{3}}) {
        QPlainTextEdit edit;
        TextViewAdapter adapter(&edit);
        // The limits have to be set before setText(), which decides on the cuts.
        adapter.setLongLineLimits(10, 4);
        adapter.setLoadPieceUnits(pieceUnits);
        QVERIFY(adapter.setText(text));
        QCOMPARE(edit.document()->blockCount(), shownLines);
        // Block numbers start at 0, so 1 is the second shown line.
        QCOMPARE(edit.document()->findBlockByNumber(1).text(), secondShownLine);
        QCOMPARE(edit.isReadOnly(), cut);
        QCOMPARE(adapter.hasCutLines(), cut);
        // The blocks alone show neither which breaks are cuts nor which kind of line break stood
        // there; only text() can prove that both are kept.
        QVERIFY(adapter.text() == text);
        QVERIFY(!adapter.isModified());
    }
}

QTEST_MAIN(TextLoadTest)
#include "text_load_test.moc"
