#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/text_kernels.h"

// UTF-16 units per second of encoding a large text to UTF-8 on each text
// path this processor offers, with the text in a reused buffer so that page
// faults do not blur the kernels' figures. Two texts: lines joined by the
// editing widget's U+2029, each written as CR LF (what saving from the editor
// does), and the same lines with their CR LF already in place (what saving
// any other text does). Both run on all cores, as saving does.

namespace tzo {
namespace {

constexpr std::size_t kUnits = std::size_t{16} << 20;

std::u16string japaneseLines(std::u16string_view lineEnd) {
    const std::u16string_view line = u"テキストの読み込みと保存を測る行です。ASCII text 0123456789";
    std::u16string text;
    text.reserve(kUnits + line.size() + 2);
    while (text.size() < kUnits) {
        text += line;
        text += lineEnd;
    }
    return text;
}

// `lines`: the widget's separators, written as CR LF; otherwise CR LF in place.
void encode(benchmark::State& state, TextPath path, bool lines) {
    if (!selectTextPath(path)) {
        state.SkipWithError("path not available");
        return;
    }
    const std::u16string text = japaneseLines(lines ? u"\u2029" : u"\r\n");
    std::vector<std::uint8_t> out(kUtf8RoomPerUnit * text.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(lines ? writeUtf8Lines(text, u'\u2029', "\r\n", out.data())
                                       : writeUtf8Text(text, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    selectTextPath(std::nullopt);
}

const bool kRegistered = [] {
    for (const TextPath path : availableTextPaths()) {
        const std::string name = pathName(path);
        benchmark::RegisterBenchmark(("utf8_lines/" + name).c_str(), encode, path, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("utf8_text/" + name).c_str(), encode, path, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
}  // namespace tzo

BENCHMARK_MAIN();
