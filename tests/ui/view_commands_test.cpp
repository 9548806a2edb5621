#include <QtTest>

#include <QAction>
#include <QPushButton>
#include <QSpinBox>

#include <functional>

#include "editor_fixture.h"
#include "ui/go_to_line_dialog.h"

using tzo::ui::GoToLineDialog;
using tzo::ui::test::EditorFixture;

namespace {

// Runs `steps` on the "行へ移動" dialog once the command has opened it.
void onGoToLineDialog(std::function<void(GoToLineDialog&)> steps) {
    QTimer::singleShot(0, [steps] {
        auto* dialog = qobject_cast<GoToLineDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        steps(*dialog);
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
}

QString numberedLines(int count, const QString& filler = {}) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) {
        lines << QString::number(i) + filler;
    }
    return lines.join(QLatin1Char('\n'));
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
        editor.frame().actions().viewWordWrap->trigger();
    }
    editor.editor().setPlainText(text);
    QCoreApplication::processEvents();  // the wrapped lines get laid out
    QVERIFY(editor.editor().document()->lineCount() >= line);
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
    QVERIFY(editor.view().caretPosition().line <= 12);
}

void ViewCommandsTest::cancelledGoToLineLeavesTheCaret() {
    EditorFixture editor(QStringLiteral("go-to-line-cancel.ini"));
    editor.editor().setPlainText(numberedLines(30));
    tzo::ui::moveCaretToLine(editor.editor(), 7);
    onGoToLineDialog([](GoToLineDialog& dialog) {
        QCOMPARE(dialog.lineBox()->value(), 7);  // starts at the caret's line
        QTest::keyClicks(dialog.lineBox(), QStringLiteral("20"));
        QTest::keyClick(dialog.lineBox(), Qt::Key_Escape);
    });
    editor.frame().actions().editGoToLine->trigger();
    QCOMPARE(editor.view().caretPosition().line, 7);
}

QTEST_MAIN(ViewCommandsTest)
#include "view_commands_test.moc"
