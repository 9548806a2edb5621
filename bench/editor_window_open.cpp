// Opens a large encrypted text in the real editor window and compares it with
// a bare QPlainTextEdit::setPlainText of the same text; then saves it and
// types at its end. bench/editor_window.sh runs every mode side by side.
//
//   bench_editor_window bare FILE.tzo     decrypt outside the clock, then time
//                                         setPlainText until the text is shown
//   bench_editor_window window FILE.tzo   time File > Open until the text is
//                                         shown, a save straight after, typing,
//                                         a recovery copy, then a save
//
// The key comes from TZO_BENCH_KEY as for bench_text (method AES, UTF-8).
#include <sys/resource.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_support.h"
#include "document/tzo_editor_doc.h"
#include "ui/adapters/prompt_adapter.h"
#include "ui/commands/file_commands.h"
#include "ui/commands/recovery_timer.h"
#include "ui/shell/app.h"
#include "ui/window/editor_view.h"
#include "ui/window/main_frame.h"

namespace {

using tzo::bench::benchKey;
using tzo::bench::Clock;
using tzo::bench::msSince;
using tzo::bench::peakKiB;
using tzo::bench::QuietPrompt;

void useBenchSettings(tzo::CtzoEditorDoc& doc) {
    const std::string key = benchKey();
    doc.updateSettings([&key](tzo::WorkingSettings& s) {
        s.fileKey.fill(0);
        std::memcpy(s.fileKey.data(), key.data(), std::min<std::size_t>(key.size(), 32));
        s.method = tzo::CipherMethod::aes;
        s.encoding = static_cast<std::int32_t>(tzo::TextEncoding::UTF8);
    });
}

// Takes the decoded text from the document, outside any clock.
class HeldText final : public tzo::TextView {
  public:
    std::u16string text() const override { return text_; }
    bool setText(std::u16string text) override {
        text_ = std::move(text);
        return true;
    }
    bool isModified() const override { return false; }
    void setModified(bool) override {}
    std::u16string take() { return std::move(text_); }

  private:
    std::u16string text_;
};

int runBare(const std::string& path, const QString& settingsFolder) {
    QuietPrompt prompt;
    HeldText held;
    QString text;
    {
        tzo::CtzoEditorDoc doc(prompt, {(settingsFolder + "/bare.ini").toStdString(), false});
        useBenchSettings(doc);
        doc.setTextView(&held);
        doc.setDocPath(path);
        if (!doc.fileReadProcess()) {
            return 1;
        }
        const std::u16string decoded = held.take();
        text = QString(reinterpret_cast<const QChar*>(decoded.data()),
                       static_cast<qsizetype>(decoded.size()));
    }
    const long before = peakKiB();
    QPlainTextEdit edit;
    edit.resize(800, 600);
    edit.show();
    QApplication::processEvents();
    const Clock::time_point start = Clock::now();
    edit.setPlainText(text);
    text = QString();
    QApplication::processEvents();
    std::printf("bare setPlainText: shown in %.0f ms, peak RSS %ld KiB (%ld KiB before)\n",
                msSince(start), peakKiB(), before);
    return 0;
}

// Runs the event loop until the open or save running on the worker has
// reported its outcome.
void waitForFileWork(const tzo::CtzoEditorDoc& doc) {
    while (doc.textBusy()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// One key press and release at the caret, handled until the window is idle,
// with the status bar refreshed as its timer does.
double typeOneKey(tzo::ui::CMainFrame& frame, QWidget* target) {
    const Clock::time_point start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    frame.refreshStatus();
    QApplication::processEvents();
    return msSince(start);
}

struct TypingTimes {
    double average = 0;
    double worst = 0;
};

// `keys` presses at the caret, one after the other.
TypingTimes typeKeys(tzo::ui::CMainFrame& frame, int keys) {
    TypingTimes times;
    double total = 0;
    for (int i = 0; i < keys; ++i) {
        const double ms = typeOneKey(frame, frame.view()->editor());
        times.worst = std::max(times.worst, ms);
        total += ms;
    }
    times.average = total / keys;
    return times;
}

// A recovery snapshot of the large text after an edit, on a clock of the
// bench's own: what the UI thread spends (taking the text from the widget)
// and how long until the writer has it on disk; then typing while the
// recovery keeper follows every edit.
void measureRecovery(tzo::ui::CtzoEditorApp& editor, tzo::ui::CMainFrame& frame) {
    using namespace std::chrono_literals;
    auto now = tzo::RecoveryKeeper::Clock::now();
    tzo::ui::RecoveryTimer recovery(
        editor.document(), *frame.view()->editor(),
        (qEnvironmentVariable("XDG_RUNTIME_DIR") + "/recovery").toStdString(),
        [&now] { return now; });
    const TypingTimes typing = typeKeys(frame, 20);
    std::printf("typing with recovery on: %.2f ms per key on average, %.2f ms at worst\n",
                typing.average, typing.worst);
    now += 5s;
    const Clock::time_point start = Clock::now();
    recovery.checkNow();
    const double uiShare = msSince(start);
    recovery.keeper().waitForWriter();
    std::printf("recovery snapshot: %.1f ms on the UI thread, written after %.0f ms\n", uiShare,
                msSince(start));
}

// Saves the window's text as a new file `saved`, which is then removed; the
// time from the command to its outcome.
double saveAsNew(tzo::ui::CtzoEditorApp& editor, tzo::ui::CMainFrame& frame,
                 const std::string& saved) {
    editor.document().setDocPath(saved);
    const Clock::time_point start = Clock::now();
    frame.fileCommands().save();
    waitForFileWork(editor.document());
    const double ms = msSince(start);
    std::remove(saved.c_str());
    return ms;
}

int runWindow(const std::string& path) {
    tzo::ui::CtzoEditorApp editor(
        {(qEnvironmentVariable("XDG_CONFIG_HOME") + "/tzoEditor.ini").toStdString(), false});
    editor.prompt().setResponder([](const QString& text, tzo::MessageStyle style, const QString&) {
        if (style != tzo::MessageStyle::question) {
            std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        }
        return tzo::MessageAnswer::cancel;
    });
    useBenchSettings(editor.document());
    tzo::ui::CMainFrame& frame = editor.frame();
    frame.fileCommands().setFileChooser(
        [&path](const tzo::ui::FileDialogRequest&) { return QString::fromStdString(path); });
    frame.resize(800, 600);
    editor.showMainWindow();
    QApplication::processEvents();
    const long before = peakKiB();

    Clock::time_point start = Clock::now();
    frame.fileCommands().openFile();
    waitForFileWork(editor.document());
    QApplication::processEvents();
    std::printf("window open: shown in %.0f ms, peak RSS %ld KiB (%ld KiB before), %d lines\n",
                msSince(start), peakKiB(), before,
                frame.view()->editor()->document()->blockCount());
    // Before any recovery copy or save has taken the text: its copy goes
    // to fresh memory.
    const double firstSave = saveAsNew(editor, frame, path + ".first.tzo");
    std::printf("window first save: %.0f ms, peak RSS %ld KiB\n", firstSave, peakKiB());

    frame.view()->editor()->moveCursor(QTextCursor::End);
    QApplication::processEvents();
    constexpr int kKeys = 20;
    const TypingTimes typing = typeKeys(frame, kKeys);
    std::printf("typing at the end: %.2f ms per key on average, %.2f ms at worst (%d keys)\n",
                typing.average, typing.worst, kKeys);

    measureRecovery(editor, frame);

    const double save = saveAsNew(editor, frame, path + ".saved.tzo");
    std::printf("window save: %.0f ms, peak RSS %ld KiB\n", save, peakKiB());
    frame.view()->editor()->document()->setModified(false);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "bare") != 0 && std::strcmp(argv[1], "window") != 0)) {
        std::fprintf(stderr, "usage: %s bare|window FILE.tzo\n", argv[0]);
        return 2;
    }
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    QApplication app(argc, argv);
    tzo::ui::CtzoEditorApp::setUpApplication(app);
    const std::string path = argv[2];
    return std::strcmp(argv[1], "bare") == 0 ? runBare(path, folder.path()) : runWindow(path);
}
