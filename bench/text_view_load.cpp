// Puts a large text into the editor widget, either bare (QPlainTextEdit::
// setPlainText of a QString) or through the document's TextViewAdapter, and
// reports the time until the text is shown and the peak memory. Run each
// mode in its own process so that the peaks compare:
//
//   bench_text_view bare|adapter|mixed [MEGABYTES]
//
// "mixed" makes every second line end in LF instead of CR LF; the adapter
// then marks half a million lines. Each mode also times taking the text back.
#include <sys/resource.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bench_support.h"
#include "ui/adapters/text_view_adapter.h"

namespace {

using tzo::bench::Clock;
using tzo::bench::peakKiB;
using tzo::bench::secondsSince;

// About `megabytes` of UTF-8 in lines of kanji, kana and ASCII.
template <typename Text>
Text makeText(long megabytes, bool mixed) {
    const std::u16string_view line = u"テキストの読み込みと保存を測る行です。ASCII text 0123456789";
    const std::size_t utf8PerLine = 19 * 3 + 21 + 2;
    const std::size_t lines = static_cast<std::size_t>(megabytes) * 1000000 / utf8PerLine;
    Text text;
    text.reserve(static_cast<qsizetype>(lines * (line.size() + 2)));
    for (std::size_t i = 0; i < lines; ++i) {
        for (char16_t c : line) {
            text.push_back(c);
        }
        if (!(mixed && i % 2 == 1)) {
            text.push_back(u'\r');
        }
        text.push_back(u'\n');
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s bare|adapter|mixed [MEGABYTES]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const long megabytes = argc > 2 ? std::atol(argv[2]) : 100;
    QApplication app(argc, argv);
    QPlainTextEdit edit;
    edit.resize(800, 600);
    edit.show();
    QApplication::processEvents();

    double loadSeconds = 0;
    double textSeconds = 0;
    long loadPeakKiB = 0;
    std::size_t units = 0;
    if (mode == "bare") {
        QString text = makeText<QString>(megabytes, false);
        const Clock::time_point start = Clock::now();
        edit.setPlainText(text);
        text = QString();
        QApplication::processEvents();
        loadSeconds = secondsSince(start);
        loadPeakKiB = peakKiB();
        const Clock::time_point back = Clock::now();
        units = static_cast<std::size_t>(edit.toPlainText().size());
        textSeconds = secondsSince(back);
    } else {
        tzo::ui::TextViewAdapter adapter(&edit);
        std::u16string text = makeText<std::u16string>(megabytes, mode == "mixed");
        const Clock::time_point start = Clock::now();
        adapter.setText(std::move(text));
        QApplication::processEvents();
        loadSeconds = secondsSince(start);
        loadPeakKiB = peakKiB();
        const Clock::time_point back = Clock::now();
        units = adapter.text().size();
        textSeconds = secondsSince(back);
    }
    std::printf(
        "%s: shown in %.3f s (peak RSS %ld KiB), text back in %.3f s (peak RSS %ld KiB), "
        "%zu UTF-16 units, %d lines\n",
        mode.c_str(), loadSeconds, loadPeakKiB, textSeconds, peakKiB(), units,
        edit.document()->blockCount());
    return 0;
}
