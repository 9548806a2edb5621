// Replace All in the editor over a large text: 100 000 occurrences in a text
// of 10 MB (5 million UTF-16 units in lines of 100 characters), through the
// real replace dialog, editor and undo stack. Prints the time of the Replace
// All click alone and checks that one undo restores the text. With "regex"
// the dialog searches for the regular expression "ne+dle" instead.
//   bench_replace_all [occurrences] [units] [regex]

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "document/user_prompt.h"
#include "ui/commands/find_controller.h"

namespace {

class SilentPrompt final : public tzo::UserPrompt {
  public:
    tzo::MessageAnswer showMessage(const std::string& text, tzo::MessageStyle,
                                   const std::string&) override {
        std::fprintf(stderr, "message: %s\n", text.c_str());
        return tzo::MessageAnswer::ok;
    }
};

// Lines of 99 characters and a line break; the first lines begin with as
// many "needle " as it takes to hold `occurrences` of them.
QString makeText(int occurrences, int units) {
    const int lines = units / 100;
    const int perLine = (occurrences + lines - 1) / lines;
    QString text;
    text.reserve(units);
    for (int line = 0; line < lines; ++line) {
        QString row;
        for (int n = 0; n < perLine && occurrences > 0; ++n, --occurrences) {
            row += QStringLiteral("needle ");
        }
        for (int i = 0; row.size() < 99; ++i) {
            row += QLatin1Char('a' + static_cast<char>((line + i) % 7));
        }
        text += row;
        text += QLatin1Char('\n');
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int occurrences = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int units = argc > 2 ? std::atoi(argv[2]) : 5 * 1024 * 1024;
    const bool regex = argc > 3 && std::string(argv[3]) == "regex";

    SilentPrompt prompt;
    QMainWindow window;
    auto* editor = new QPlainTextEdit(&window);
    window.setCentralWidget(editor);
    window.resize(800, 600);
    window.show();
    const QString original = makeText(occurrences, units);
    editor->setPlainText(original);
    const auto found = original.count(QStringLiteral("needle"));

    tzo::ui::FindReplaceController controller(&window, prompt);
    controller.setEditor(editor);
    controller.showReplace();
    controller.dialog()->findWhatEdit()->setText(regex ? QStringLiteral("ne+dle")
                                                       : QStringLiteral("needle"));
    controller.dialog()->setUsesRegex(regex);
    controller.dialog()->replaceWithEdit()->setText(QStringLiteral("pin"));
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    const auto plan = tzo::planReplaceAll({reinterpret_cast<const char16_t*>(original.utf16()),
                                           static_cast<std::size_t>(original.size())},
                                          u"needle", u"pin", false, false);
    const qint64 planMs = timer.elapsed();

    timer.restart();
    const std::clock_t cpuBefore = std::clock();
    controller.dialog()->replaceAllButton()->click();
    QApplication::processEvents();
    const qint64 replaceMs = timer.elapsed();
    const auto replaceCpuMs =
        static_cast<long long>((std::clock() - cpuBefore) * 1000 / CLOCKS_PER_SEC);

    const QString replaced = editor->toPlainText();
    timer.restart();
    editor->undo();
    const qint64 undoMs = timer.elapsed();
    const bool undoRestores = editor->toPlainText() == original;
    std::printf("text: %lld UTF-16 units (%.1f MB), occurrences: %lld\n",
                static_cast<long long>(original.size()), original.size() * 2 / 1048576.0,
                static_cast<long long>(found));
    std::printf("search: %s\n", regex ? "regular expression ne+dle" : "plain text needle");
    std::printf("plain search and plan alone: %lld ms (%d matches)\n",
                static_cast<long long>(planMs), plan.count());
    std::printf("replace all (CPU time of the process): %lld ms\n", replaceCpuMs);
    std::printf("replace all: %lld ms, remaining: %lld, one undo restores the text: %s (%lld ms)\n",
                static_cast<long long>(replaceMs),
                static_cast<long long>(replaced.count(QStringLiteral("needle"))),
                undoRestores ? "yes" : "NO", static_cast<long long>(undoMs));
    return undoRestores ? 0 : 1;
}
