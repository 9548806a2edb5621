/*
 * Checks which key an encrypted file is opened and saved with, and which keys the key dialogs
 * accept, keep or forget. The editor tests run a whole EditorFixture: its key answers are queued
 * first, a menu action starts the work, and results are read once the file work has ended. Files
 * are then read back through a separate reader, so the editor's own state cannot hide a wrong key
 * on disk. The dialog tests use a scripted prompt that collects messages instead of showing them.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <vector>

#include <QCheckBox>
#include "cipher/key_bytes.h"
#include "document/text_file_io.h"
#include "editor_fixture.h"
#include "formats/init_file.h"
#include "formats/tzo_container.h"
#include "support/scripted_prompt.h"
#include "ui/commands/file_commands.h"
#include "ui/dialogs/key_dialog.h"
#include "ui/dialogs/key_edit.h"
#include "ui/dialogs/set_dialog.h"

using tzo::KeyField;
using tzo::ui::FileDialogRequest;
using tzo::ui::KeyDialog;
using tzo::ui::test::EditorFixture;
using tzo::ui::test::scratchPath;

namespace {

constexpr KeyField kOwnKey{'o', 'w', 'n'};

// The content of an encrypted file opened with `key`, or empty when that key
// does not open it.
QByteArray contentUnder(const QString& path, const char* key) {
    // The copy below brings no terminating zero; the zeros set here end the key, so `key` must be
    // shorter than the field.
    KeyField field{};
    std::copy_n(key, std::strlen(key), field.begin());
    tzo::CCipherSuite suite;
    tzo::TzoReader reader;
    // An empty text under the right key would give the same empty result, so callers need files
    // with some content.
    if (!reader.open(path.toStdString(), tzo::makeKeyBytes(field.data()), suite).succeeded()) {
        return {};
    }
    std::vector<std::uint8_t> content;
    reader.readAll(content);
    return QByteArray(reinterpret_cast<const char*>(content.data()),
                      static_cast<qsizetype>(content.size()));
}

void useKey(EditorFixture& editor, const KeyField& key) {
    editor.doc().updateSettings(
        [&](tzo::WorkingSettings& s) { s.fileKey = s.fileKeyConfirm = key; });
}

void openThroughTheMenu(const EditorFixture& editor, const QString& path) {
    // The chooser outlives this call, so it holds its own copy of the path. A request of another
    // kind gets an empty string.
    editor.frame().fileCommands().setFileChooser([path](const FileDialogRequest& request) {
        return request.kind == FileDialogRequest::Kind::open ? path : QString();
    });
    editor.frame().actions().fileOpen->trigger();
    QVERIFY(editor.waitForFileWork());
}

}  // namespace

class FileKeyTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void fileOfAnotherKeyOpensWithItAndSaveKeepsIt();
    void cancelLeavesTextPathAndCaption();
    void dialogKeepsTheKeyRules_data();
    void dialogKeepsTheKeyRules();
    void dialogCancelGivesNoKey();
    void unstoredKeyLeavesNoByteInTheSettingsFile();
};

// Runs before each test and each data row, so no settings file of an earlier one is read.
void FileKeyTest::init() {
    QFile::remove(scratchPath("tzoEditor.ini"));
    QDir::setCurrent(tzo::ui::test::userFolders().path());
}

// A file made by someone else under "their-key".
void FileKeyTest::fileOfAnotherKeyOpensWithItAndSaveKeepsIt() {
    const QString path = scratchPath("theirs.tzo");
    {
        // The writer has a settings file of its own, and the block ends it before the second
        // editor starts; its key cannot reach that editor through the settings.
        EditorFixture writer(QStringLiteral("writer.ini"));
        useKey(writer, KeyField{'t', 'h', 'e', 'i', 'r', '-', 'k', 'e', 'y'});
        writer.editor().setPlainText("their words");
        writer.doc().setDocPath(path.toStdString());
        writer.frame().actions().fileSave->trigger();
        QVERIFY(writer.waitForFileWork());
    }
    QVERIFY(!contentUnder(path, "their-key").isEmpty());

    EditorFixture editor;
    useKey(editor, kOwnKey);
    // The answers are used in order: "wrong" fails and leads to a second request, "their-key"
    // opens the file. Hence two equal requests are expected below.
    editor.keys = {QStringLiteral("wrong"), QStringLiteral("their-key")};
    openThroughTheMenu(editor, path);
    QCOMPARE(editor.keyRequests,
             (std::vector<QString>(2, QString::fromUtf8(tzo::text_messages::kAskFileKey))));
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("their words"));
    QCOMPARE(editor.frame().windowTitle(), tzo::ui::FileCommands::captionFor(path));

    // The cursor is at the start after loading, so the typed text goes in front: "more " and
    // "their words" give "more their words".
    QTest::keyClicks(&editor.editor(), "more ");
    editor.frame().actions().fileSave->trigger();
    QVERIFY(editor.waitForFileWork());
    QVERIFY(editor.shown.empty());
    QVERIFY(contentUnder(path, "their-key").contains("more their words"));
    // The key of the opened file serves that file; the key in the settings must stay as it was.
    QVERIFY(editor.doc().settings().fileKey == kOwnKey);
}

void FileKeyTest::cancelLeavesTextPathAndCaption() {
    const QString path = scratchPath("unknown.tzo");
    // 32 bytes that the editor's key does not open, so the editor has to ask. No answer is queued
    // in `keys`, which stands for a cancel.
    tzo::ui::test::writeFile(path, QByteArray(16, '\0') + QByteArray(16, '\x5a'));
    EditorFixture editor;
    editor.editor().setPlainText("kept");
    // An unsaved change would bring up a question of its own before the open.
    editor.editor().document()->setModified(false);
    const QString caption = editor.frame().windowTitle();
    openThroughTheMenu(editor, path);
    QCOMPARE(editor.keyRequests.size(), 1u);
    QVERIFY(editor.shown.empty());
    QCOMPARE(editor.editor().toPlainText(), QStringLiteral("kept"));
    QCOMPARE(editor.frame().windowTitle(), caption);
    QCOMPARE(QString::fromStdString(editor.doc().docPath()), QStringLiteral("無題.tzo"));
}

void FileKeyTest::dialogKeepsTheKeyRules_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("accepted");  // empty: refused with `message`
    QTest::addColumn<QString>("message");
    QTest::newRow("ascii") << "K3y!" << QByteArray("K3y!") << QString();
    // Each half-width character becomes one Shift_JIS byte: ｶ is B6 and ｷ is B7, so two characters
    // give a key of two bytes.
    QTest::newRow("half-width katakana") << "ｶｷ" << QByteArray("\xB6\xB7") << QString();
    // Only the end is trimmed: five typed characters give three bytes, while the space in "a b"
    // below is refused.
    QTest::newRow("trailing spaces dropped") << "key  " << QByteArray("key") << QString();
    QTest::newRow("empty") << "" << QByteArray()
                           << QString::fromUtf8(tzo::ui::key_messages::kFileKeyEmpty);
    QTest::newRow("space inside") << "a b" << QByteArray()
                                  << QString::fromUtf8(tzo::ui::key_messages::kFileKeyForbidden);
    QTest::newRow("full-width") << "鍵" << QByteArray()
                                << QString::fromUtf8(tzo::ui::key_messages::kFileKeyForbidden);
}

void FileKeyTest::dialogKeepsTheKeyRules() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, accepted);
    QFETCH(QString, message);
    tzo::test::ScriptedPrompt prompt;
    KeyDialog dialog(QStringLiteral("このファイルの暗号化鍵を入力して下さい。"),
                     KeyDialog::Entry::once, prompt);
    dialog.show();
    QVERIFY(dialog.keyBox()->isMasked());
    QVERIFY(dialog.findChild<QLabel*>()->text().contains(QStringLiteral("暗号化鍵を入力")));
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("キャンセル"));
    dialog.keyBox()->setText(typed);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    if (accepted.isEmpty()) {
        // Exactly one message, and the dialog stays open so that the key can be corrected.
        QCOMPARE(prompt.texts(), std::vector<std::string>{message.toStdString()});
        QVERIFY(dialog.isVisible());
        return;
    }
    QVERIFY(prompt.texts().empty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // This constructor reads up to the first zero byte, so the comparison also needs the key to
    // end where `accepted` does.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(dialog.key().data())), accepted);
    QVERIFY2(dialog.keyBox()->text().isEmpty(), "no key left in the box");
}

void FileKeyTest::dialogCancelGivesNoKey() {
    tzo::test::ScriptedPrompt prompt;
    KeyDialog dialog(QStringLiteral("?"), KeyDialog::Entry::once, prompt);
    dialog.show();
    // With text in the box, the empty key below shows that Cancel drops what was typed.
    dialog.keyBox()->setText(QStringLiteral("typed"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.key() == KeyField{});
    QVERIFY(dialog.keyBox()->text().isEmpty());
}

void FileKeyTest::unstoredKeyLeavesNoByteInTheSettingsFile() {
    EditorFixture editor;
    tzo::ui::CSetDialog& dialog = editor.frame().settingsDialog();
    dialog.fill(&editor.doc());
    QCOMPARE(dialog.notStoredBox()->text(), QStringLiteral("暗号化鍵を設定ファイルに保存しない"));
    QVERIFY(!dialog.notStoredBox()->isChecked());
    for (auto box :
         {tzo::ui::CSetDialog::KeyBox::fileFirst, tzo::ui::CSetDialog::KeyBox::fileSecond}) {
        // fill() may have put a key in the box, and key clicks would add to it. Both boxes get the
        // same text so that they agree.
        dialog.keyBox(box)->clear();
        QTest::keyClicks(dialog.keyBox(box), "only-in-memory");
    }
    dialog.notStoredBox()->setChecked(true);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QVERIFY(editor.shown.empty());
    QVERIFY(tzo::fileKeyNotStored(editor.doc().settings()));

    const QString path = editor.settingsPath();
    // The editor is finished before its settings file is read back.
    editor.finish();
    tzo::CInitFile file(path.toStdString());
    // Defaults go in first, so the `loaded` outcome matters: it shows that the record checked
    // below came from the file.
    file.setDefaults();
    QCOMPARE(file.loadFile().outcome, tzo::InitLoadOutcome::loaded);
    // Searching the bytes of the whole record finds the key in whichever field it might have ended
    // up.
    const auto bytes = tzo::recordBytes(file.record());
    const QByteArray record(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
    QVERIFY(!record.contains("only-in-memory"));
    QVERIFY(tzo::isFactoryKey(file.record().fileKey));

    // The next run shows empty boxes, not the factory key in its place.
    EditorFixture next;
    next.frame().settingsDialog().fill(&next.doc());
    QVERIFY(next.frame().settingsDialog().notStoredBox()->isChecked());
    QVERIFY(next.frame()
                .settingsDialog()
                .keyBox(tzo::ui::CSetDialog::KeyBox::fileFirst)
                ->text()
                .isEmpty());
}

// Real widgets need the QApplication this macro makes. The moc code is included because the test
// class is declared in a source file.
QTEST_MAIN(FileKeyTest)
#include "file_key_test.moc"
