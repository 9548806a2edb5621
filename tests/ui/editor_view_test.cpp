/*
 * Tests the text view inside the real main window: editing commands, the date stamp, undo and
 * redo, word wrap, the caret pane, the encoding marks and the font choice. Each test builds a
 * complete editor, changes it through menu actions or key presses and then compares the widget
 * with the document and its settings. The default settings file is removed before each test, so
 * the editors start from defaults. Scroll bars and widths settle in the event loop, so those
 * checks retry instead of reading once.
 */
#include <QAbstractTextDocumentLayout>
#include <QActionGroup>
#include <QCheckBox>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <limits>

#include "editor_fixture.h"
#include "ui/dialogs/font_dialog.h"
#include "ui/window/font_mapping.h"
#include "ui/window/status_panes.h"

using tzo::MessageAnswer;
using tzo::ui::test::EditorFixture;

class EditorViewTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void dateAndTimeReplaceTheSelectionInOneUndoStep();
    void dateTimeTextFallsBackWhenTheTimeCannotBeShown();
    void editCommandsWorkOnTheSelection();
    void redoIsOfferedOnlyWithSomethingToRedo_data();
    void redoIsOfferedOnlyWithSomethingToRedo();
    void contextMenuOffersRedoCutCopyPaste();
    void wordWrapKeepsTextFontFlagCaretAndScroll();
    void wrappedLinesCountAsDisplayLines();
    void wordWrapOffFreesTheLayoutOfEveryLine();
    void unwrappedTextIsNotLaidOutAgainForANewWidth();
    void largeNumbersShowWholeInAPaneWideEnough_data();
    void largeNumbersShowWholeInAPaneWideEnough();
    void encodingMarksFollowTheMenu();
    void encodingMarksFollowTheLoadersCheck();
    void fontSizesOutsideFourToTwentyEightAreRefused_data();
    void fontSizesOutsideFourToTwentyEightAreRefused();
};

namespace {

// Refreshes the status line first, so the text belongs to the present caret position and not to
// the last update.
QString caretPane(EditorFixture& editor) {
    editor.frame().refreshStatus();
    return editor.frame().statusPanes().caretPane()->text();
}

}  // namespace

// Qt Test calls this before each test function and again for each data row. Without it the wrap,
// encoding or font saved by one editor would be the starting point of the next.
void EditorViewTest::init() {
    QFile::remove(tzo::ui::test::scratchPath("tzoEditor.ini"));
}

void EditorViewTest::dateAndTimeReplaceTheSelectionInOneUndoStep() {
    EditorFixture editor;
    editor.editor().setPlainText("word here");
    QTextCursor word = editor.editor().textCursor();
    word.setPosition(0);
    // Selects "word" and leaves " here", so the result shows both that the selection was replaced
    // and that the rest stayed.
    word.setPosition(4, QTextCursor::KeepAnchor);
    editor.editor().setTextCursor(word);
    editor.frame().actions().editDateTime->trigger();
    // The stamp stands on a line of its own: a line break, date and time, another line break, then
    // the untouched " here". The digits are matched by shape because the time is not known
    // beforehand.
    static const QRegularExpression inserted(
        QStringLiteral("^\\n\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\n here$"));
    QVERIFY2(inserted.match(editor.editor().toPlainText()).hasMatch(),
             qPrintable(editor.editor().toPlainText()));
    // A new text breaks its lines with CR LF.
    const std::u16string stored = editor.doc().textView()->text();
    // The widget reports a break as a single line feed, so the real CR LF shows in the stored text
    // alone.
    QCOMPARE(stored.substr(0, 2), std::u16string(u"\r\n"));
    // Seven units are CR, LF and the five characters of " here".
    QCOMPARE(stored.substr(stored.size() - 7), std::u16string(u"\r\n here"));
    // One undo must bring back the whole text. Removing the selection and inserting the stamp as
    // separate steps would leave "word" missing here.
    editor.frame().actions().editUndo->trigger();
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("word here"));
}

void EditorViewTest::dateTimeTextFallsBackWhenTheTimeCannotBeShown() {
    // The largest time value lies far beyond the years the date functions can represent, so the
    // fallback text must come back instead of a wrong date.
    QCOMPARE(tzo::ui::dateTimeText(std::numeric_limits<std::time_t>::max()),
             QStringLiteral("Invalid DateTime"));
    static const QRegularExpression format(
        QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    // Time 0 is a valid time and must not be taken for a missing one. Just the format is compared,
    // as the local time depends on the time zone.
    QVERIFY(format.match(tzo::ui::dateTimeText(0)).hasMatch());
}

void EditorViewTest::editCommandsWorkOnTheSelection() {
    EditorFixture editor;
    const tzo::ui::EditorActions& a = editor.frame().actions();
    QTest::keyClicks(&editor.editor(), "abc def");
    // Selects from the caret at the end back to the start of the line, so the cut takes the whole
    // of "abc def".
    QTest::keySequence(&editor.editor(), QKeySequence("Shift+Home"));
    a.editCut->trigger();
    QCOMPARE(editor.editor().toPlainText(), QString());
    // Pasting twice shows that the clipboard survives the first paste and that the caret ends up
    // behind the pasted text.
    a.editPaste->trigger();
    a.editPaste->trigger();
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("abc defabc def"));
    a.editSelectAll->trigger();
    a.editDelete->trigger();
    QCOMPARE(editor.editor().toPlainText(), QString());
    // Undo goes back step by step (the toolkit's multi-level undo).
    QTest::keySequence(&editor.editor(), QKeySequence("Alt+Backspace"));
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("abc defabc def"));
    a.editUndo->trigger();
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("abc def"));
}

void EditorViewTest::redoIsOfferedOnlyWithSomethingToRedo_data() {
    QTest::addColumn<QString>("redoKeys");  // empty: the menu command
    QTest::newRow("menu") << QString();
    QTest::newRow("Ctrl+Y") << "Ctrl+Y";
    QTest::newRow("Ctrl+Shift+Z") << "Ctrl+Shift+Z";
}

void EditorViewTest::redoIsOfferedOnlyWithSomethingToRedo() {
    QFETCH(QString, redoKeys);
    EditorFixture editor;
    const tzo::ui::EditorActions& a = editor.frame().actions();
    // Runs the same scenario through the menu or a shortcut. A shortcut goes to the text widget as
    // key presses, so it may be handled elsewhere than the menu action.
    const auto redo = [&] {
        if (redoKeys.isEmpty()) {
            a.editRedo->trigger();
        } else {
            QTest::keySequence(&editor.editor(), QKeySequence(redoKeys));
        }
    };
    QVERIFY(!a.editRedo->isEnabled());
    QTest::keyClicks(&editor.editor(), "abc");
    // Typing gives something to undo but nothing to redo, so the command stays off until the first
    // undo.
    QVERIFY(!a.editRedo->isEnabled());
    a.editUndo->trigger();
    QCOMPARE(editor.editor().toPlainText(), QString());
    QVERIFY(a.editRedo->isEnabled());
    redo();
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("abc"));
    QVERIFY(!a.editRedo->isEnabled());
    // A new edit after an undo leaves nothing to redo.
    a.editUndo->trigger();
    QVERIFY(a.editRedo->isEnabled());
    QTest::keyClicks(&editor.editor(), "x");
    QVERIFY(!a.editRedo->isEnabled());
    // Redo is asked for although nothing is left to redo; "x" must stay and "abc" must not come
    // back.
    redo();
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("x"));
}

void EditorViewTest::contextMenuOffersRedoCutCopyPaste() {
    EditorFixture editor;
    QMenu* menu = editor.view().contextMenu();
    QCOMPARE(menu->title(), QStringLiteral("編集"));
    const tzo::ui::EditorActions& a = editor.frame().actions();
    const QList<QAction*> items = menu->actions();
    QCOMPARE(items.size(), 5);
    // The menu holds the main window's own action objects, not copies, so their enabled state and
    // their effect are the same in both places.
    QCOMPARE(items[0], a.editRedo);
    QVERIFY(items[1]->isSeparator());
    QCOMPARE(items.mid(2), (QList<QAction*>{a.editCut, a.editCopy, a.editPaste}));
    // With this policy the widget emits a signal instead of opening Qt's standard menu, which
    // leaves room for the view's own.
    QCOMPARE(editor.editor().contextMenuPolicy(), Qt::CustomContextMenu);
}

void EditorViewTest::wordWrapKeepsTextFontFlagCaretAndScroll() {
    EditorFixture editor;
    // Narrow enough that the lines of more than 120 characters do not fit, which gives the
    // unwrapped text a horizontal scroll range to check.
    editor.frame().resize(500, 400);
    QStringList lines;
    for (int i = 0; i < 300; ++i) {
        lines.append(QStringLiteral("line %1 ").arg(i) + QString(120, QLatin1Char('x')));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    editor.editor().setPlainText(text);
    // setPlainText() leaves the document unmodified. One typed character sets the flag that must
    // survive the switch of wrapping.
    QTest::keyClicks(&editor.editor(), "!");
    QFont font(QStringLiteral("Noto Sans CJK JP"), 14);
    editor.view().applyFont(font);
    QTextCursor caret(editor.editor().document()->findBlockByNumber(150));
    caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
    editor.editor().setTextCursor(caret);
    editor.editor().verticalScrollBar()->setValue(140);
    // Read back from the widget rather than taken as 140, so the test compares with the real
    // position.
    const int top = editor.editor().topBlock().blockNumber();
    const QString edited = editor.editor().toPlainText();
    QVERIFY(!editor.frame().actions().viewWordWrap->isChecked());
    QTRY_VERIFY(editor.editor().horizontalScrollBar()->maximum() > 0);

    // The first pass turns wrapping on, the second turns it off again. Everything but the setting
    // and the horizontal scroll range must stay the same in both directions.
    for (const bool wrapped : {true, false}) {
        editor.frame().actions().viewWordWrap->trigger();
        QCOMPARE(editor.doc().settings().wordWrap, wrapped ? 1 : 0);
        QCOMPARE(editor.frame().actions().viewWordWrap->isChecked(), wrapped);
        QCOMPARE(editor.editor().toPlainText(), edited);
        QCOMPARE(editor.editor().font(), font);
        QVERIFY(editor.editor().document()->isModified());
        QCOMPARE(editor.editor().textCursor().position(), caret.position());
        QCOMPARE(editor.editor().topBlock().blockNumber(), top);
        // Retried because the scroll range is recalculated after the switch; wrapped text has no
        // horizontal range, unwrapped text does.
        QTRY_COMPARE(editor.editor().horizontalScrollBar()->maximum() > 0, !wrapped);
    }
}

void EditorViewTest::wrappedLinesCountAsDisplayLines() {
    EditorFixture editor;
    editor.frame().resize(400, 300);
    // Two lines of text, the first far too long for a window 400 wide, so wrapping must give more
    // than two display lines.
    editor.editor().setPlainText(QString(400, QLatin1Char('a')) + "\nb");
    editor.frame().actions().viewWordWrap->trigger();
    QTest::qWait(20);
    editor.editor().moveCursor(QTextCursor::End);
    // Splitting at everything that is not a digit leaves the three numbers of the pane: line,
    // column and total.
    const QStringList numbers =
        caretPane(editor).split(QRegularExpression(QStringLiteral("\\D+")), Qt::SkipEmptyParts);
    QCOMPARE(numbers.size(), 3);
    // A count of text lines would give exactly 2 here, so a larger number shows that display lines
    // are counted.
    QVERIFY2(numbers[0].toInt() > 2, qPrintable(numbers.join(',')));
    QCOMPARE(numbers[1], QStringLiteral("2"));
    // The caret stands at the end of the text, so its line is also the last one.
    QCOMPARE(numbers[2], numbers[0]);
}

// Wrapped, every line of the text has a layout of its own, kept by the
// document layout of the text; wrap off gives the text a new one, so that
// those go, while text, caret and undo history stay.
void EditorViewTest::wordWrapOffFreesTheLayoutOfEveryLine() {
    EditorFixture editor;
    editor.editor().setPlainText(QStringLiteral("a line of the text\n").repeated(2000));
    // Gives the undo history one step, which must still be there after the layout has been
    // replaced.
    QTest::keyClicks(&editor.editor(), "!");
    const int caret = editor.editor().textCursor().position();
    editor.frame().actions().viewWordWrap->trigger();
    // A QPointer turns null when its object is deleted, so it shows whether the old layout is
    // really gone without touching freed memory.
    const QPointer<QAbstractTextDocumentLayout> wrapped =
        editor.editor().document()->documentLayout();

    editor.frame().actions().viewWordWrap->trigger();
    QVERIFY(wrapped.isNull());
    QCOMPARE(editor.editor().textCursor().position(), caret);
    // The text ends with a line break, so 2000 repeats make 2001 lines, the last one empty.
    QCOMPARE(editor.editor().document()->lineCount(), 2001);
    // Takes back the typed "!" and nothing else, which proves that the history outlived the new
    // layout.
    editor.frame().actions().editUndo->trigger();
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("a line of the text\n").repeated(2000));
}

// The toolkit would lay every line out again for the new width, which
// gives each line of the text a layout of its own; unwrapped lines do not
// depend on the width. The horizontal scroll bar still follows the widest
// line in view.
void EditorViewTest::unwrappedTextIsNotLaidOutAgainForANewWidth() {
    EditorFixture editor;
    editor.frame().resize(1000, 400);
    // All lines are short, so the text has no horizontal scroll range until the long line is added
    // below.
    editor.editor().setPlainText(QStringLiteral("short\n").repeated(2000));
    QCoreApplication::processEvents();
    const int wide = editor.editor().viewport()->width();
    const QTextBlock farAway = editor.editor().document()->findBlockByNumber(1500);
    editor.editor().document()->documentLayout()->blockBoundingRect(farAway);
    QCOMPARE(farAway.layout()->lineCount(), 1);

    // Narrower, but not below the window's smallest width.
    editor.frame().resize(800, 400);
    QTRY_VERIFY(editor.editor().viewport()->width() < wide);
    // A new layout for the new width would first clear the old ones, and a cleared layout counts
    // no lines. One line therefore means that it was left alone.
    QCOMPARE(farAway.layout()->lineCount(), 1);
    QCOMPARE(editor.editor().horizontalScrollBar()->maximum(), 0);

    // Skipping the new layout must not freeze the scroll range: a line of 400 characters in view
    // has to widen it.
    editor.editor().appendPlainText(QString(400, QLatin1Char('x')));
    editor.editor().moveCursor(QTextCursor::End);
    QTRY_VERIFY(editor.editor().horizontalScrollBar()->maximum() > 0);
}

void EditorViewTest::largeNumbersShowWholeInAPaneWideEnough_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");  // pressed after the caret went to the end
    QTest::addColumn<QString>("pane");
    // 100000 lines with a break and one without make 100001; the caret behind the last "x" is in
    // column 2, as columns count from 1.
    const QString lines = QStringLiteral("x\n").repeated(100000) + QStringLiteral("x");
    QTest::newRow("last of 100001 lines") << lines << QString() << "100001 行, 2 桁, 総行数 100001";
    // Moves the caret to the start while the total stays at 100001, so line and total are seen to
    // be separate numbers.
    QTest::newRow("first of 100001 lines") << lines << "Ctrl+Home"
                                           << "1 行, 1 桁, 総行数 100001";
    QTest::newRow("column 100001")
        << QString(100000, QLatin1Char('x')) << QString() << "1 行, 100001 桁, 総行数 1";
}

void EditorViewTest::largeNumbersShowWholeInAPaneWideEnough() {
    QFETCH(QString, text);
    QFETCH(QString, keys);
    QFETCH(QString, pane);
    EditorFixture editor;
    editor.editor().setPlainText(text);
    editor.editor().moveCursor(QTextCursor::End);
    if (!keys.isEmpty()) {
        QTest::keySequence(&editor.editor(), QKeySequence(keys));
    }
    QCOMPARE(caretPane(editor), pane);
    const QLabel* shown = editor.frame().statusPanes().caretPane();
    // The pane must be at least as wide as its text, or the end of a long number would be cut off.
    // Retried because the status line gets its new layout later.
    QTRY_VERIFY(shown->contentsRect().width() >=
                shown->fontMetrics().horizontalAdvance(shown->text()));
}

void EditorViewTest::encodingMarksFollowTheMenu() {
    EditorFixture editor;
    const tzo::ui::EditorActions& a = editor.frame().actions();
    // Holds because init() removed the settings file, so this editor starts with the default
    // encoding.
    QVERIFY(a.encodingAnsi->isChecked());
    a.encodingUtf16Be->trigger();
    QCOMPARE(a.encodingGroup->checkedAction(), a.encodingUtf16Be);
    // The group's checked action names just one, so the marks of the other three are checked one
    // by one.
    for (QAction* other : {a.encodingAnsi, a.encodingUtf16Le, a.encodingUtf8}) {
        QVERIFY(!other->isChecked());
    }
    QCOMPARE(editor.doc().settings().encoding, 2);
}

void EditorViewTest::encodingMarksFollowTheLoadersCheck() {
    EditorFixture editor;
    const QString path = tzo::ui::test::scratchPath("utf8-text.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes start with the UTF-8 byte order mark, which lets the loader see an encoding other
    // than the one set.
    file.write("\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    file.close();
    QVERIFY(editor.doc().setDocPath(path.toStdString()));
    // Queued before loading because the question comes up during it; the fixture hands out queued
    // answers in order.
    editor.answers.push_back(MessageAnswer::ok);  // change the encoding setting
    QVERIFY(editor.doc().fileReadProcess());
    QCOMPARE(editor.frame().actions().encodingGroup->checkedAction(),
             editor.frame().actions().encodingUtf8);
    QCOMPARE(editor.doc().settings().encoding, 3);
    // The end of the text is compared, so the test makes no demand on what may stand before the
    // word.
    QVERIFY(editor.editor().toPlainText().endsWith(QStringLiteral("日本語")));
}

void EditorViewTest::fontSizesOutsideFourToTwentyEightAreRefused_data() {
    // Takes the last size inside and the first size outside at both ends of the range, so a limit
    // moved by one point fails a row.
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("3 pt") << 3 << false;
    QTest::newRow("4 pt") << 4 << true;
    QTest::newRow("28 pt") << 28 << true;
    QTest::newRow("29 pt") << 29 << false;
}

void EditorViewTest::fontSizesOutsideFourToTwentyEightAreRefused() {
    QFETCH(int, points);
    QFETCH(bool, accepted);
    EditorFixture editor;
    const QFont before = editor.editor().font();
    bool stayedOpen = false;
    // Starts as true so that the check after the command fails if the callback found no dialog and
    // never looked at the boxes.
    bool effectsShown = true;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        effectsShown = false;
        for (const QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
            // The dialog may keep its effect boxes as long as they are hidden, so their visibility
            // counts and not their presence.
            effectsShown = effectsShown || box->isVisible();
        }
        QFont font = dialog->currentFont();
        font.setPointSize(points);
        dialog->setCurrentFont(font);
        dialog->accept();
        // A refused size leaves the dialog open after accept(), so its visibility tells whether
        // the size was taken.
        stayedOpen = dialog->isVisible();
        // Without this a refused size would keep the dialog open and the menu command below would
        // never return.
        if (stayedOpen) {
            dialog->reject();
        }
    });
    editor.frame().actions().viewFont->trigger();
    QVERIFY(!effectsShown);
    QCOMPARE(stayedOpen, !accepted);
    // A refusal must be explained with exactly one message, and an accepted size must not bring up
    // any.
    QCOMPARE(editor.shown.size(), accepted ? 0u : 1u);
    if (!accepted) {
        QCOMPARE(editor.editor().font(), before);
        return;
    }
    QCOMPARE(editor.editor().font().pointSize(), points);
    const tzo::LogFontField stored = editor.doc().settings().font;
    const tzo::LogFontField expected = tzo::ui::logFontFromFont(editor.editor().font());
    // Compares the stored font record byte by byte with one made from the editor's font, so fields
    // other than the size must agree as well.
    QVERIFY(std::memcmp(&stored, &expected, sizeof stored) == 0);
}

QTEST_MAIN(EditorViewTest)
#include "editor_view_test.moc"
