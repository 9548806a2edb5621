/*
 * Drives the go-to-line, zoom and line number commands of a real editor window by keys, wheel
 * events and menu actions, then checks the caret, the shown font, the stored settings and the
 * number strip. Each test opens its own EditorFixture on a named ini file. The go-to-line dialog
 * is modal and blocks the command that opens it, so a test queues its dialog steps first and
 * triggers the command afterwards. The line number switch is remembered in the profile, so tests
 * that turn it on turn it off again at the end.
 */
#include <QtTest>

#include <QAction>
#include <QPushButton>
#include <QSpinBox>

#include <functional>

#include "editor_fixture.h"
#include "ui/dialogs/go_to_line_dialog.h"
#include "ui/profile/profile.h"
#include "ui/window/font_mapping.h"
#include "ui/window/line_number_gutter.h"

using tzo::ui::GoToLineDialog;
using tzo::ui::test::EditorFixture;

namespace {

// Runs `steps` on the "行へ移動" dialog once the command has opened it.
void onGoToLineDialog(std::function<void(GoToLineDialog&)> steps) {
    // The zero timer fires once events are processed again, which happens in the dialog's own
    // event loop. Steps may refer to a test's locals because the command returns only after the
    // dialog has closed.
    QTimer::singleShot(0, [steps] {
        auto* dialog = qobject_cast<GoToLineDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        steps(*dialog);
        // A failed check inside the steps returns from the steps alone, so control still gets
        // here. Without the reject, a dialog left open would block the command and hang the test.
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
}

// Lines are joined without a break at the end, so the text has exactly `count` lines: 3 gives
// "1\n2\n3".
QString numberedLines(int count, const QString& filler = {}) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) {
        lines << QString::number(i) + filler;
    }
    return lines.join(QLatin1Char('\n'));
}

// A font's size in the unit it was given in.
double sizeOf(const QFont& font) {
    // A QFont reports a pixel size of -1 when its size was set in points. Sizes are comparable
    // only between fonts that use the same unit.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

// Turns the mouse wheel over the text by `angle` eighths of a degree.
void turnWheel(QPlainTextEdit& editor, int angle, Qt::KeyboardModifiers modifiers) {
    // The event goes to the viewport, where a scroll area receives its wheel input. The pixel
    // delta is left empty, so only the angle counts; 120 is 15 degrees, one notch of a common
    // wheel.
    QWidget* viewport = editor.viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

}  // namespace

// The view commands of the Edit and View menus through the real main
// window and its keys.
class ViewCommandsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void goToLineFromTheKeyboardPutsTheCaretAtTheLineStart_data();
    void goToLineFromTheKeyboardPutsTheCaretAtTheLineStart();
    void goToLineOffersOnlyTheLinesOfTheText();
    void cancelledGoToLineLeavesTheCaret();
    void goToLineBelowTheShownPartOfAWrappedText();
    void zoomKeysChangeTheViewButNotTheStoredFont_data();
    void zoomKeysChangeTheViewButNotTheStoredFont();
    void ctrlWheelZoomsAlsoAReadOnlyText();
    void fontChosenWhileZoomedIsStoredUnzoomed();
    void lineNumbersAreRememberedInTheProfile();
    void lineNumberStripWidensWithTheDigitsAndTheZoom();
};

void ViewCommandsTest::goToLineFromTheKeyboardPutsTheCaretAtTheLineStart_data() {
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::newRow("line 500 of 1000") << false << numberedLines(1000) << 500;
    QTest::newRow("last line") << false << numberedLines(1000) << 1000;
    // Each line wraps into several display lines: the number counts them.
    QTest::newRow("inside a wrapped line")
        << true << numberedLines(40, QStringLiteral(" ") + QString(300, QLatin1Char('x'))) << 6;
}

void ViewCommandsTest::goToLineFromTheKeyboardPutsTheCaretAtTheLineStart() {
    QFETCH(bool, wrap);
    QFETCH(QString, text);
    QFETCH(int, line);
    EditorFixture editor(QStringLiteral("go-to-line.ini"));
    if (wrap) {
        // Wrapping is switched on before the text is set, so the text is laid out wrapped and its
        // line numbers count display lines.
        editor.frame().actions().viewWordWrap->trigger();
    }
    editor.editor().setPlainText(text);
    QCoreApplication::processEvents();  // the wrapped lines get laid out
    QVERIFY(editor.editor().document()->lineCount() >= line);
    // Shows that Ctrl+G really opened the dialog; the checks in the lambda cannot fail if it never
    // runs.
    bool asked = false;
    onGoToLineDialog([&](GoToLineDialog& dialog) {
        asked = true;
        QCOMPARE(dialog.focusWidget(), dialog.lineBox());  // the number can be typed at once
        QTest::keyClicks(dialog.lineBox(), QString::number(line));
        QTest::keyClick(dialog.lineBox(), Qt::Key_Return);
    });
    QTest::keyClick(&editor.editor(), Qt::Key_G, Qt::ControlModifier);
    QVERIFY(asked);
    const tzo::ui::CaretPosition caret = editor.view().caretPosition();
    QCOMPARE(caret.line, line);
    QCOMPARE(caret.column, 1);
    QCOMPARE(editor.editor().textCursor().positionInBlock() > 0, wrap);
    // Closing the dialog has to give the focus back to the text, so that typing can go on.
    QCOMPARE(editor.frame().focusWidget(), &editor.editor());
}

void ViewCommandsTest::goToLineOffersOnlyTheLinesOfTheText() {
    EditorFixture editor(QStringLiteral("go-to-line-range.ini"));
    editor.editor().setPlainText(numberedLines(12));
    onGoToLineDialog([](GoToLineDialog& dialog) {
        QCOMPARE(dialog.lineBox()->minimum(), 1);
        QCOMPARE(dialog.lineBox()->maximum(), 12);
        QTest::keyClicks(dialog.lineBox(), QStringLiteral("99"));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    });
    editor.frame().actions().editGoToLine->trigger();
    // What remains in the box after typing 99 depends on how the spin box treats digits beyond its
    // maximum, so only the upper limit is checked.
    QVERIFY(editor.view().caretPosition().line <= 12);
}

void ViewCommandsTest::cancelledGoToLineLeavesTheCaret() {
    EditorFixture editor(QStringLiteral("go-to-line-cancel.ini"));
    editor.editor().setPlainText(numberedLines(30));
    // A line other than 1 shows both that the dialog starts from the caret and that Escape does
    // not send it back to the top.
    tzo::ui::moveCaretToLine(editor.editor(), 7);
    onGoToLineDialog([](GoToLineDialog& dialog) {
        QCOMPARE(dialog.lineBox()->value(), 7);  // starts at the caret's line
        QTest::keyClicks(dialog.lineBox(), QStringLiteral("20"));
        QTest::keyClick(dialog.lineBox(), Qt::Key_Escape);
    });
    editor.frame().actions().editGoToLine->trigger();
    QCOMPARE(editor.view().caretPosition().line, 7);
}

// Only the shown part of a wrapped text is laid out; scrolling to the line
// lays out more and renumbers the lines below.
void ViewCommandsTest::goToLineBelowTheShownPartOfAWrappedText() {
    EditorFixture editor(QStringLiteral("go-to-line-wrapped.ini"));
    editor.frame().actions().viewWordWrap->trigger();
    editor.editor().setPlainText(
        numberedLines(40, QStringLiteral(" ") + QString(300, QLatin1Char('x'))));
    QCoreApplication::processEvents();  // the top of the text gets laid out
    const int line = editor.editor().document()->lineCount() - 10;
    QVERIFY(line > editor.editor().document()->blockCount() / 2);
    tzo::ui::moveCaretToLine(editor.editor(), line);
    const tzo::ui::CaretPosition caret = editor.view().caretPosition();
    // The caret's line is read after the move, so it has to match in the numbering that holds
    // after the additional layout.
    QCOMPARE(caret.line, line);
    QCOMPARE(caret.column, 1);
}

void ViewCommandsTest::zoomKeysChangeTheViewButNotTheStoredFont_data() {
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<int>("direction");  // of the shown size against the chosen one
    QTest::newRow("Ctrl++") << QList{Qt::CTRL | Qt::Key_Plus} << 1;
    // On many keyboards plus is the shifted equals key, so Ctrl with the unshifted key has to zoom
    // in as well.
    QTest::newRow("Ctrl+= without Shift") << QList{Qt::CTRL | Qt::Key_Equal} << 1;
    QTest::newRow("Ctrl+-") << QList{Qt::CTRL | Qt::Key_Minus} << -1;
    QTest::newRow("Ctrl+0 after zooming")
        << QList{Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_0} << 0;
}

void ViewCommandsTest::zoomKeysChangeTheViewButNotTheStoredFont() {
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(int, direction);
    EditorFixture editor(QStringLiteral("zoom-keys.ini"));
    // Taken before any key is sent, as the reference for both the shown and the stored font.
    const QFont chosen = editor.view().chosenFont();
    for (const QKeyCombination key : keys) {
        QTest::keyClick(&editor.editor(), key.key(), key.keyboardModifiers());
    }
    const double shown = sizeOf(editor.editor().font());
    // The difference of the two comparisons is the sign of the change: 1 - 0 for larger, 0 - 1 for
    // smaller, 0 for equal.
    QCOMPARE((shown > sizeOf(chosen)) - (shown < sizeOf(chosen)), direction);
    QCOMPARE(editor.editor().font().family(), chosen.family());
    // The stored font is converted back to a QFont and compared whole, so a zoom that leaked into
    // the settings would show up here.
    QCOMPARE(tzo::ui::fontFromLogFont(editor.doc().settings().font), chosen);
}

void ViewCommandsTest::ctrlWheelZoomsAlsoAReadOnlyText() {
    EditorFixture editor(QStringLiteral("zoom-wheel.ini"));
    editor.editor().setReadOnly(true);
    const double chosen = sizeOf(editor.view().chosenFont());
    turnWheel(editor.editor(), 120, Qt::ControlModifier);
    const double oneNotch = sizeOf(editor.editor().font());
    QVERIFY(oneNotch > chosen);
    // A fine wheel's half notches add up to one step.
    turnWheel(editor.editor(), 60, Qt::ControlModifier);
    QCOMPARE(sizeOf(editor.editor().font()), oneNotch);
    turnWheel(editor.editor(), 60, Qt::ControlModifier);
    QVERIFY(sizeOf(editor.editor().font()) > oneNotch);
    // Two notches back undo the two steps made so far, one from 120 and one from 60 + 60, and have
    // to end on exactly the chosen size.
    turnWheel(editor.editor(), -240, Qt::ControlModifier);
    QCOMPARE(sizeOf(editor.editor().font()), chosen);
    turnWheel(editor.editor(), -120, Qt::NoModifier);  // scrolls only
    QCOMPARE(sizeOf(editor.editor().font()), chosen);
}

void ViewCommandsTest::fontChosenWhileZoomedIsStoredUnzoomed() {
    EditorFixture editor(QStringLiteral("zoom-font.ini"));
    // Zooming comes first, so that the font is applied while the shown size differs from the
    // chosen one.
    editor.frame().actions().viewZoomIn->trigger();
    // chosenFont() is the font without the zoom. Setting a point size on the copy also makes
    // sizeOf() report points, which the comparisons with 20 rely on.
    QFont chosen = editor.view().chosenFont();
    chosen.setPointSize(20);
    editor.view().applyFont(chosen);
    QCOMPARE(tzo::ui::fontFromLogFont(editor.doc().settings().font).pointSize(), 20);
    QVERIFY(sizeOf(editor.editor().font()) > 20);  // still zoomed in
    editor.frame().actions().viewZoomReset->trigger();
    QCOMPARE(sizeOf(editor.editor().font()), 20.0);
}

void ViewCommandsTest::lineNumbersAreRememberedInTheProfile() {
    {
        // The inner block destroys the first window before a second one opens the same ini file.
        EditorFixture editor(QStringLiteral("line-numbers.ini"));
        QAction* numbers = editor.frame().actions().viewLineNumbers;
        QVERIFY(!numbers->isChecked());
        QVERIFY(!editor.view().lineNumbers().isVisible());
        editor.editor().setPlainText(numberedLines(100));
        numbers->trigger();
        QVERIFY(editor.view().lineNumbers().isVisible());
        // The strip takes its room from the text area, whose viewport has to begin to the right of
        // it.
        QVERIFY(editor.editor().viewport()->x() >= editor.view().lineNumbers().width());
        // Opening the profile here shows that the choice is stored as soon as the action is
        // triggered, before the window is finished.
        QCOMPARE(tzo::ui::openProfile()->value(QStringLiteral("LineNumbers")).toBool(), true);
        editor.finish();
    }
    EditorFixture editor(QStringLiteral("line-numbers.ini"));
    QVERIFY(editor.frame().actions().viewLineNumbers->isChecked());
    QVERIFY(editor.view().lineNumbers().isVisible());
    editor.editor().setPlainText(numberedLines(1000));
    tzo::ui::moveCaretToLine(editor.editor(), 500);
    const int top = editor.view().lineNumbers().topNumber();
    QVERIFY2(top > 1 && top <= 500, qPrintable(QString::number(top)));
    editor.frame().actions().viewLineNumbers->trigger();
    QVERIFY(!editor.view().lineNumbers().isVisible());
    // With the strip hidden its margin has to go too, which puts the viewport back at the left
    // edge of the contents.
    QCOMPARE(editor.editor().viewport()->x(), editor.editor().contentsRect().x());
    QCOMPARE(tzo::ui::openProfile()->value(QStringLiteral("LineNumbers")).toBool(), false);
}

void ViewCommandsTest::lineNumberStripWidensWithTheDigitsAndTheZoom() {
    EditorFixture editor(QStringLiteral("line-number-width.ini"));
    editor.frame().actions().viewLineNumbers->trigger();
    tzo::ui::LineNumberGutter& strip = editor.view().lineNumbers();
    editor.editor().setPlainText(numberedLines(9));
    const int oneDigit = strip.width();
    // A text handed over by the document is shown in a document of its own.
    editor.doc().textView()->setText(numberedLines(10000).toStdU16String());
    QCOMPARE(editor.editor().blockCount(), 10000);
    // Read without processing events in between, so the strip has to widen during setText()
    // itself, from room for "9" to room for "10000".
    const int fiveDigits = strip.width();
    QVERIFY(fiveDigits > oneDigit);
    QVERIFY(editor.editor().viewport()->x() >= fiveDigits);
    editor.frame().actions().viewZoomIn->trigger();
    QVERIFY(strip.width() > fiveDigits);
    QVERIFY(!strip.grab().isNull());                      // paints the lines in view
    editor.frame().actions().viewLineNumbers->trigger();  // off again for the other tests
}

QTEST_MAIN(ViewCommandsTest)
#include "view_commands_test.moc"
