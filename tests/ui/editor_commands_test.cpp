/*
 * Drives the Edit and Settings commands and the recent files menu through the real main window and
 * checks the text, the status line, the settings and the saved bytes. Commands are triggered as
 * menu actions, and modal dialogs are operated by a callback queued beforehand. Each test uses a
 * settings file of its own name; the restart test opens the same one twice on purpose. Loading and
 * saving run on after the command returns, so the tests wait for them before reading the result.
 */
#include <QtTest>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "editor_fixture.h"
#include "ui/commands/file_commands.h"
#include "ui/commands/find_controller.h"
#include "ui/commands/recent_files.h"
#include "ui/dialogs/key_edit.h"
#include "ui/dialogs/set_dialog.h"
#include "ui/window/status_panes.h"

using tzo::ui::CSetDialog;
using tzo::ui::FindReplaceController;
using tzo::ui::RecentFiles;
using tzo::ui::test::EditorFixture;
using tzo::ui::test::scratchPath;

namespace {

// Runs `steps` on the settings dialog once the menu command has opened it.
void onSettingsDialog(std::function<void(CSetDialog&)> steps) {
    // Must be called before the command is triggered, since the command blocks while the dialog is
    // open. The steps are copied into the callback because this function returns before it runs.
    QTimer::singleShot(0, [steps] {
        auto* dialog = qobject_cast<CSetDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        steps(*dialog);
        // Closes the dialog if the steps left it open, for example after a refused OK; otherwise
        // the menu command would never return and the test would hang.
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
}

void typeKeyTwice(CSetDialog& dialog, const QString& key) {
    // Both boxes get the same key, as the dialog asks for it twice. They are cleared first because
    // keyClicks() adds to the text already there.
    for (auto box : {CSetDialog::KeyBox::fileFirst, CSetDialog::KeyBox::fileSecond}) {
        dialog.keyBox(box)->clear();
        QTest::keyClicks(dialog.keyBox(box), key);
    }
}

}  // namespace

// The Edit and Settings commands and the recent files, through the real
// main window.
class EditorCommandsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void settingsCommandStoresAndTheModeTextFollowsAtOnce();
    void findAndReplaceCommandsOpenOneDialogAtATime();
    void replaceAllThenSaveKeepsTheCharactersItDidNotMatch();
    void encryptedTextComesBackFromTheRecentFileMenuAfterARestart();
};

void EditorCommandsTest::settingsCommandStoresAndTheModeTextFollowsAtOnce() {
    EditorFixture editor(QStringLiteral("settings-command.ini"));
    QString textAfterOk;
    onSettingsDialog([&](CSetDialog& dialog) {
        dialog.modeButton(1)->click();
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        // Read right after the click, while the menu command is still running, so the pane must
        // have been updated by OK itself and not by something that follows the command.
        textAfterOk = editor.frame().statusPanes().messagePane()->text();
    });
    editor.frame().actions().settingsEncryption->trigger();
    QCOMPARE(textAfterOk, tzo::ui::StatusPanes::modeText(tzo::OperatingMode::allFiles));
    // The pane could show the new mode without it being stored, so the setting is checked
    // separately.
    QCOMPARE(editor.doc().settings().mode, tzo::OperatingMode::allFiles);
}

void EditorCommandsTest::findAndReplaceCommandsOpenOneDialogAtATime() {
    EditorFixture editor(QStringLiteral("find-command.ini"));
    editor.editor().setPlainText(QStringLiteral("one two one"));
    const tzo::ui::EditorActions& a = editor.frame().actions();
    QVERIFY(a.editFind->isEnabled() && a.editReplace->isEnabled());
    a.editFind->trigger();
    FindReplaceController& find = editor.frame().findReplace();
    QCOMPARE(find.mode(), FindReplaceController::Mode::find);
    QTest::keyClicks(find.dialog()->findWhatEdit(), QStringLiteral("one"));
    QTest::mouseClick(find.dialog()->findNextButton(), Qt::LeftButton);
    QTest::mouseClick(find.dialog()->findNextButton(), Qt::LeftButton);
    // In "one two one" the first search selects the word at 0 and the second the one at 8, so this
    // proves that the search moved on.
    QCOMPARE(editor.editor().textCursor().selectionStart(), 8);

    // The find dialog is left open on purpose: the replace command has to take its place, and
    // dialog() must then return the new one.
    a.editReplace->trigger();
    QCOMPARE(find.mode(), FindReplaceController::Mode::replace);
    QTest::keyClicks(find.dialog()->findWhatEdit(), QStringLiteral("one"));
    QTest::keyClicks(find.dialog()->replaceWithEdit(), QStringLiteral("1"));
    QTest::mouseClick(find.dialog()->replaceAllButton(), Qt::LeftButton);
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("1 two 1"));
    // Replacing has to count as an edit, or the change could be lost without a question on
    // closing.
    QVERIFY(editor.doc().textView()->isModified());
}

// The widget's plain text shows a no-break space as a blank and a line
// separator as a line feed; neither may reach the file.
void EditorCommandsTest::replaceAllThenSaveKeepsTheCharactersItDidNotMatch() {
    EditorFixture editor(QStringLiteral("replace-all-save.ini"));
    // UTF-8 can hold both special characters, so a loss found in the file comes from replacing or
    // saving and not from the encoding.
    editor.frame().actions().encodingUtf8->trigger();
    editor.doc().textView()->setText(u"cat a\u00A0b cat\u2028x cat end");
    editor.frame().actions().editReplace->trigger();
    FindReplaceController& replace = editor.frame().findReplace();
    QTest::keyClicks(replace.dialog()->findWhatEdit(), QStringLiteral("cat"));
    QTest::keyClicks(replace.dialog()->replaceWithEdit(), QStringLiteral("dog"));
    QTest::mouseClick(replace.dialog()->replaceAllButton(), Qt::LeftButton);
    const QString path = scratchPath(QStringLiteral("replace-all-save.txt"));
    // Stands in for the file dialog. The lambda refers to the local path, which lives until the
    // end of the test.
    editor.frame().fileCommands().setFileChooser(
        [&](const tzo::ui::FileDialogRequest&) { return path; });
    editor.frame().fileCommands().saveAs();
    QVERIFY(editor.waitForFileWork());
    const QByteArray saved = tzo::ui::test::readAll(path);
    // The literal is split after the no-break space because a hex escape takes in as many hex
    // digits as follow, and the "b" would become part of it.
    QVERIFY2(saved.contains("dog a\xC2\xA0"
                            "b dog\xE2\x80\xA8"
                            "x dog end"),
             saved.toHex(' ').constData());
    // A line feed here would mean that the line separator was saved in the form the widget shows
    // it.
    QVERIFY(!saved.contains('\n'));
}

void EditorCommandsTest::encryptedTextComesBackFromTheRecentFileMenuAfterARestart() {
    // Used by both editors below; this file is what carries the key and the recent file entry
    // across the restart.
    const QString settings = QStringLiteral("restart.ini");
    const QString memo = scratchPath(QStringLiteral("restart-memo.tzo"));
    {
        EditorFixture editor(settings);
        editor.frame().recentFileMenu().loadFromSettings();
        onSettingsDialog([](CSetDialog& dialog) {
            typeKeyTwice(dialog, QStringLiteral("my-own-key"));
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        });
        // The key is set before saving, so the memo is encrypted with it and not with the factory
        // key.
        editor.frame().actions().settingsEncryption->trigger();
        editor.editor().setPlainText(QStringLiteral("秘密のメモ"));
        editor.frame().fileCommands().setFileChooser(
            [&](const tzo::ui::FileDialogRequest&) { return memo; });
        editor.frame().fileCommands().saveAs();
        QVERIFY(editor.waitForFileWork());
        QVERIFY(editor.shown.empty());  // not the factory key: no warning
        // Ends the first editor as at program exit, so that its settings are in the file before
        // the second editor reads them.
        editor.finish();
    }
    RecentFiles::setEntries({});  // the entry must come from the settings file
    // No key is queued for this fixture, so a key prompt would be answered with cancel. The memo
    // can open just with the key stored by the first editor.
    EditorFixture editor(settings);
    editor.frame().recentFileMenu().loadFromSettings();
    QCOMPARE(RecentFiles::entries(), QStringList{memo});
    // Entry 0 is the one entry checked above. Loading goes on after the trigger, hence the wait.
    editor.frame().recentFileMenu().entryAction(0)->trigger();
    QVERIFY(editor.waitForFileWork());
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("秘密のメモ"));
    QCOMPARE(editor.frame().windowTitle(), tzo::ui::FileCommands::captionFor(memo));
    // The loader may still ask about the encoding of so short a text; it
    // reports no failure.
    for (const auto& message : editor.shown) {
        QVERIFY2(message.style != tzo::MessageStyle::error, qPrintable(message.text));
    }
}

QTEST_MAIN(EditorCommandsTest)
#include "editor_commands_test.moc"
