#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest>

#include <vector>

#include "editor_fixture.h"
#include "ui/window/secret_clipboard.h"

using tzo::ui::SecretClipboard;
using tzo::ui::test::EditorFixture;
using tzo::ui::test::scratchPath;

namespace {

// The clearing timer replaced by a record of its starts and stops.
struct RecordedTimer {
    std::vector<int> started;
    int stopped = 0;

    void install(SecretClipboard& clipboard) {
        clipboard.setTimer({[this](int ms) { started.push_back(ms); }, [this] { ++stopped; }});
    }
};

QClipboard& clipboard() {
    return *QGuiApplication::clipboard();
}

QByteArray hintOnClipboard() {
    const QMimeData* data = clipboard().mimeData();
    return data != nullptr ? data->data(QString::fromLatin1(SecretClipboard::kHintType))
                           : QByteArray();
}

// Copies "secret words" out of a text named `path`.
void copyAll(EditorFixture& editor, const char* path) {
    editor.doc().setDocPath(scratchPath(QString::fromLatin1(path)).toStdString());
    editor.editor().setPlainText("secret words");
    editor.editor().selectAll();
    QTest::keyClick(&editor.editor(), Qt::Key_C, Qt::ControlModifier);
}

}  // namespace

class SecretClipboardTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void init();
    void copyFromEncryptedTextIsMarkedAndClearedLater();
    void cutIsMarkedToo();
    void plainTextIsNeitherMarkedNorCleared();
    void pieceReplacedByAnotherProgramIsLeftAlone();
    void zeroSecondsNeverClears();
    void exitClearsThePiece();
};

void SecretClipboardTest::init() {
    QFile::remove(scratchPath("tzoEditor.ini"));
    QDir::setCurrent(tzo::ui::test::userFolders().path());
    clipboard().clear();
}

void SecretClipboardTest::copyFromEncryptedTextIsMarkedAndClearedLater() {
    EditorFixture editor;
    RecordedTimer timer;
    timer.install(editor.frame().secretClipboard());
    copyAll(editor, "diary.tzo");
    QCOMPARE(clipboard().text(), QStringLiteral("secret words"));
    QCOMPARE(hintOnClipboard(), QByteArray("secret"));
    QCOMPARE(timer.started, std::vector<int>{30000});

    editor.frame().secretClipboard().clearTimeReached();
    QVERIFY(clipboard().text().isEmpty());
}

void SecretClipboardTest::cutIsMarkedToo() {
    EditorFixture editor;
    editor.doc().setDocPath(scratchPath("diary.tzo").toStdString());
    editor.editor().setPlainText("secret words");
    editor.editor().selectAll();
    editor.frame().actions().editCut->trigger();
    QCOMPARE(clipboard().text(), QStringLiteral("secret words"));
    QCOMPARE(hintOnClipboard(), QByteArray("secret"));
}

void SecretClipboardTest::plainTextIsNeitherMarkedNorCleared() {
    EditorFixture editor;
    RecordedTimer timer;
    timer.install(editor.frame().secretClipboard());
    copyAll(editor, "notes.txt");
    QVERIFY(hintOnClipboard().isEmpty());
    QVERIFY(timer.started.empty());
    editor.frame().secretClipboard().clearTimeReached();
    editor.finish();
    QCOMPARE(clipboard().text(), QStringLiteral("secret words"));
}

void SecretClipboardTest::pieceReplacedByAnotherProgramIsLeftAlone() {
    EditorFixture editor;
    RecordedTimer timer;
    timer.install(editor.frame().secretClipboard());
    copyAll(editor, "diary.tzo");
    clipboard().setText(QStringLiteral("the other program's"));
    QVERIFY(timer.stopped > 0);
    editor.frame().secretClipboard().clearTimeReached();
    QCOMPARE(clipboard().text(), QStringLiteral("the other program's"));
    editor.finish();
    QCOMPARE(clipboard().text(), QStringLiteral("the other program's"));
}

void SecretClipboardTest::zeroSecondsNeverClears() {
    EditorFixture editor;
    RecordedTimer timer;
    timer.install(editor.frame().secretClipboard());
    editor.frame().secretClipboard().setClearSeconds(0);
    copyAll(editor, "diary.tzo");
    QVERIFY(timer.started.empty());
    QCOMPARE(hintOnClipboard(), QByteArray("secret"));
}

void SecretClipboardTest::exitClearsThePiece() {
    EditorFixture editor;
    copyAll(editor, "diary.tzo");
    QCOMPARE(clipboard().text(), QStringLiteral("secret words"));
    editor.finish();
    QVERIFY(clipboard().text().isEmpty());
}

QTEST_MAIN(SecretClipboardTest)
#include "secret_clipboard_test.moc"
