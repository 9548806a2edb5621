// The steps that grow slow on a text of a million lines, in the real editor
// window and in a bare QPlainTextEdit: Replace All of 200 000 hits, one undo
// and one redo of it, word wrap on and off. Each step is timed until the
// window is idle again, with the resident memory after it. The CPU time
// beside the wall time tells a busy machine from a slow step.
//
//   bench_large_text window|bare [LINES]
//
// The text: LINES (default 1 000 000) lines of 21 characters ending in CR LF
// (about 23 MB), every fifth holding "foo", which is replaced by "bazz". The
// window opens it from a file through File > Open, as a user does: the text
// comes in on the document's worker, piece by piece. The bare widget takes
// it with setPlainText. Neither side keeps a copy of the text: the result
// of each step is checked against a hash, so that the memory figures are
// those of the editor alone.
// bench/large_text.sh runs both modes in one go.
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "bench_support.h"
#include "document/tzo_editor_doc.h"
#include "ui/adapters/prompt_adapter.h"
#include "ui/adapters/text_view_adapter.h"
#include "ui/commands/file_commands.h"
#include "ui/commands/find_controller.h"
#include "ui/shell/app.h"
#include "ui/window/editor_view.h"
#include "ui/window/main_frame.h"

namespace {

using tzo::bench::Clock;
using tzo::bench::msSince;

// The resident memory now, in MB.
long residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

QString makeText(int lines, const QString& lineBreak) {
    const QString letters = QStringLiteral("abcdefghijklmnopqrstu");
    QString text;
    text.reserve(static_cast<qsizetype>(lines) * (letters.size() + lineBreak.size()));
    for (int i = 0; i < lines; ++i) {
        const int shift = i % letters.size();
        QString line = letters.mid(shift) + letters.left(shift);
        if (i % 5 == 0) {
            line.replace(9, 3, QStringLiteral("foo"));
        }
        text += line;
        text += lineBreak;
    }
    return text;
}

// Runs `step` and everything it leaves for the event loop, and reports it;
// the resident memory after it, in MB.
template <typename Step>
long timeStep(const char* name, Step step) {
    const Clock::time_point start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    step();
    QApplication::processEvents();
    const double cpuMs = static_cast<double>(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC;
    const long resident = residentMB();
    std::printf("  %-18s %7.0f ms (CPU %7.0f ms)  %5ld MB\n", name, msSince(start), cpuMs,
                resident);
    std::fflush(stdout);
    return resident;
}

std::size_t hashOf(std::u16string_view text) {
    return std::hash<std::u16string_view>{}(text);
}

std::size_t hashOf(const QString& text) {
    return hashOf(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                      static_cast<std::size_t>(text.size())));
}

void check(const char* what, std::size_t got, std::size_t expected) {
    if (got != expected) {
        std::printf("  WRONG TEXT after %s\n", what);
    }
}

// The hashes of the text before and after the replacement.
struct TextHashes {
    std::size_t original = 0;
    std::size_t replaced = 0;
};

TextHashes hashesOf(const QString& text) {
    return {hashOf(text), hashOf(QString(text).replace(QStringLiteral("foo"), "bazz"))};
}

// The memory after wrap off against before wrap on, with the goal beside it.
void reportWrapMemory(long before, long wrapped, long after) {
    const long allowed = before + before / 10;
    std::printf(
        "  memory: %ld MB before wrap on, %ld MB wrapped, %ld MB after wrap off "
        "(goal: at most %ld MB, within 10 %% of before: %s)\n",
        before, wrapped, after, allowed, after <= allowed ? "met" : "NOT MET");
}

// The event that the edit control sends to screen readers when the whole
// text changed.
void announceWholeText(QPlainTextEdit& edit) {
    QTextCursor span(edit.document());
    span.setPosition(edit.document()->characterCount() - 1, QTextCursor::KeepAnchor);
    const QString inserted = span.selectedText();
    QAccessibleTextUpdateEvent event(&edit, 0, QString(inserted.size(), QLatin1Char(' ')),
                                     inserted);
    QAccessible::updateAccessibility(&event);
}

// Opens `path` through File > Open and runs the event loop until the
// document's worker has put the text in.
void openAsUser(tzo::ui::CMainFrame& frame, const QString& path) {
    QEventLoop loaded;
    QObject::connect(&frame.fileCommands(), &tzo::ui::FileCommands::commandFinished, &loaded,
                     &QEventLoop::quit);
    frame.fileCommands().open(path, tzo::TextCommandOrigin::menu);
    loaded.exec();
}

int runWindow(int lines, const QString& folder) {
    const QString path = folder + "/large.txt";
    TextHashes hashes;
    {
        const QString text = makeText(lines, QStringLiteral("\r\n"));
        hashes = hashesOf(text);
        std::ofstream(path.toStdString(), std::ios::binary) << text.toStdString();
    }
    tzo::ui::CtzoEditorApp editor(
        {(qEnvironmentVariable("XDG_CONFIG_HOME") + "/tzoEditor.ini").toStdString(), false});
    editor.prompt().setResponder([](const QString& text, tzo::MessageStyle, const QString&) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return tzo::MessageAnswer::cancel;
    });
    editor.document().updateSettings([](tzo::WorkingSettings& s) {
        s.encoding = static_cast<std::int32_t>(tzo::TextEncoding::UTF8);
    });
    tzo::ui::CMainFrame& frame = editor.frame();
    frame.resize(800, 600);
    editor.showMainWindow();
    QApplication::processEvents();
    tzo::ui::TextViewAdapter& view = frame.view()->textView();
    tzo::ui::CEditTzo* edit = frame.view()->editor();
    std::printf("editor window (%s, accessibility %s), %d lines:\n",
                qPrintable(QGuiApplication::platformName()), QAccessible::isActive() ? "on" : "off",
                lines);
    timeStep("open", [&] { openAsUser(frame, path); });
    check("open", hashOf(view.text()), hashes.original);

    tzo::ui::FindReplaceController& find = frame.findReplace();
    find.showReplace();
    find.dialog()->findWhatEdit()->setText(QStringLiteral("foo"));
    find.dialog()->replaceWithEdit()->setText(QStringLiteral("bazz"));
    QApplication::processEvents();
    timeStep("replace all", [&] { find.dialog()->replaceAllButton()->click(); });
    check("replace all", hashOf(view.text()), hashes.replaced);
    find.dialog()->close();
    timeStep("undo", [&] { edit->undo(); });
    check("undo", hashOf(view.text()), hashes.original);
    const long before = timeStep("redo", [&] { edit->redo(); });
    check("redo", hashOf(view.text()), hashes.replaced);
    // What a recovery snapshot costs the UI thread, and the widget's own
    // copy of its text within it.
    timeStep("snapshot", [&] { (void)view.snapshot(); });
    timeStep("  raw text only", [&] { (void)edit->document()->toRawText(); });
    if (QAccessible::isActive()) {
        // What the edit control does for screen readers after each change:
        // the changed span's new text, as many blanks for the old one, in
        // one event. After Replace All, undo or redo the span is the text.
        timeStep("a11y text event", [&] { announceWholeText(*edit); });
    }
    QAction* wrap = frame.actions().viewWordWrap;
    const long wrapped = timeStep("wrap on", [&] { wrap->trigger(); });
    const long after = timeStep("wrap off", [&] { wrap->trigger(); });
    reportWrapMemory(before, wrapped, after);
    edit->document()->setModified(false);
    return 0;
}

// What a program without a Replace All of its own would do: find and
// replace every hit in one edit block.
void replaceEachHit(QTextDocument& doc) {
    QTextCursor edit(&doc);
    edit.beginEditBlock();
    QTextCursor hit = doc.find(QStringLiteral("foo"));
    while (!hit.isNull()) {
        hit.insertText(QStringLiteral("bazz"));
        hit = doc.find(QStringLiteral("foo"), hit);
    }
    edit.endEditBlock();
}

int runBare(int lines) {
    QPlainTextEdit edit;
    edit.resize(800, 600);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.show();
    QApplication::processEvents();
    QString text = makeText(lines, QStringLiteral("\n"));
    const TextHashes hashes = hashesOf(text);
    std::printf("bare QPlainTextEdit (%s, accessibility %s), %d lines:\n",
                qPrintable(QGuiApplication::platformName()), QAccessible::isActive() ? "on" : "off",
                lines);
    timeStep("load", [&] {
        edit.setPlainText(text);
        text = QString();
    });
    timeStep("replace each hit", [&] { replaceEachHit(*edit.document()); });
    check("replace", hashOf(edit.toPlainText()), hashes.replaced);
    timeStep("undo", [&] { edit.undo(); });
    check("undo", hashOf(edit.toPlainText()), hashes.original);
    const long before = timeStep("redo", [&] { edit.redo(); });
    check("redo", hashOf(edit.toPlainText()), hashes.replaced);
    const long wrapped =
        timeStep("wrap on", [&] { edit.setLineWrapMode(QPlainTextEdit::WidgetWidth); });
    const long after = timeStep("wrap off", [&] { edit.setLineWrapMode(QPlainTextEdit::NoWrap); });
    reportWrapMemory(before, wrapped, after);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "window") != 0 && std::strcmp(argv[1], "bare") != 0)) {
        std::fprintf(stderr, "usage: %s window|bare [LINES]\n", argv[0]);
        return 2;
    }
    const int lines = argc > 2 ? std::atoi(argv[2]) : 1000000;
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    tzo::ui::CtzoEditorApp::setUpApplication(app);
    return std::strcmp(argv[1], "window") == 0 ? runWindow(lines, folder.path()) : runBare(lines);
}
