/*
 * Drives the main window with menu actions and key presses, then checks the title, the line-break
 * pane, the text and the bytes on disk. Every test builds its own fixture with its own settings
 * name. Answers to message boxes are queued in `answers` before the action that raises them, and
 * the boxes that appeared are collected in `shown`. Opening, saving and reopening finish later
 * than the trigger, so waitForFileWork comes before their results are read.
 */
#include <QtTest>

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>

#include "editor_fixture.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/commands/file_commands.h"
#include "ui/window/status_panes.h"

using tzo::MessageAnswer;
using tzo::ui::test::EditorFixture;
using tzo::ui::test::readAll;
using tzo::ui::test::scratchPath;
using tzo::ui::test::writeFile;

namespace {

// Opens `path` through the File menu's Open, as a user picks it.
void openThroughMenu(const EditorFixture& editor, const QString& path) {
    // The chooser stands in for the file dialog. It holds `path` by value because it stays
    // installed after this helper has returned.
    editor.frame().fileCommands().setFileChooser(
        [path](const tzo::ui::FileDialogRequest&) { return path; });
    editor.frame().actions().fileOpen->trigger();
    // A failed QVERIFY leaves only this helper, not the calling test, which carries on and may
    // report further failures that follow from this one.
    QVERIFY(editor.waitForFileWork());
}

QString lineBreakPane(EditorFixture& editor) {
    // Refreshing first makes the pane describe the current text, whether or not the window has
    // updated it yet.
    editor.frame().refreshStatus();
    return editor.frame().statusPanes().lineBreakPane()->text();
}

// The menu entry of `menu` (a top-level menu's title) whose text is `text`.
QAction* menuEntry(EditorFixture& editor, const QString& menu, const QString& text) {
    // Titles are compared with their mnemonics, as in "表示(&V)". The result is null when the menu
    // or the entry is not found, so callers check it before use. A top-level action with the
    // wanted title must own a menu.
    for (QAction* top : editor.frame().menuBar()->actions()) {
        if (top->text() != menu) {
            continue;
        }
        for (QAction* entry : top->menu()->actions()) {
            if (entry->text() == text) {
                return entry;
            }
        }
    }
    return nullptr;
}

}  // namespace

// The commands about the text as a file: its line breaks, the encoding it is
// read in, and the caption's mark of unsaved changes, through the real main
// window.
class TextCommandsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void captionShowsTheModifiedMarkWhileTheTextIsUnsaved();
    void lineBreaksAreShownAndConvertedInOneUndoStep_data();
    void lineBreaksAreShownAndConvertedInOneUndoStep();
    void lineFeedChosenAndSavedWritesNoCarriageReturn();
    void reopenInUtf8ReadsAUtf8TextOpenedAsAnsi();
    void reopenOfAModifiedTextAsksFirst();
    void menusOfferTheNewCommands();
};

void TextCommandsTest::captionShowsTheModifiedMarkWhileTheTextIsUnsaved() {
    EditorFixture editor(QStringLiteral("caption.ini"));
    const QString path = scratchPath(QStringLiteral("caption.txt"));
    writeFile(path, "abc");
    openThroughMenu(editor, path);
    // The native window's title is what the desktop shows. It is compared along with the modified
    // flag, since the flag could be right while the visible mark is not.
    QWindow* window = editor.frame().windowHandle();
    QCOMPARE(window->title(), QStringLiteral("%1 — tzoEditor").arg(path));
    QTest::keyClicks(&editor.editor(), QStringLiteral("x"));
    QVERIFY(editor.frame().isWindowModified());
    QCOMPARE(window->title(), QStringLiteral("%1* — tzoEditor").arg(path));
    editor.frame().actions().fileSave->trigger();
    QVERIFY(editor.waitForFileWork());
    QVERIFY(!editor.frame().isWindowModified());
    QCOMPARE(window->title(), QStringLiteral("%1 — tzoEditor").arg(path));
    // A load puts a new document in the editor's place: the mark follows it.
    QTest::keyClicks(&editor.editor(), QStringLiteral("y"));
    // Queued ahead of the open, because the typed "y" makes the editor ask before it drops the
    // text.
    editor.answers.push_back(MessageAnswer::ok);  // discard the change
    openThroughMenu(editor, path);
    QVERIFY(!editor.frame().isWindowModified());
    // Typing after the reload shows that the mark reacts to the document now in the editor and not
    // to the one it replaced.
    QTest::keyClicks(&editor.editor(), QStringLiteral("z"));
    QVERIFY(editor.frame().isWindowModified());
}

void TextCommandsTest::lineBreaksAreShownAndConvertedInOneUndoStep_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("converted");
    QTest::addColumn<QString>("shownAfter");
    // One break of each kind: CRLF, LF and CR. Converting to LF changes two of them and leaves the
    // one after "b" as it was.
    QTest::newRow("mixed to LF") << "a\r\nb\nc\rd"
                                 << "混在"
                                 << "LF(&L)"
                                 << "a\nb\nc\nd"
                                 << "LF";
    QTest::newRow("CRLF to CR") << "a\r\nb\r\n"
                                << "CRLF"
                                << "CR(&R)"
                                << "a\rb\r"
                                << "CR";
    QTest::newRow("LF to CRLF") << "a\nb"
                                << "LF"
                                << "CRLF(&C)"
                                << "a\r\nb"
                                << "CRLF";
    // With no break to judge by, the pane shows CRLF. Choosing LF leaves "a" unchanged, yet the
    // pane must follow the choice.
    QTest::newRow("text without breaks") << "a"
                                         << "CRLF"
                                         << "LF(&L)"
                                         << "a"
                                         << "LF";
}

void TextCommandsTest::lineBreaksAreShownAndConvertedInOneUndoStep() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, choice);
    QFETCH(QString, converted);
    QFETCH(QString, shownAfter);
    EditorFixture editor(QStringLiteral("line-breaks.ini"));
    tzo::ui::TextViewAdapter& adapter = editor.view().textView();
    const std::u16string original = text.toStdU16String();
    QVERIFY(adapter.setText(original));
    QCOMPARE(lineBreakPane(editor), shown);
    QAction* conversion = nullptr;
    // Found by its label, mnemonic included, so a data row names the command just as the user sees
    // it.
    for (QAction* action : editor.frame().actions().lineBreakGroup->actions()) {
        if (action->text() == choice) {
            conversion = action;
        }
    }
    QVERIFY(conversion != nullptr);
    conversion->trigger();
    // Read through the adapter, which keeps the real breaks. The widget's plain text has \n for
    // each kind and could not tell them apart.
    QCOMPARE(QString::fromStdU16String(adapter.text()), converted);
    QCOMPARE(lineBreakPane(editor), shownAfter);
    // Holds for the row without breaks too: choosing another kind counts as a change even when no
    // character differs.
    QVERIFY(editor.frame().isWindowModified());
    // A line added now takes the chosen kind.
    QTextCursor end = editor.editor().textCursor();
    // At the end of the text, so that Return adds a break and splits no line.
    end.movePosition(QTextCursor::End);
    editor.editor().setTextCursor(end);
    QTest::keyClick(&editor.editor(), Qt::Key_Return);
    // A break of another kind would turn the pane to 混在; in the CRLF to CR row, a CRLF added after
    // two CRs would do so.
    QCOMPARE(lineBreakPane(editor), shownAfter);
    // The first undo takes back only the Return. The second must restore every converted break at
    // once, and the pane with it; in the row without breaks, that means the chosen kind itself is
    // undone.
    editor.editor().undo();
    QCOMPARE(QString::fromStdU16String(adapter.text()), converted);
    editor.editor().undo();
    QCOMPARE(adapter.text(), original);
    QCOMPARE(lineBreakPane(editor), shown);
}

void TextCommandsTest::lineFeedChosenAndSavedWritesNoCarriageReturn() {
    EditorFixture editor(QStringLiteral("save-lf.ini"));
    const QString path = scratchPath(QStringLiteral("windows-lines.txt"));
    writeFile(path, "one\r\ntwo\r\nthree\r\n");
    openThroughMenu(editor, path);
    // Makes sure the load kept the file's CRLF breaks; otherwise the later check for \r would
    // prove nothing.
    QCOMPARE(lineBreakPane(editor), QStringLiteral("CRLF"));
    editor.frame().actions().lineBreakLf->trigger();
    // Saved with the keyboard shortcut, which needs the key event to travel from the text widget
    // to the window's action.
    QTest::keyClick(&editor.editor(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(editor.waitForFileWork());
    const QByteArray saved = readAll(path);
    QVERIFY2(!saved.contains('\r'), saved.constData());
    // Only the start is compared; what follows the three lines is left open.
    QVERIFY(saved.startsWith("one\ntwo\nthree\n"));
    QVERIFY(editor.shown.empty());
}

void TextCommandsTest::reopenInUtf8ReadsAUtf8TextOpenedAsAnsi() {
    EditorFixture editor(QStringLiteral("reopen.ini"));
    QCOMPARE(editor.doc().settings().encoding, 0);  // ANSI
    const QString path = scratchPath(QStringLiteral("utf8-no-mark.txt"));
    const QString words = QStringLiteral("日本語のテキスト\nです");
    // Written without a byte order mark, so the file itself does not declare its encoding.
    writeFile(path, words.toUtf8());
    editor.answers.push_back(MessageAnswer::cancel);  // keep ANSI at the encoding question
    openThroughMenu(editor, path);
    QCOMPARE(editor.shown.size(), 1U);
    QCOMPARE(editor.shown.front().style, tzo::MessageStyle::question);
    // The text must be misread at first, or the reopening below would have nothing to put right.
    QVERIFY(editor.editor().toPlainText() != words);
    // Emptied so that the next check on `shown` speaks for the reopening alone.
    editor.shown.clear();
    // The position in this list matches the encoding number: entry 3 sets settings().encoding to
    // 3, as checked below.
    QAction* utf8 = editor.frame().actions().reopenInEncoding.at(3);
    QCOMPARE(utf8->text(), QStringLiteral("UTF-8(&8)"));
    utf8->trigger();
    QVERIFY(editor.waitForFileWork());
    QVERIFY(editor.shown.empty());  // no question this time
    QCOMPARE(editor.editor().toPlainText(), words);
    QVERIFY(!editor.frame().isWindowModified());
    // Reopening changes the document's encoding as well as the view of it, and the encoding menu's
    // check mark has to agree.
    QCOMPARE(editor.doc().settings().encoding, 3);
    QCOMPARE(editor.frame().actions().encodingGroup->checkedAction(),
             editor.frame().actions().encodingUtf8);
    // The next save writes UTF-8.
    editor.editor().textCursor().insertText(QStringLiteral("「"));
    editor.frame().actions().fileSave->trigger();
    QVERIFY(editor.waitForFileWork());
    // The inserted character stands before the 11 of `words`, so 12 are compared and anything
    // after them is ignored.
    QCOMPARE(QString::fromUtf8(readAll(path)).left(words.size() + 1), QStringLiteral("「") + words);
}

void TextCommandsTest::reopenOfAModifiedTextAsksFirst() {
    EditorFixture editor(QStringLiteral("reopen-modified.ini"));
    const QString path = scratchPath(QStringLiteral("reopen-modified.txt"));
    writeFile(path, "saved");
    openThroughMenu(editor, path);
    QTest::keyClicks(&editor.editor(), QStringLiteral("typed "));
    // Cancel must keep the typed text. No file work starts in that case, so the result is read at
    // once, without waiting.
    editor.answers.push_back(MessageAnswer::cancel);
    editor.frame().actions().reopenInEncoding.at(0)->trigger();
    QCOMPARE(editor.shown.size(), 1U);
    QCOMPARE(editor.shown.back().text, QStringLiteral("現在のデータを破棄して良いですか？"));
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("typed saved"));
    // The same command with OK reads the file again: "typed saved" becomes "saved" and the
    // modified mark goes.
    editor.answers.push_back(MessageAnswer::ok);
    editor.frame().actions().reopenInEncoding.at(0)->trigger();
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("saved"));
    QVERIFY(!editor.frame().isWindowModified());
}

// Reachable from the keyboard and named for a screen reader.
void TextCommandsTest::menusOfferTheNewCommands() {
    EditorFixture editor(QStringLiteral("menus.ini"));
    QAction* reopen = menuEntry(editor, QStringLiteral("文字コード(&C)"),
                                QStringLiteral("指定した文字コードで開き直す"));
    QVERIFY(reopen != nullptr && reopen->menu() != nullptr);
    // The lists compare by pointer and order, so the submenu must hold the very actions the other
    // tests trigger.
    QCOMPARE(reopen->menu()->actions(), editor.frame().actions().reopenInEncoding);
    QAction* lineBreaks =
        menuEntry(editor, QStringLiteral("表示(&V)"), QStringLiteral("改行コード"));
    QVERIFY(lineBreaks != nullptr && lineBreaks->menu() != nullptr);
    QCOMPARE(lineBreaks->menu()->actions().size(), 3);
    QAction* findNext =
        menuEntry(editor, QStringLiteral("編集(&E)"), QStringLiteral("次を検索(&N)"));
    QVERIFY(findNext != nullptr);
    QCOMPARE(findNext->shortcut(), QKeySequence(Qt::Key_F3));
    // Gathers single commands from three menus, so that one loop can require a mnemonic, a tooltip
    // and a status tip of each. A failure prints the text of the action concerned.
    QList<QAction*> all = editor.frame().actions().reopenInEncoding;
    all << lineBreaks->menu()->actions() << findNext << editor.frame().actions().editFindPrevious;
    for (QAction* action : all) {
        QVERIFY2(action->text().contains(QLatin1Char('&')), qPrintable(action->text()));
        QVERIFY2(!action->toolTip().isEmpty() && !action->statusTip().isEmpty(),
                 qPrintable(action->text()));
    }
    QCOMPARE(editor.frame().statusPanes().lineBreakPane()->accessibleName(),
             QStringLiteral("改行コード"));
}

QTEST_MAIN(TextCommandsTest)
#include "text_commands_test.moc"
