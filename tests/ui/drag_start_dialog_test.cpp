/*
 * Tests the dialog that appears when the program is started by dropping files on it: its fixed
 * texts, the list of files it would replace, the length limit of its lines and the answer it
 * returns. Most tests set lines and read them back. The answer tests run the real question and act
 * on it from a queued callback, while the last one replaces the user with a responder that is
 * shared by the class and has to be cleared afterwards.
 */
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "ui/dialogs/drag_start_dialog.h"

using tzo::ui::CDragApStart;

class DragStartDialogTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void showsItsCaptionAndLines() {
        CDragApStart dialog;
        QCOMPARE(dialog.windowTitle(),
                 QStringLiteral("tzoEditor  ドラッグ＆ドロップにより起動しました。"));
        QCOMPARE(dialog.yesButton()->text(), QStringLiteral("はい"));
        QCOMPARE(dialog.noButton()->text(), QStringLiteral("いいえ"));
        // Being the default is what lets the Return key mean はい in the "enter" row of answers().
        QVERIFY(dialog.yesButton()->isDefault());
        dialog.setMessageLine(QStringLiteral("ファイルのドラッグ＆ドロップ操作が行われました。"));
        dialog.setPromptLine(QStringLiteral("全てのファイルの【復号化処理】を開始しますか？"));
        QCOMPARE(dialog.messageLine(),
                 QStringLiteral("ファイルのドラッグ＆ドロップ操作が行われました。"));
        QCOMPARE(dialog.promptLine(),
                 QStringLiteral("全てのファイルの【復号化処理】を開始しますか？"));
    }

    // Before files are replaced the dialog says how many and names the
    // first five; a screen reader reads the names themselves.
    void namesTheExistingFilesItWouldReplace_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("lines");
        // With nothing to replace the text is empty, and the test then expects no visible label
        // for it.
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("one") << QStringList{"/home/u/report.txt"}
                             << QStringLiteral(
                                    "既にあるファイル（1個）を上書きします：\nreport.txt");
        // Two more than the dialog lists by name, so the text shows five names and counts the
        // rest: 7 - 5 gives ほか2個.
        QStringList seven;
        for (int i = 1; i <= 7; ++i) {
            seven << QStringLiteral("/d/f%1.txt").arg(i);
        }
        QTest::newRow("seven") << seven
                               << QStringLiteral(
                                      "既にあるファイル（7個）を上書きします：\n"
                                      "f1.txt\nf2.txt\nf3.txt\nf4.txt\nf5.txt\nほか2個");
        // A raw line break would make one file look like two entries. Such a name is expected in
        // quotes with the break written as a backslash and n, so it stays on one line.
        QTest::newRow("a line break in a name")
            << QStringList{"/d/two\nlines.txt"}
            << QStringLiteral("既にあるファイル（1個）を上書きします：\n'two\\nlines.txt'");
    }
    void namesTheExistingFilesItWouldReplace() {
        QFETCH(QStringList, paths);
        QFETCH(QString, lines);
        CDragApStart dialog;
        std::vector<std::string> outputs;
        for (const QString& p : paths) {
            outputs.push_back(p.toStdString());
        }
        dialog.setExistingOutputs(outputs);
        QCOMPARE(dialog.existingLines(), lines);
        // isVisible() is false for children of a window that is not shown, so the labels can be
        // searched just after this.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        bool shown = false;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == lines) {
                shown = true;
                // A QLabel without an accessible name of its own is read by its text. Setting one
                // would hide the file names from a screen reader.
                QVERIFY(label->accessibleName().isEmpty());
            }
        }
        // Works both ways: a list must be visible, and for the "none" row no visible label may
        // have an empty text.
        QCOMPARE(shown, !lines.isEmpty());
    }

    void linesAreCutAt256Characters() {
        CDragApStart dialog;
        // 300 characters go in and 256 come back. The character あ takes three bytes in UTF-8, so
        // the test also shows that the limit does not count bytes.
        dialog.setPromptLine(QString(300, QChar(u'あ')));
        QCOMPARE(dialog.promptLine(), QString(256, QChar(u'あ')));
    }

    // The real dialog, answered by clicking its buttons or pressing keys.
    void answers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("yes");
        QTest::newRow("click はい") << "yes" << true;
        QTest::newRow("click いいえ") << "no" << false;
        QTest::newRow("Enter takes the default はい") << "enter" << true;
        QTest::newRow("Escape closes as いいえ") << "escape" << false;
        QTest::newRow("closing the window is いいえ") << "close" << false;
    }
    void answers() {
        QFETCH(QString, how);
        QFETCH(bool, yes);
        CDragApStart dialog;
        // Queued before ask() because that call waits for the answer; the callback then runs in
        // the dialog's own event loop. With the dialog as context object, the callback is dropped
        // if the dialog is gone.
        QTimer::singleShot(0, &dialog, [&dialog, how] {
            if (how == "yes") {
                QTest::mouseClick(dialog.yesButton(), Qt::LeftButton);
            } else if (how == "no") {
                QTest::mouseClick(dialog.noButton(), Qt::LeftButton);
            } else if (how == "enter") {
                QTest::keyClick(&dialog, Qt::Key_Return);
            } else if (how == "escape") {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else {
                dialog.close();
            }
        });
        QCOMPARE(dialog.ask(), yes);
    }

    void responderAnswersInPlaceOfTheUser() {
        QString seen;
        // Set on the class, not on one dialog, so it also serves the dialog created after it. No
        // click is queued here, and ask() has to return the responder's value.
        CDragApStart::setResponder([&seen](const CDragApStart& d) {
            seen = d.promptLine();
            return true;
        });
        CDragApStart dialog;
        dialog.setPromptLine(QStringLiteral("問い"));
        QVERIFY(dialog.ask());
        QCOMPARE(seen, QStringLiteral("問い"));
        // The responder holds a reference to the local string, so it must be removed before this
        // function ends.
        CDragApStart::setResponder({});
    }
};

QTEST_MAIN(DragStartDialogTest)
#include "drag_start_dialog_test.moc"
