/*
 * Types patterns into the find and replace dialogs, clicks their buttons and then reads the
 * editor's selection, text and undo state. Most cases work on a bare window, text editor and
 * controller made by init(), with a scripted prompt that records messages where a user would see a
 * box. The two cases about the F3 key build a whole editor through EditorFixture instead, since
 * they need the main frame's actions and status bar. A pattern takes effect once the dialog's
 * regex box has been ticked, so the cases tick it before they search.
 */
#include <QtTest>

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

#include "editor_fixture.h"
#include "support/scripted_prompt.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/commands/find_controller.h"

using tzo::ui::FindReplaceController;
using tzo::ui::FindReplaceDialog;
using tzo::ui::test::EditorFixture;

namespace {

// A range of character positions whose end is not included: in "xAbC", {1, 4} covers "AbC". Equal
// ends mean a bare caret with nothing selected.
struct Selection {
    int start;
    int end;
    bool operator==(const Selection&) const = default;
};

// QCOMPARE finds this overload through the argument's namespace and uses it to print both ranges
// when they differ. QTest frees the returned buffer.
char* toString(const Selection& s) {
    return QTest::toString(QStringLiteral("(%1, %2)").arg(s.start).arg(s.end));
}

}  // namespace

Q_DECLARE_METATYPE(Selection)

// Regular expressions in the real find and replace dialogs over a real
// editor, and Find Next / Find Previous from the main window's keys.
class RegexSearchTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();
    void patternFindsItsMatch_data();
    void patternFindsItsMatch();
    void replaceAllWithPatternIsOneUndoStep_data();
    void replaceAllWithPatternIsOneUndoStep();
    void replaceAllWithPatternKeepsEachLinesOwnLineBreak();
    void invalidPatternSaysWhyAndWhereAndReplacesNothing();
    void replaceWithPatternUsesTheGroupsOfTheSelectedMatch();
    void repeatedEmptyMatchesMoveOn();
    void findNextAndPreviousKeysRepeatTheLastSearchWithoutTheDialog();
    void findNextKeyWithoutAnEarlierSearchOpensFind();

  private:
    void setText(const QString& text, int caret);
    Selection selection() const;
    FindReplaceDialog* openReplace(const QString& what, const QString& with);

    // These four are made anew by init() for each case and data row. The window owns the editor as
    // its child, so cleanup() does not delete the editor itself.
    tzo::test::ScriptedPrompt* prompt_ = nullptr;
    QMainWindow* window_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    FindReplaceController* controller_ = nullptr;
};

void RegexSearchTest::init() {
    prompt_ = new tzo::test::ScriptedPrompt;
    window_ = new QMainWindow;
    editor_ = new QPlainTextEdit(window_);
    window_->setCentralWidget(editor_);
    controller_ = new FindReplaceController(window_, *prompt_);
    controller_->setEditor(editor_);
    window_->show();
}

void RegexSearchTest::cleanup() {
    // The prompt is deleted after the window, because the controller built on that window was
    // handed the prompt by reference.
    delete window_;
    delete prompt_;
}

void RegexSearchTest::setText(const QString& text, int caret) {
    // setPlainText() also resets the undo history, so the cases that look at undo begin with
    // nothing to take back.
    editor_->setPlainText(text);
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(caret);
    editor_->setTextCursor(cursor);
}

Selection RegexSearchTest::selection() const {
    const QTextCursor cursor = editor_->textCursor();
    // The start is never greater than the end, whichever way the selection was made, so upward and
    // downward searches can be compared alike.
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

FindReplaceDialog* RegexSearchTest::openReplace(const QString& what, const QString& with) {
    controller_->showReplace();
    FindReplaceDialog* dialog = controller_->dialog();
    QTest::keyClicks(dialog->findWhatEdit(), what);
    QTest::keyClicks(dialog->replaceWithEdit(), with);
    // A click toggles the box, so this counts on a dialog that opens with it unticked and with
    // empty fields, as a new controller gives.
    dialog->regexBox()->click();
    return dialog;
}

void RegexSearchTest::patternFindsItsMatch_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("up");
    QTest::addColumn<Selection>("found");
    // A line break takes up one position. The b at 1 is passed over because it does not start a
    // line; the one at 3 does.
    QTest::newRow("start of a line") << "ab\nbc"
                                     << "^b" << false << Selection{3, 4};
    // The dollar sign matches before a line break too, so the first b is found and not just the
    // one at the end of the text.
    QTest::newRow("end of a line") << "ab\nab"
                                   << "b$" << false << Selection{1, 2};
    // "12" has just two digits and is passed over; "345" begins at 9.
    QTest::newRow("class of digits") << "no 12 or 345"
                                     << "[0-9]{3}" << false << Selection{9, 12};
    // The kanji must count as word characters, and each of the three takes one position.
    QTest::newRow("word characters of Japanese") << "- 日本語 -"
                                                 << "\\w+" << false << Selection{2, 5};
    QTest::newRow("case is ignored unless asked") << "xAbC"
                                                  << "abc" << false << Selection{1, 4};
    QTest::newRow("a line break") << "a\nb\nc"
                                  << "b\\nc" << false << Selection{2, 5};
    QTest::newRow("a dot stops at a line break") << "ab\ncd"
                                                 << "b.c" << false << Selection{0, 0};
    // The caret starts at 8, the end of the text, so the nearest match above it is "a3" and not
    // "a1".
    QTest::newRow("upwards the last before the caret") << "a1 a2 a3"
                                                       << "a\\d" << true << Selection{6, 8};
}

void RegexSearchTest::patternFindsItsMatch() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, up);
    QFETCH(Selection, found);
    setText(text, up ? static_cast<int>(text.size()) : 0);
    controller_->showFind();
    FindReplaceDialog* dialog = controller_->dialog();
    QTest::keyClicks(dialog->findWhatEdit(), pattern);
    dialog->regexBox()->click();
    QVERIFY(dialog->usesRegex());
    if (up) {
        dialog->upButton()->click();
    }
    QTest::mouseClick(dialog->findNextButton(), Qt::LeftButton);
    // {0, 0} is the rows' sign for "nothing found": the caret stays at the start and exactly one
    // message must appear.
    if (found == Selection{0, 0}) {
        QCOMPARE(prompt_->texts().size(), 1U);
    } else {
        QVERIFY(prompt_->texts().empty());
    }
    QCOMPARE(selection(), found);
}

void RegexSearchTest::replaceAllWithPatternIsOneUndoStep_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("expected");
    QTest::newRow("groups swapped") << "a=1\nb=2"
                                    << "(\\w)=(\\d)"
                                    << "\\2=\\1"
                                    << "1=a\n2=b";
    // The match is empty, so nothing is taken away and the replacement is put in before each line.
    QTest::newRow("start of every line") << "a\nb"
                                         << "^"
                                         << "> "
                                         << "> a\n> b";
    // x* matches the empty string before a, before b, before c and at the end: four places, hence
    // four hyphens, and the search must then stop.
    QTest::newRow("zero-length matches end") << "abc"
                                             << "x*"
                                             << "-"
                                             << "-a-b-c-";
    QTest::newRow("line breaks joined") << "a\nb\nc"
                                        << "\\n"
                                        << ", "
                                        << "a, b, c";
    // The replacement is typed as a backslash and an n, and has to become a real line break.
    QTest::newRow("line break put in") << "a;b"
                                       << ";"
                                       << "\\n"
                                       << "a\nb";
    // Both anchors hold line by line, so each line is rewritten on its own: "id 42" becomes
    // "42:id".
    QTest::newRow("classes and anchors") << "id 42\nx 7"
                                         << "^(\\w+) (\\d+)$"
                                         << "\\2:\\1"
                                         << "42:id\n7:x";
}

void RegexSearchTest::replaceAllWithPatternIsOneUndoStep() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, with);
    QFETCH(QString, expected);
    setText(text, 0);
    FindReplaceDialog* dialog = openReplace(pattern, with);
    QTest::mouseClick(dialog->replaceAllButton(), Qt::LeftButton);
    QCOMPARE(editor_->toPlainText(), expected);
    QVERIFY(prompt_->texts().empty());
    // Undo is called once, so all the replacements must have been joined into a single step to
    // give back the whole text.
    editor_->undo();
    QCOMPARE(editor_->toPlainText(), text);
}

void RegexSearchTest::replaceAllWithPatternKeepsEachLinesOwnLineBreak() {
    tzo::ui::TextViewAdapter adapter(editor_);
    // Three kinds of line break in one text: CR LF, LF and a lone CR. The adapter is used for both
    // setting and reading, because toPlainText() gives every break as LF and would hide a change.
    adapter.setText(u"a1\r\nb22\nc3\r");
    FindReplaceDialog* dialog = openReplace(QStringLiteral("\\d+$"), QStringLiteral("#"));
    QTest::mouseClick(dialog->replaceAllButton(), Qt::LeftButton);
    // Just the digits before the breaks give way: 1, 22 and 3 each become one #.
    QCOMPARE(adapter.text(), std::u16string(u"a#\r\nb#\nc#\r"));
}

void RegexSearchTest::invalidPatternSaysWhyAndWhereAndReplacesNothing() {
    // The text holds the pattern letter for letter, so falling back to a plain search would
    // replace something and be noticed.
    setText(QStringLiteral("a(b a(b"), 0);
    FindReplaceDialog* dialog = openReplace(QStringLiteral("a(b"), QStringLiteral("x"));
    QTest::mouseClick(dialog->replaceAllButton(), Qt::LeftButton);
    QCOMPARE(editor_->toPlainText(), QStringLiteral("a(b a(b"));
    // Not even an empty undo step may be left behind.
    QVERIFY(!editor_->document()->isUndoAvailable());
    QCOMPARE(prompt_->shown().size(), 1U);
    const QString said = QString::fromStdString(prompt_->shown().front().text);
    // The pattern has three characters and the missing parenthesis shows at its end. That is
    // offset 3, reported as character 4 because the message counts from 1.
    QVERIFY2(said.startsWith(QStringLiteral("正規表現が正しくありません（4 文字目）")),
             qPrintable(said));
    // The reason is the regular expression library's own English wording, so this check depends on
    // that text.
    QVERIFY2(said.contains(QStringLiteral("missing closing parenthesis")), qPrintable(said));
    QCOMPARE(prompt_->shown().front().style, tzo::MessageStyle::error);
    // The dialog's word-wise option does not move the position reported.
    dialog->wholeWordBox()->click();
    QTest::mouseClick(dialog->findNextButton(), Qt::LeftButton);
    // The first message is still recorded at the front, so the new one is read from the back.
    const QString saidAgain = QString::fromStdString(prompt_->shown().back().text);
    QVERIFY2(saidAgain.startsWith(QStringLiteral("正規表現が正しくありません（4 文字目）")),
             qPrintable(saidAgain));
}

void RegexSearchTest::replaceWithPatternUsesTheGroupsOfTheSelectedMatch() {
    setText(QStringLiteral("k1=v1 k2=v2"), 0);
    FindReplaceDialog* dialog =
        openReplace(QStringLiteral("(\\w+)=(\\w+)"), QStringLiteral("\\2=\\1"));
    QTest::mouseClick(dialog->replaceButton(), Qt::LeftButton);  // selects the first only
    QCOMPARE(selection(), (Selection{0, 5}));
    QCOMPARE(editor_->toPlainText(), QStringLiteral("k1=v1 k2=v2"));
    // Now that a match is selected, the click replaces it: group 1 is k1 and group 2 is v1, which
    // gives "v1=k1". It then selects the next match, at 6 to 11.
    QTest::mouseClick(dialog->replaceButton(), Qt::LeftButton);
    QCOMPARE(editor_->toPlainText(), QStringLiteral("v1=k1 k2=v2"));
    QCOMPARE(selection(), (Selection{6, 11}));
}

void RegexSearchTest::repeatedEmptyMatchesMoveOn() {
    setText(QStringLiteral("ab\ncd\nef"), 0);
    controller_->showFind();
    FindReplaceDialog* dialog = controller_->dialog();
    QTest::keyClicks(dialog->findWhatEdit(), QStringLiteral("$"));
    dialog->regexBox()->click();
    QList<int> stops;
    // An empty match does not move the caret by itself, so searching again from the same place
    // could find it again for ever. The lines of "ab\ncd\nef" end at 2, 5 and 8, and the fourth
    // search wraps round to 2.
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(dialog->findNextButton(), Qt::LeftButton);
        stops << selection().start;
    }
    QCOMPARE(stops, (QList<int>{2, 5, 8, 2}));
}

void RegexSearchTest::findNextAndPreviousKeysRepeatTheLastSearchWithoutTheDialog() {
    EditorFixture editor(QStringLiteral("find-next.ini"));
    editor.editor().setPlainText(QStringLiteral("x1 y x22 y x333"));
    editor.frame().actions().editFind->trigger();
    FindReplaceDialog* dialog = editor.frame().findReplace().dialog();
    QTest::keyClicks(dialog->findWhatEdit(), QStringLiteral("x\\d+"));
    dialog->regexBox()->click();
    QTest::mouseClick(dialog->findNextButton(), Qt::LeftButton);
    dialog->cancelButton()->click();
    // The closed dialog is deleted through a deferred event, and no event loop is running here to
    // handle it. Sending it now makes the next check see that the dialog is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor.frame().findReplace().dialog() == nullptr);
    // textCursor() returns a copy, so the selection is fetched anew at each call.
    const auto selected = [&] { return editor.editor().textCursor().selectedText(); };
    QCOMPARE(selected(), QStringLiteral("x1"));
    // From x1 the key goes on to x22 and x333; the third press passes the end and comes back to x1
    // with a notice in the status bar.
    QTest::keyClick(&editor.editor(), Qt::Key_F3);
    QCOMPARE(selected(), QStringLiteral("x22"));
    QTest::keyClick(&editor.editor(), Qt::Key_F3);
    QCOMPARE(selected(), QStringLiteral("x333"));
    QTest::keyClick(&editor.editor(), Qt::Key_F3);
    QCOMPARE(selected(), QStringLiteral("x1"));
    QCOMPARE(editor.frame().statusBar()->currentMessage(),
             QStringLiteral("末尾まで検索したので、先頭から続けて検索しました。"));
    // Going back from x1 passes the start of the text, so the search continues from the end and
    // selects x333, then x22.
    QTest::keyClick(&editor.editor(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(selected(), QStringLiteral("x333"));
    QCOMPARE(editor.frame().statusBar()->currentMessage(),
             QStringLiteral("先頭まで検索したので、末尾から続けて検索しました。"));
    QTest::keyClick(&editor.editor(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(selected(), QStringLiteral("x22"));
    QVERIFY(editor.frame().findReplace().dialog() == nullptr);
    // Passing either end is told in the status bar alone; no message box may interrupt the key
    // presses.
    QVERIFY(editor.shown.empty());
    // The next dialog keeps the text a pattern.
    editor.frame().actions().editReplace->trigger();
    QVERIFY(editor.frame().findReplace().dialog()->regexBox()->isChecked());
}

void RegexSearchTest::findNextKeyWithoutAnEarlierSearchOpensFind() {
    EditorFixture editor(QStringLiteral("find-next-first.ini"));
    // There is no earlier search to repeat in this editor, so the key has to open the dialog in
    // find mode.
    QTest::keyClick(&editor.editor(), Qt::Key_F3);
    QCOMPARE(editor.frame().findReplace().mode(), FindReplaceController::Mode::find);
}

QTEST_MAIN(RegexSearchTest)
#include "regex_search_test.moc"
