// The steps that grow slow on a text of a million lines, in the real editor
// window and in a bare QPlainTextEdit: Replace All of 200 000 hits, one undo
// and one redo of it, word wrap on and off. Each step is timed until the
// window is idle again, with the resident memory after it. The CPU time
// beside the wall time tells a busy machine from a slow step.
//
//   bench_large_text window|bare [LINES]
//
// The text: LINES (default 1 000 000) lines of 21 characters ending in CR LF
// (about 23 MB), every fifth holding "foo", which is replaced by "bazz".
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
#include <string>

#include "bench_support.h"
#include "ui/adapters/prompt_adapter.h"
#include "ui/adapters/text_view_adapter.h"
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

// Runs `step` and everything it leaves for the event loop, and reports it.
template <typename Step>
void timeStep(const char* name, Step step) {
    const Clock::time_point start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    step();
    QApplication::processEvents();
    const double cpuMs = static_cast<double>(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC;
    std::printf("  %-18s %7.0f ms (CPU %7.0f ms)  %5ld MB\n", name, msSince(start), cpuMs,
                residentMB());
    std::fflush(stdout);
}

void check(const char* what, bool good) {
    if (!good) {
        std::printf("  WRONG TEXT after %s\n", what);
    }
}

std::u16string toU16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

int runWindow(int lines) {
    tzo::ui::CtzoEditorApp editor(
        {(qEnvironmentVariable("XDG_CONFIG_HOME") + "/tzoEditor.ini").toStdString(), false});
    editor.prompt().setResponder([](const QString& text, tzo::MessageStyle, const QString&) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return tzo::MessageAnswer::cancel;
    });
    tzo::ui::CMainFrame& frame = editor.frame();
    frame.resize(800, 600);
    editor.showMainWindow();
    QApplication::processEvents();
    const QString text = makeText(lines, QStringLiteral("\r\n"));
    const std::u16string original = toU16(text);
    const std::u16string expected = toU16(QString(text).replace(QStringLiteral("foo"), "bazz"));
    tzo::ui::TextViewAdapter& view = frame.view()->textView();
    tzo::ui::CEditTzo* edit = frame.view()->editor();
    std::printf("editor window (%s, accessibility %s), %d lines:\n",
                qPrintable(QGuiApplication::platformName()), QAccessible::isActive() ? "on" : "off",
                lines);
    timeStep("load", [&] { view.setText(original); });

    tzo::ui::FindReplaceController& find = frame.findReplace();
    find.showReplace();
    find.dialog()->findWhatEdit()->setText(QStringLiteral("foo"));
    find.dialog()->replaceWithEdit()->setText(QStringLiteral("bazz"));
    QApplication::processEvents();
    timeStep("replace all", [&] { find.dialog()->replaceAllButton()->click(); });
    check("replace all", view.text() == expected);
    find.dialog()->close();
    timeStep("undo", [&] { edit->undo(); });
    check("undo", view.text() == original);
    timeStep("redo", [&] { edit->redo(); });
    check("redo", view.text() == expected);
    QAction* wrap = frame.actions().viewWordWrap;
    timeStep("wrap on", [&] { wrap->trigger(); });
    timeStep("wrap off", [&] { wrap->trigger(); });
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
    const QString text = makeText(lines, QStringLiteral("\n"));
    const QString expected = QString(text).replace(QStringLiteral("foo"), "bazz");
    std::printf("bare QPlainTextEdit (%s, accessibility %s), %d lines:\n",
                qPrintable(QGuiApplication::platformName()), QAccessible::isActive() ? "on" : "off",
                lines);
    timeStep("load", [&] { edit.setPlainText(text); });
    timeStep("replace each hit", [&] { replaceEachHit(*edit.document()); });
    check("replace", edit.toPlainText() == expected);
    timeStep("undo", [&] { edit.undo(); });
    check("undo", edit.toPlainText() == text);
    timeStep("redo", [&] { edit.redo(); });
    check("redo", edit.toPlainText() == expected);
    timeStep("wrap on", [&] { edit.setLineWrapMode(QPlainTextEdit::WidgetWidth); });
    timeStep("wrap off", [&] { edit.setLineWrapMode(QPlainTextEdit::NoWrap); });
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
    return std::strcmp(argv[1], "window") == 0 ? runWindow(lines) : runBare(lines);
}
