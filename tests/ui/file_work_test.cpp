// What the window shows and does while a large text loads or saves on the
// worker: the progress of each step, and drops and closes that wait for it.
#include <QFileInfo>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "editor_fixture.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/commands/file_commands.h"
#include "ui/commands/file_drop.h"
#include "ui/commands/recent_files.h"
#include "ui/profile/profile.h"
#include "ui/window/status_panes.h"

using tzo::MessageAnswer;
using tzo::ui::test::EditorFixture;

namespace {

// A text of `lines` numbered CR LF lines in a file of its own, opened
// through File > Open in pieces of 1000 units that take 60 ms each, so that
// it loads as a large text does.
QString largeText(EditorFixture& editor, const QString& name, int lines) {
    QByteArray bytes;
    for (int i = 0; i < lines; ++i) {
        // With 1000 lines this comes to 9890 bytes: 7 for "line " and CR LF on each line, and 2890
        // digits in all. That makes about ten pieces of 1000 units.
        bytes += "line " + QByteArray::number(i) + "\r\n";
    }
    const QString path = tzo::ui::test::scratchPath(name);
    tzo::ui::test::writeFile(path, bytes);
    editor.view().textView().setLoadPieceUnits(1000);
    // The slot runs directly within the signal, so its pause holds up the load at each report.
    QObject::connect(&editor.view().textView(), &tzo::ui::TextViewAdapter::loadProgress,
                     [] { QThread::msleep(60); });
    // Nothing is opened yet: the caller starts the load with openFile(), after connecting what it
    // wants to watch.
    editor.frame().fileCommands().setFileChooser(
        [path](const tzo::ui::FileDialogRequest&) { return path; });
    return path;
}

// Counts the paint events `watched` gets while a text is loading.
class PaintsWhileLoading final : public QObject {
  public:
    // Both references must outlive this object. Declared after the editor in a test, it is
    // destroyed first.
    PaintsWhileLoading(QWidget* watched, const tzo::ui::FileCommands& files) : files_(files) {
        watched->installEventFilter(this);
    }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Paints before or after the load say nothing about a window that stays alive during it,
        // so they are not counted.
        if (event->type() == QEvent::Paint && files_.isBusy()) {
            ++count;
        }
        // The event is passed on, so the widget still paints itself.
        return QObject::eventFilter(watched, event);
    }

  private:
    const tzo::ui::FileCommands& files_;
};

}  // namespace

class FileWorkTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void largeTextLoadsWithProgressWhileTheWindowPaints();
    void dropWhileATextLoadsWaitsForIt();
    void encryptedTextShowsDecryptionThenLoading();
    void decryptionShowsItsEndBeforeTheEncodingQuestion();
    void largeTextShowsItsSaveSteps_data();
    void largeTextShowsItsSaveSteps();
    void closeWhileATextIsSavedHappensOnceItIsSaved();
    void dropWhileATextIsSavedWaitsForIt();
};

// Clears the stored profile and the settings file, so each test starts without what an earlier one
// left there.
void FileWorkTest::init() {
    tzo::ui::openProfile()->clear();
    QFile::remove(tzo::ui::test::scratchPath("tzoEditor.ini"));
}

void FileWorkTest::largeTextLoadsWithProgressWhileTheWindowPaints() {
    EditorFixture editor;
    largeText(editor, QStringLiteral("large.txt"), 1000);
    QProgressBar* bar = editor.frame().statusPanes().fileProgressBar();
    QVERIFY(!bar->isVisible());
    QList<int> percents;
    connect(&editor.view().textView(), &tzo::ui::TextViewAdapter::loadProgress,
            [&](qint64 done, qint64 total) {
                // The last report has `done` equal to `total`. It is left out, so the checks below
                // concern the time before the end.
                if (done < total) {
                    QVERIFY(bar->isVisible());
                    percents.append(bar->value());
                }
            });
    // Installed after the bar was seen hidden and before the load starts.
    PaintsWhileLoading paints(bar, editor.frame().fileCommands());

    editor.frame().fileCommands().openFile();
    QVERIFY(editor.waitForFileWork());
    // 1000 lines that each end in CR LF give 1000 blocks and an empty one after the last line end.
    QCOMPARE(editor.editor().document()->blockCount(), 1001);
    // About ten pieces give about nine readings before the end, so this bound leaves room for
    // changes in how pieces are cut.
    QVERIFY(percents.size() > 3);
    // Equal neighbours pass too: the bar may stand still but not go back.
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QVERIFY(percents.last() < 100);
    // At least one paint while busy shows that events were handled between the pieces.
    QVERIFY(paints.count > 0);
    QVERIFY(!bar->isVisible());
    QVERIFY(!editor.frame().fileCommands().isBusy());
}

namespace {

// The outcomes of the file commands, in order: "open large.txt done".
std::shared_ptr<QStringList> recordOutcomes(EditorFixture& editor) {
    // Shared by the slot and the caller, so the list stays valid for whichever of them lasts
    // longer.
    auto outcomes = std::make_shared<QStringList>();
    QObject::connect(
        &editor.frame().fileCommands(), &tzo::ui::FileCommands::commandFinished,
        [outcomes](const tzo::TextCommandOutcome& outcome) {
            // Indexed by the value of the command, so the order here must match that of the enum.
            const char* commands[] = {"open", "save", "save as"};
            // Only the file name is kept; the scratch folder would make the expected texts depend
            // on the machine.
            outcomes->append(
                QStringLiteral("%1 %2 %3")
                    .arg(QString::fromLatin1(commands[static_cast<int>(outcome.command)]),
                         QFileInfo(QString::fromStdString(outcome.path)).fileName(),
                         outcome.succeeded() ? QStringLiteral("done") : QStringLiteral("failed")));
        });
    return outcomes;
}

// While a text is loaded or saved, the text is read-only and no command
// that would change it or start another load or save is on.
bool textLocked(EditorFixture& editor) {
    // True only while every one of these is off. Entry 0 stands for the recent files, which would
    // also start a load.
    const tzo::ui::EditorActions& a = editor.frame().actions();
    return editor.editor().isReadOnly() && !a.fileOpen->isEnabled() && !a.fileSave->isEnabled() &&
           !a.fileNew->isEnabled() && !a.editPaste->isEnabled() &&
           !editor.frame().recentFileMenu().entryAction(0)->isEnabled();
}

}  // namespace

void FileWorkTest::dropWhileATextLoadsWaitsForIt() {
    EditorFixture editor;
    largeText(editor, QStringLiteral("large.txt"), 1000);
    const QString dropped = tzo::ui::test::scratchPath("dropped.txt");
    tzo::ui::test::writeFile(dropped, "dropped text");
    const std::shared_ptr<QStringList> outcomes = recordOutcomes(editor);
    bool dropMade = false;
    bool locked = true;
    // Called for each report of either load. `locked` turns false at the first report that finds
    // something enabled and stays false.
    connect(&editor.view().textView(), &tzo::ui::TextViewAdapter::loadProgress, [&] {
        locked = locked && textLocked(editor);
        // exchange() returns the old value, so only the first report makes a drop. The timer lets
        // it run from the event loop, after this slot has returned, as a real drop would arrive.
        if (!std::exchange(dropMade, true)) {
            QTimer::singleShot(0, [&] { editor.app().fileDrop().drop({dropped.toStdString()}); });
        }
    });
    editor.frame().fileCommands().openFile();
    // The second load starts after the first has ended, so waiting for one piece of work could
    // stop too early. This keeps events running until the dropped text is there.
    QTRY_COMPARE(editor.editor().toPlainText(), QStringLiteral("dropped text"));
    QVERIFY(editor.waitForFileWork());
    QVERIFY(dropMade);
    QVERIFY(locked);
    // The order shows that the first load was completed and not cut off by the drop.
    QCOMPARE(*outcomes, QStringList({"open large.txt done", "open dropped.txt done"}));
    QCOMPARE(editor.frame().windowTitle(), tzo::ui::FileCommands::captionFor(dropped));
    QVERIFY(!textLocked(editor));
}

namespace {

// A text of three megabytes in the editor, with a key of the editor's own:
// three chunks to decrypt or encrypt, three pieces for the widget. Returns
// its number of lines.
int threeMegabytes(EditorFixture& editor) {
    editor.doc().updateSettings([](tzo::WorkingSettings& s) {
        s.fileKey = tzo::KeyField{'o', 'w', 'n'};
        s.encoding = static_cast<std::int32_t>(tzo::TextEncoding::UTF8);
    });
    std::u16string text;
    for (int i = 0; text.size() < 3'000'000; ++i) {
        text += u"暗号化された長いテキストの一行 " + QString::number(i).toStdU16String() + u"\r\n";
    }
    editor.view().textView().setText(text);
    // Counts the empty block after the last line end too, so a reloaded text must match it
    // exactly.
    return editor.editor().document()->blockCount();
}

// The texts of the progress bar in the order they were shown. Each update
// takes 60 ms, as a large piece or chunk does.
std::shared_ptr<QStringList> recordProgress(EditorFixture& editor) {
    QProgressBar* bar = editor.frame().statusPanes().fileProgressBar();
    auto formats = std::make_shared<QStringList>();
    // The signal comes only when the value changes. Many values share one format, so a format is
    // added only when it differs from the last one.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [bar, formats] {
        // On an empty list value(-1) gives an empty string instead of failing, so the first format
        // needs no case of its own.
        if (formats->value(formats->size() - 1) != bar->format()) {
            formats->append(bar->format());
        }
        QThread::msleep(60);
    });
    return formats;
}

void chooseFile(EditorFixture& editor, const QString& path) {
    editor.frame().fileCommands().setFileChooser(
        [path](const tzo::ui::FileDialogRequest&) { return path; });
}

}  // namespace

void FileWorkTest::encryptedTextShowsDecryptionThenLoading() {
    EditorFixture editor;
    const int lines = threeMegabytes(editor);
    const QString path = tzo::ui::test::scratchPath("large.tzo");
    QVERIFY(editor.saveAs(path));
    // Empties the editor, so that the lines counted at the end can only come from the file. An
    // empty document still has one block.
    editor.frame().fileCommands().newFile();
    QCOMPARE(editor.editor().document()->blockCount(), 1);

    // Connected after the save, whose own steps would otherwise stand at the front of the list.
    const std::shared_ptr<QStringList> formats = recordProgress(editor);
    chooseFile(editor, path);
    editor.frame().fileCommands().openFile();
    QVERIFY(editor.waitForFileWork());
    // format() returns the pattern with "%p" still in it, so each step appears once whatever its
    // percentages were.
    QCOMPARE(*formats,
             QStringList({QStringLiteral("復号中 %p%"), QStringLiteral("読み込み中 %p%")}));
    QCOMPARE(editor.editor().document()->blockCount(), lines);
    QVERIFY(!editor.frame().statusPanes().fileProgressBar()->isVisible());
}

void FileWorkTest::decryptionShowsItsEndBeforeTheEncodingQuestion() {
    EditorFixture editor;
    threeMegabytes(editor);
    const QString path = tzo::ui::test::scratchPath("large.tzo");
    QVERIFY(editor.saveAs(path));
    editor.frame().fileCommands().newFile();

    // The text was written in UTF-8: read under ANSI, the encoding check asks
    // (and OK switches back to UTF-8).
    editor.doc().updateSettings([](tzo::WorkingSettings& s) {
        // Changed after the save: the file holds UTF-8 while the settings now say ANSI, and that
        // mismatch brings up the question.
        s.encoding = static_cast<std::int32_t>(tzo::TextEncoding::ANSI);
    });
    QProgressBar* bar = editor.frame().statusPanes().fileProgressBar();
    QString shownWhenAsked;
    editor.app().prompt().setResponder(
        [&](const QString&, tzo::MessageStyle style, const QString&) {
            if (style == tzo::MessageStyle::question) {
                // text() has the percentage filled in, unlike format(), so it is what a user sees
                // behind the box.
                shownWhenAsked = bar->text();
            }
            return MessageAnswer::ok;
        });
    chooseFile(editor, path);
    editor.frame().fileCommands().openFile();
    QVERIFY(editor.waitForFileWork());
    // The question holds up the open, so the bar has to reach its end before it. Had no question
    // come, the string would be empty and this would fail.
    QCOMPARE(shownWhenAsked, QStringLiteral("復号中 100%"));
}

void FileWorkTest::largeTextShowsItsSaveSteps_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("steps");
    // The ending of the name decides: "tzo" adds an encryption step after the saving step, "txt"
    // is saved without one.
    QTest::newRow("encrypted") << QStringLiteral("large.tzo")
                               << QStringList({QStringLiteral("保存中 %p%"),
                                               QStringLiteral("暗号化中 %p%")});
    QTest::newRow("plain") << QStringLiteral("large.txt")
                           << QStringList({QStringLiteral("保存中 %p%")});
}

void FileWorkTest::largeTextShowsItsSaveSteps() {
    QFETCH(QString, name);
    QFETCH(QStringList, steps);
    EditorFixture editor;
    threeMegabytes(editor);
    // With a path already set, save() has no need to ask for one, and no chooser is given here.
    QVERIFY(editor.doc().setDocPath(tzo::ui::test::scratchPath(name).toStdString()));
    const std::shared_ptr<QStringList> formats = recordProgress(editor);
    editor.frame().fileCommands().save();
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(*formats, steps);
    QVERIFY(!editor.frame().statusPanes().fileProgressBar()->isVisible());
    QVERIFY(QFile::exists(tzo::ui::test::scratchPath(name)));
}

void FileWorkTest::dropWhileATextIsSavedWaitsForIt() {
    EditorFixture editor;
    const int lines = threeMegabytes(editor);
    // Marked as changed, so a drop handled before the end of the save would meet unsaved text and
    // ask about it.
    editor.view().textView().setModified(true);
    const QString path = tzo::ui::test::scratchPath("large.tzo");
    QVERIFY(editor.doc().setDocPath(path.toStdString()));
    const QString dropped = tzo::ui::test::scratchPath("dropped.txt");
    tzo::ui::test::writeFile(dropped, "dropped text");
    const std::shared_ptr<QStringList> outcomes = recordOutcomes(editor);
    QProgressBar* bar = editor.frame().statusPanes().fileProgressBar();
    bool dropMade = false;
    bool locked = true;
    // A save is followed through the bar instead of loadProgress, which belongs to loading. The
    // pause keeps the save going long enough for the drop to arrive in the middle.
    connect(bar, &QProgressBar::valueChanged, [&] {
        locked = locked && textLocked(editor);
        if (!std::exchange(dropMade, true)) {
            QTimer::singleShot(0, [&] { editor.app().fileDrop().drop({dropped.toStdString()}); });
        }
        QThread::msleep(60);
    });
    editor.frame().fileCommands().save();
    // The dropped text can appear only after the save has let go of the editor, so this waits
    // through both commands.
    QTRY_COMPARE(editor.editor().toPlainText(), QStringLiteral("dropped text"));
    QVERIFY(editor.waitForFileWork());
    QVERIFY(dropMade);
    QVERIFY(locked);
    QCOMPARE(*outcomes, QStringList({"save large.tzo done", "open dropped.txt done"}));
    // Saved before the drop came to it, so it asked nothing; and saved
    // whole: it loads again with every line.
    QVERIFY(editor.shown.empty());
    // Opens by path, without a chooser. The editor holds the dropped text by now, so the line
    // count comes from the saved file.
    editor.frame().fileCommands().open(path, tzo::TextCommandOrigin::menu);
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(editor.editor().document()->blockCount(), lines);
}

void FileWorkTest::closeWhileATextIsSavedHappensOnceItIsSaved() {
    EditorFixture editor;
    threeMegabytes(editor);
    // With unsaved changes, a close that did not wait for the save would have to ask.
    editor.view().textView().setModified(true);
    const QString path = tzo::ui::test::scratchPath("large.tzo");
    QVERIFY(editor.doc().setDocPath(path.toStdString()));
    QProgressBar* bar = editor.frame().statusPanes().fileProgressBar();
    bool closeAsked = false;
    bool closedWhileSaving = false;
    connect(bar, &QProgressBar::valueChanged, [&] {
        if (!std::exchange(closeAsked, true)) {
            // Queued, so the close comes from the event loop and not from inside the progress
            // slot. Only the first report asks for it.
            QMetaObject::invokeMethod(&editor.frame(), &QWidget::close, Qt::QueuedConnection);
        }
        // Looked at in each report and kept once true, so a window hidden for a moment during the
        // save is noticed as well.
        closedWhileSaving = closedWhileSaving || !editor.frame().isVisible();
        QThread::msleep(60);
    });
    editor.frame().fileCommands().save();
    QVERIFY(editor.waitForFileWork());
    QVERIFY(closeAsked);
    QVERIFY(!closedWhileSaving);
    // The close must not cost the file: it is there once the work has ended.
    QVERIFY(QFile::exists(path));
    // Saved, so the close asks nothing.
    QTRY_VERIFY(!editor.frame().isVisible());
    QVERIFY(editor.shown.empty());
}

QTEST_MAIN(FileWorkTest)
#include "file_work_test.moc"
