/*
 * Drives searching and replacing through real widgets: a case fills an editor, opens the dialog
 * through the controller, types the texts, clicks buttons, then compares selection, document and
 * messages. QtTest calls init and cleanup around each test function or data row, so each gets its
 * own window, editor, controller and prompt. Expected selections are document positions, in which
 * a line break takes one place. The long-line case works on an EditorFixture of its own instead,
 * whose text view can cut lines.
 */
#include <QtTest>

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>

#include "editor_fixture.h"
#include "support/scripted_prompt.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/commands/find_controller.h"
#include "ui_test_env.h"

using tzo::ui::FindReplaceController;
using tzo::ui::FindReplaceDialog;

namespace {

// Half-open range of document positions: {2, 4} covers the characters at 2 and 3, and equal ends
// mean a bare caret.
struct Selection {
    int start;
    int end;
    bool operator==(const Selection&) const = default;
};

// QCOMPARE finds this by argument-dependent lookup to print a mismatch, and frees the returned
// array itself, so it has to be allocated the way QTest::toString does it.
char* toString(const Selection& s) {
    return QTest::toString(QStringLiteral("(%1, %2)").arg(s.start).arg(s.end));
}

}  // namespace

// Lets a Selection travel through QVariant as a data column; the macro has to stand at global
// scope.
Q_DECLARE_METATYPE(Selection)

// Drives the real dialogs over a real editor and answers messages by script.
class FindReplaceTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();
    void findNextDownTwiceSelectsSuccessiveOccurrences();
    void findNextUpTwiceGoesBack();
    void changingDirectionFindsTheCurrentOccurrenceOnceMore();
    void wholeWordUpwardWrapsToTheEndWithANote();
    void downwardWrapsToTheStartWithANote();
    void notFoundKeepsSelectionAndNamesTheSearchText();
    void firstSearchStartsAtTheSelectionOfTheCommand();
    void replaceWithLongerTextSelectsAndReplacesTheNextOccurrence();
    void replaceWithNothingSelectedInsertsAtCaret();
    void replaceAllDoublesEveryOccurrenceOnceAndUndoesInOneStep();
    void replaceAllWithoutMatchChangesNothingAndSaysNothing();
    void replaceAllKeepsEachLinesOwnLineBreak();
    void replaceAllLeavesLinesWithoutMatchAlone();
    void searchSeesTheCharactersTheFileHas_data();
    void searchSeesTheCharactersTheFileHas();
    void replaceAllKeepsNoBreakSpaceAndLineSeparator();
    void replaceOpenedWhileFindIsOpenClosesFind();
    void choosingFindAgainKeepsTheDialog();
    void textsAreLimitedTo127Characters();
    void searchGoesAcrossTheCutsOfALongLine_data();
    void searchGoesAcrossTheCutsOfALongLine();

  private:
    void setText(const QString& text, int caret);
    Selection selection() const;
    FindReplaceDialog* openFind(const QString& what);
    FindReplaceDialog* openReplace(const QString& what, const QString& with);
    void click(QPushButton* button);

    // The controller gets a reference to this prompt, so cleanup deletes the window first and the
    // prompt last.
    tzo::test::ScriptedPrompt* prompt_ = nullptr;
    QMainWindow* window_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    FindReplaceController* controller_ = nullptr;
};

void FindReplaceTest::init() {
    prompt_ = new tzo::test::ScriptedPrompt;
    window_ = new QMainWindow;
    editor_ = new QPlainTextEdit(window_);
    window_->setCentralWidget(editor_);
    controller_ = new FindReplaceController(window_, *prompt_);
    controller_->setEditor(editor_);
    window_->show();
}

void FindReplaceTest::cleanup() {
    delete window_;
    delete prompt_;
}

// setPlainText also clears the undo history, so any undo step found later comes from the code
// under test. textCursor returns a copy, hence the call that hands the moved cursor back.
void FindReplaceTest::setText(const QString& text, int caret) {
    editor_->setPlainText(text);
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(caret);
    editor_->setTextCursor(cursor);
}

// Start is the lower position whichever way the selection was made, so searches up and down
// compare alike.
Selection FindReplaceTest::selection() const {
    const QTextCursor cursor = editor_->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

// Types the text as key events into the dialog the controller has just shown; the caret must be
// placed before, because the command records where to start.
FindReplaceDialog* FindReplaceTest::openFind(const QString& what) {
    controller_->showFind();
    FindReplaceDialog* dialog = controller_->dialog();
    QTest::keyClicks(dialog->findWhatEdit(), what);
    return dialog;
}

FindReplaceDialog* FindReplaceTest::openReplace(const QString& what, const QString& with) {
    controller_->showReplace();
    FindReplaceDialog* dialog = controller_->dialog();
    QTest::keyClicks(dialog->findWhatEdit(), what);
    QTest::keyClicks(dialog->replaceWithEdit(), with);
    return dialog;
}

void FindReplaceTest::click(QPushButton* button) {
    // A disabled button would ignore the mouse event, and the caller would then compare a state
    // that no search produced.
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

void FindReplaceTest::findNextDownTwiceSelectsSuccessiveOccurrences() {
    // The line break takes position 4, so the first match of the second line starts at 5.
    setText(QStringLiteral("x ab\nab ab"), 0);
    FindReplaceDialog* dialog = openFind(QStringLiteral("ab"));
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{2, 4}));
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{5, 7}));
    QVERIFY(prompt_->texts().empty());
}

void FindReplaceTest::findNextUpTwiceGoesBack() {
    setText(QStringLiteral("x ab ab ab"), 10);
    // Match case is off by default, so the capital letters still find "ab". The caret is at the
    // end, 10, and the first match upward is the one ending there.
    FindReplaceDialog* dialog = openFind(QStringLiteral("AB"));
    dialog->upButton()->click();
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{8, 10}));
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{5, 7}));
}

void FindReplaceTest::changingDirectionFindsTheCurrentOccurrenceOnceMore() {
    setText(QStringLiteral("x ab ab ab"), 0);
    FindReplaceDialog* dialog = openFind(QStringLiteral("ab"));
    click(dialog->findNextButton());
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{5, 7}));
    dialog->upButton()->click();
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{5, 7}));
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{2, 4}));
    dialog->downButton()->click();
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{2, 4}));
}

void FindReplaceTest::wholeWordUpwardWrapsToTheEndWithANote() {
    // "catalog" starts at 4 and is passed over as no whole word, so the matches going up are
    // 12..15, then 0..3, and the third search has to wrap.
    setText(QStringLiteral("cat catalog cat"), 15);
    FindReplaceDialog* dialog = openFind(QStringLiteral("cat"));
    // A spy records only what is emitted after its construction, so it is set up before the first
    // search.
    QSignalSpy notes(controller_, &FindReplaceController::noted);
    dialog->wholeWordBox()->click();
    dialog->upButton()->click();
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{12, 15}));
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{0, 3}));
    QCOMPARE(notes.count(), 0);
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{12, 15}));
    QCOMPARE(notes.count(), 1);
    QCOMPARE(notes.front().front().toString(),
             QStringLiteral("先頭まで検索したので、末尾から続けて検索しました。"));
    QVERIFY(prompt_->texts().empty());
}

void FindReplaceTest::downwardWrapsToTheStartWithANote() {
    setText(QStringLiteral("ab x ab"), 0);
    FindReplaceDialog* dialog = openFind(QStringLiteral("ab"));
    QSignalSpy notes(controller_, &FindReplaceController::noted);
    click(dialog->findNextButton());
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{5, 7}));
    // The matches are 0..2 and 5..7; nothing follows position 7, so this search wraps and emits
    // the one note.
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{0, 2}));
    QCOMPARE(notes.count(), 1);
    QCOMPARE(notes.front().front().toString(),
             QStringLiteral("末尾まで検索したので、先頭から続けて検索しました。"));
}

void FindReplaceTest::notFoundKeepsSelectionAndNamesTheSearchText() {
    setText(QStringLiteral("Abc ABC"), 0);
    FindReplaceDialog* dialog = openFind(QStringLiteral("abc"));
    dialog->matchCaseBox()->click();
    // The selection 1..2 is made after the dialog opened and matches nothing, so finding it
    // unchanged shows that a failed search leaves the cursor alone.
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    click(dialog->findNextButton());
    QCOMPARE(prompt_->texts(), std::vector<std::string>{"\"abc\"が見つかりませんでした。"});
    QCOMPARE(prompt_->shown().front().style, tzo::MessageStyle::information);
    QCOMPARE(selection(), (Selection{1, 2}));
    QCOMPARE(editor_->toPlainText(), QStringLiteral("Abc ABC"));
}

// Once a dialog has searched, the caret no longer decides where it goes on.
void FindReplaceTest::firstSearchStartsAtTheSelectionOfTheCommand() {
    // The command is given with the caret at 1, inside the first "ab", so the first search finds
    // 3..5 although the caret has since gone to 0. The second goes on from 5 to 6..8, again
    // despite the caret. The remembered position even survives setText replacing the document.
    setText(QStringLiteral("ab ab ab"), 1);
    FindReplaceDialog* dialog = openFind(QStringLiteral("ab"));
    setText(QStringLiteral("ab ab ab"), 0);
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{3, 5}));
    setText(QStringLiteral("ab ab ab"), 0);
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{6, 8}));
}

void FindReplaceTest::replaceWithLongerTextSelectsAndReplacesTheNextOccurrence() {
    setText(QStringLiteral("ab ab ab"), 0);
    FindReplaceDialog* dialog = openReplace(QStringLiteral("ab"), QStringLiteral("xyz"));
    click(dialog->findNextButton());
    QCOMPARE(selection(), (Selection{0, 2}));
    // Each replacement is one character longer, so the next match moves along: 3..5 becomes 4..6,
    // and the last one, 6..8, ends up at 8..10. After the third, no "ab" is left even from the
    // start, so the message comes and the position rests at 11, behind the last "xyz".
    click(dialog->replaceButton());
    QCOMPARE(editor_->toPlainText(), QStringLiteral("xyz ab ab"));
    QCOMPARE(selection(), (Selection{4, 6}));
    click(dialog->replaceButton());
    QCOMPARE(editor_->toPlainText(), QStringLiteral("xyz xyz ab"));
    QCOMPARE(selection(), (Selection{8, 10}));
    click(dialog->replaceButton());
    QCOMPARE(editor_->toPlainText(), QStringLiteral("xyz xyz xyz"));
    QCOMPARE(prompt_->texts(), std::vector<std::string>{"\"ab\"が見つかりませんでした。"});
    QCOMPARE(controller_->position().findStart, 11);
}

void FindReplaceTest::replaceWithNothingSelectedInsertsAtCaret() {
    setText(QStringLiteral("ab ab"), 1);
    FindReplaceDialog* dialog = openReplace(QStringLiteral("ab"), QStringLiteral("-"));
    // Replace puts its text in place of the selection without asking whether that matches; with a
    // bare caret at 1 this is an insertion, and the search goes on to the "ab" now at 4..6.
    click(dialog->replaceButton());
    QCOMPARE(editor_->toPlainText(), QStringLiteral("a-b ab"));
    QCOMPARE(selection(), (Selection{4, 6}));
}

void FindReplaceTest::replaceAllDoublesEveryOccurrenceOnceAndUndoesInOneStep() {
    setText(QStringLiteral("banana\nAnd a"), 3);
    FindReplaceDialog* dialog = openReplace(QStringLiteral("a"), QStringLiteral("aa"));
    // Inserted text is not searched again, or "a" to "aa" would never end. Matches before the
    // caret at 3 count too, and "A" becomes "aa" since case is ignored. The lines grow to 9 and 7
    // characters, which with the break puts the caret at 17.
    click(dialog->replaceAllButton());
    QCOMPARE(editor_->toPlainText(), QStringLiteral("baanaanaa\naand aa"));
    QVERIFY(prompt_->texts().empty());
    QCOMPARE(selection(), (Selection{17, 17}));
    editor_->undo();
    QCOMPARE(editor_->toPlainText(), QStringLiteral("banana\nAnd a"));
}

void FindReplaceTest::replaceAllWithoutMatchChangesNothingAndSaysNothing() {
    setText(QStringLiteral("banana"), 2);
    FindReplaceDialog* dialog = openReplace(QStringLiteral("x"), QStringLiteral("y"));
    click(dialog->replaceAllButton());
    QCOMPARE(editor_->toPlainText(), QStringLiteral("banana"));
    QVERIFY(prompt_->texts().empty());
    // setText left no undo history, so this shows that no edit was recorded.
    QVERIFY(!editor_->document()->isUndoAvailable());
}

// A text whose lines end differently comes back with the same line breaks.
void FindReplaceTest::replaceAllKeepsEachLinesOwnLineBreak() {
    tzo::ui::TextViewAdapter adapter(editor_);
    // The widget's document has just one kind of line break, so the adapter has to give back CR
    // LF, LF and CR where each stood, also after an undo made directly on the widget.
    adapter.setText(u"a x\r\nb x\nc x\rd x\r\n");
    FindReplaceDialog* dialog = openReplace(QStringLiteral("x"), QStringLiteral("yy"));
    click(dialog->replaceAllButton());
    QCOMPARE(adapter.text(), std::u16string(u"a yy\r\nb yy\nc yy\rd yy\r\n"));
    editor_->undo();
    QCOMPARE(adapter.text(), std::u16string(u"a x\r\nb x\nc x\rd x\r\n"));
}

// Rewriting the lines between two matches too would make Replace All, its
// undo and its redo take seconds on a long text; a line that the edit never
// touched keeps the state the widget holds for it.
void FindReplaceTest::replaceAllLeavesLinesWithoutMatchAlone() {
    setText(QStringLiteral("a x\nuntouched\nb x"), 0);
    // Any value but -1, the state a new block starts with.
    constexpr int kMark = 7;
    // Block numbers count from 0, so this is "untouched". Removing and reinserting the line would
    // lose the mark.
    editor_->document()->findBlockByNumber(1).setUserState(kMark);
    FindReplaceDialog* dialog = openReplace(QStringLiteral("x"), QStringLiteral("yy"));
    click(dialog->replaceAllButton());
    QCOMPARE(editor_->toPlainText(), QStringLiteral("a yy\nuntouched\nb yy"));
    QCOMPARE(editor_->document()->findBlockByNumber(1).userState(), kMark);
    editor_->undo();
    QCOMPARE(editor_->toPlainText(), QStringLiteral("a x\nuntouched\nb x"));
    QCOMPARE(editor_->document()->findBlockByNumber(1).userState(), kMark);
    editor_->redo();
    QCOMPARE(editor_->toPlainText(), QStringLiteral("a yy\nuntouched\nb yy"));
}

// A no-break space is not a blank and a line separator is not a line feed,
// although the widget's plain text shows them so.
void FindReplaceTest::searchSeesTheCharactersTheFileHas_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<Selection>("found");
    // The no-break space is at 1 and the blank at 3; a search over toPlainText, which turns the
    // former into a blank, would stop at 1..2.
    QTest::newRow("a blank passes over a no-break space")
        << QStringLiteral("a\u00A0b c") << QStringLiteral(" ") << false << Selection{3, 4};
    QTest::newRow("a no-break space is found")
        << QStringLiteral("a b\u00A0c") << QStringLiteral("\u00A0") << false << Selection{3, 4};
    // The line break at 1 must not match; the separator is at 3.
    QTest::newRow("a line separator is found")
        << QStringLiteral("a\nb\u2028c") << QStringLiteral("\u2028") << false << Selection{3, 4};
    // CR LF in the search text matches the single position of the break, so four characters select
    // the three positions 1..4.
    QTest::newRow("a pasted CR LF finds a line break")
        << QStringLiteral("ab\ncd") << QStringLiteral("b\r\nc") << false << Selection{1, 4};
    QTest::newRow("a word ends at a line separator")
        << QStringLiteral("catalog cat\u2028x") << QStringLiteral("cat") << true
        << Selection{8, 11};
    QTest::newRow("a word ends at a line break")
        << QStringLiteral("catalog cat\nx") << QStringLiteral("cat") << true << Selection{8, 11};
    // The first "cat" is joined to "x" by the no-break space, so the whole word is the one at
    // 6..9.
    QTest::newRow("a no-break space binds a word")
        << QStringLiteral("cat\u00A0x cat") << QStringLiteral("cat") << true << Selection{6, 9};
}

void FindReplaceTest::searchSeesTheCharactersTheFileHas() {
    QFETCH(QString, text);
    QFETCH(QString, what);
    QFETCH(bool, wholeWord);
    QFETCH(Selection, found);
    setText(text, 0);
    controller_->showFind();
    FindReplaceDialog* dialog = controller_->dialog();
    // Set directly rather than typed, because the search texts include line breaks and separators.
    dialog->findWhatEdit()->setText(what);
    if (wholeWord) {
        dialog->wholeWordBox()->click();
    }
    click(dialog->findNextButton());
    QCOMPARE(selection(), found);
    QVERIFY(prompt_->texts().empty());
}

void FindReplaceTest::replaceAllKeepsNoBreakSpaceAndLineSeparator() {
    tzo::ui::TextViewAdapter adapter(editor_);
    const std::u16string original = u"cat a\u00A0b cat\u2028x cat end";
    adapter.setText(original);
    FindReplaceDialog* dialog = openReplace(QStringLiteral("cat"), QStringLiteral("dog"));
    click(dialog->replaceAllButton());
    // Read through the adapter, because toPlainText would show a blank and a line feed for the two
    // special characters.
    QCOMPARE(adapter.text(), std::u16string(u"dog a\u00A0b dog\u2028x dog end"));
    editor_->undo();
    QCOMPARE(adapter.text(), original);
}

void FindReplaceTest::replaceOpenedWhileFindIsOpenClosesFind() {
    setText(QStringLiteral("ab ab ab"), 0);
    FindReplaceDialog* find = openFind(QStringLiteral("ab"));
    click(find->findNextButton());
    QCOMPARE(selection(), (Selection{0, 2}));
    // Turns null when the dialog is destroyed, which a plain pointer cannot show.
    QPointer<FindReplaceDialog> findGuard(find);
    // The Replace command starts from its own caret: from 4 the next match is 6..8, while going on
    // from the find dialog's last match would give 3..5.
    setText(QStringLiteral("ab ab ab"), 4);
    FindReplaceDialog* replace = openReplace(QStringLiteral("ab"), QStringLiteral("x"));
    // Objects released with deleteLater wait for the event loop, which does not run here, so their
    // deletion is forced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(findGuard.isNull());
    QCOMPARE(controller_->mode(), FindReplaceController::Mode::replace);
    QCOMPARE(replace->kind(), FindReplaceDialog::Kind::replace);
    QVERIFY(replace->upButton() == nullptr);
    click(replace->findNextButton());
    QCOMPARE(selection(), (Selection{6, 8}));
    replace->cancelButton()->click();
    QCOMPARE(controller_->mode(), FindReplaceController::Mode::none);
}

void FindReplaceTest::choosingFindAgainKeepsTheDialog() {
    setText(QStringLiteral("ab ab"), 0);
    FindReplaceDialog* dialog = openFind(QStringLiteral("ab"));
    // A second dialog would come up without the typed text, so both the pointer and the text are
    // compared.
    controller_->showFind();
    QCOMPARE(controller_->dialog(), dialog);
    QCOMPARE(dialog->findWhat(), QStringLiteral("ab"));
    QCOMPARE(controller_->mode(), FindReplaceController::Mode::find);
}

void FindReplaceTest::textsAreLimitedTo127Characters() {
    // Each field gets 130 key presses and must drop the last three.
    FindReplaceDialog* dialog =
        openReplace(QString(130, QLatin1Char('a')), QString(130, QLatin1Char('b')));
    QCOMPARE(dialog->findWhat().size(), 127);
    QCOMPARE(dialog->replaceWith().size(), 127);
}

void FindReplaceTest::searchGoesAcrossTheCutsOfALongLine_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("down");
    QTest::addColumn<Selection>("expected");
    // The line is shown as 0123456789 | abcdefghij | KLMNOPQRST, each cut
    // a separator of its own in the widget: 'a' is at 11, 'K' at 22.
    QTest::newRow("AcrossTheFirstCut") << "89abc" << false << true << Selection{8, 14};
    // 'j' is at 20, the cut at 21 and 'K' at 22, so two characters select three positions.
    QTest::newRow("AcrossTheSecondCut") << "jK" << false << true << Selection{20, 23};
    QTest::newRow("UpwardsAcrossACut") << "9a" << false << false << Selection{9, 12};
    // 'j' ends at 21, where the cut is; the selection stops short of it.
    QTest::newRow("EndingBeforeACut") << "hij" << false << true << Selection{18, 21};
    QTest::newRow("StartingAfterACut") << "KLM" << false << true << Selection{22, 25};
    // The dot stands for 'b' at 12; the cut at 10 is no character to the pattern.
    QTest::newRow("PatternAcrossACut") << "9a.c" << true << true << Selection{9, 14};
    // A real line break is still one.
    QTest::newRow("PatternAtTheLineEnd") << "T$" << true << true << Selection{31, 32};
}

// A line too long to show whole is shown cut into lines, which the text
// does not have: a search finds what goes across a cut and selects it with
// the cut inside.
void FindReplaceTest::searchGoesAcrossTheCutsOfALongLine() {
    QFETCH(QString, what);
    QFETCH(bool, regex);
    QFETCH(bool, down);
    QFETCH(Selection, expected);
    tzo::ui::test::EditorFixture editor;
    tzo::ui::TextViewAdapter& adapter = editor.view().textView();
    // With these limits the 30-character line falls into three pieces of 10 while "short" stays
    // whole, which makes the four blocks checked below.
    adapter.setLongLineLimits(20, 10);
    QVERIFY(adapter.setText(u"0123456789abcdefghijKLMNOPQRST\r\nshort"));
    QVERIFY(editor.editor().isReadOnly());
    QCOMPARE(editor.editor().document()->blockCount(), 4);
    QTextCursor cursor = editor.editor().textCursor();
    // characterCount includes the final paragraph separator, so the last valid caret position is
    // one less. The caret has to be set before showFind, which takes the start from it.
    cursor.setPosition(down ? 0 : editor.editor().document()->characterCount() - 1);
    editor.editor().setTextCursor(cursor);

    FindReplaceController& controller = editor.frame().findReplace();
    controller.showFind();
    FindReplaceDialog* dialog = controller.dialog();
    dialog->setUsesRegex(regex);
    QTest::keyClicks(dialog->findWhatEdit(), what);
    if (!down) {
        dialog->upButton()->setChecked(true);
    }
    click(dialog->findNextButton());
    const QTextCursor found = editor.editor().textCursor();
    QCOMPARE((Selection{found.selectionStart(), found.selectionEnd()}), expected);
    dialog->close();
}

// The Q_OBJECT class is defined in a source file, so moc's output is included after it.
QTEST_MAIN(FindReplaceTest)
#include "find_replace_test.moc"
