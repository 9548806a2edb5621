// Loads and saves a large encrypted UTF-8 text through the document, as the
// editor does, and reports the time of each step and the peak memory.
// TZO_BENCH_ENCODING=ansi makes and reads a CP932 text instead.
//
//   bench_text make FILE.tzo MEGABYTES   write a test text (key in TZO_BENCH_KEY)
//   bench_text load FILE.tzo             load it into an in-memory edit control
//   bench_text loadsave FILE.tzo OUT.tzo load it, then save it under OUT.tzo
//   bench_text readback FILE.tzo         the read-back check of a save alone
//   bench_text selftest                  the start-up cipher self-test
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "cipher/cipher_self_test.h"
#include "document/tzo_editor_doc.h"
#include "formats/tzo_container.h"
#include "formats/tzo_read_back.h"
#include "platform/code_page.h"

namespace {

using tzo::bench::benchKey;
using tzo::bench::Clock;
using tzo::bench::peakKiB;
using tzo::bench::QuietPrompt;
using tzo::bench::secondsSince;

class MemoryView final : public tzo::TextView {
  public:
    std::u16string text() const override { return text_; }
    // As the editor's view does: the text in pieces, never copied whole.
    void readText(tzo::TextSink& sink) const override {
        constexpr std::size_t kPiece = std::size_t{1} << 20;
        sink.expect(text_.size());
        for (std::size_t at = 0; at < text_.size(); at += kPiece) {
            sink.append(std::u16string_view(text_).substr(at, kPiece));
        }
    }
    bool setText(std::u16string text) override {
        text_ = std::move(text);
        return true;
    }
    bool isModified() const override { return false; }
    void setModified(bool) override {}
    std::size_t size() const { return text_.size(); }

  private:
    std::u16string text_;
};

bool benchAnsi() {
    const char* encoding = std::getenv("TZO_BENCH_ENCODING");
    return encoding != nullptr && std::strcmp(encoding, "ansi") == 0;
}

int makeText(const std::string& path, long megabytes) {
    const std::string utf8Line = "テキストの読み込みと保存を測る行です。ASCII text 0123456789\r\n";
    const std::string line = benchAnsi() ? tzo::utf8ToAnsi(utf8Line) : utf8Line;
    std::string text;
    text.reserve(static_cast<std::size_t>(megabytes) * 1000000 + line.size() + 4);
    if (!benchAnsi()) {
        text.append("\xEF\xBB\xBF");
    }
    while (text.size() < static_cast<std::size_t>(megabytes) * 1000000) {
        text.append(line);
    }
    text.push_back('\0');
    std::uint8_t field[32] = {};
    std::string key = benchKey();
    std::memcpy(field, key.data(), std::min<std::size_t>(key.size(), 32));
    tzo::TzoInfoBlock info;
    info.setSourceSuffix({'t', 'x', 't'});
    tzo::CCipherSuite suite;
    tzo::TzoResult result = tzo::encryptBytesToFile(
        reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int64_t>(text.size()),
        path, info, tzo::CipherMethod::aes, tzo::makeKeyBytes(field), suite);
    return result.succeeded() ? 0 : 1;
}

int loadAndSave(const std::string& path, const std::string& outPath) {
    char folder[] = "/tmp/tzo-bench-settings-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return 1;
    }
    QuietPrompt prompt;
    MemoryView view;
    int status = 0;
    {
        tzo::CtzoEditorDoc::Options options;
        options.settingsPath = std::string(folder) + "/tzoEditor.ini";
        options.saveSettingsOnExit = false;
        tzo::CtzoEditorDoc doc(prompt, options);
        std::string key = benchKey();
        doc.updateSettings([&key](tzo::WorkingSettings& s) {
            s.fileKey.fill(0);
            std::memcpy(s.fileKey.data(), key.data(), std::min<std::size_t>(key.size(), 32));
            s.method = tzo::CipherMethod::aes;
            s.encoding = static_cast<std::int32_t>(benchAnsi() ? tzo::TextEncoding::ANSI
                                                               : tzo::TextEncoding::UTF8);
        });
        doc.setTextView(&view);
        doc.setDocPath(path);
        Clock::time_point start = Clock::now();
        if (!doc.fileReadProcess()) {
            status = 1;
        }
        std::printf("load: %.3f s, %zu UTF-16 units, peak RSS %ld KiB\n", secondsSince(start),
                    view.size(), peakKiB());
        if (status == 0 && !outPath.empty()) {
            doc.setDocPath(outPath);
            start = Clock::now();
            if (!doc.fileWriteProcess()) {
                status = 1;
            }
            std::printf("save: %.3f s, peak RSS %ld KiB\n", secondsSince(start), peakKiB());
        }
    }
    std::remove((std::string(folder) + "/tzoEditor.ini").c_str());
    ::rmdir(folder);
    return status;
}

tzo::KeyBytes benchKeyBytes() {
    std::uint8_t field[32] = {};
    std::string key = benchKey();
    std::memcpy(field, key.data(), std::min<std::size_t>(key.size(), 32));
    return tzo::makeKeyBytes(field);
}

// What a verified save adds to a plain one: reading the new file back,
// decrypting and comparing it (the file is in the page cache, as after a save).
int readBack(const std::string& path) {
    tzo::CCipherSuite suite;
    tzo::TzoReader reader;
    std::vector<std::uint8_t> plaintext;
    if (!reader.open(path, benchKeyBytes(), suite).succeeded() ||
        !reader.readAll(plaintext).succeeded()) {
        return 1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 1;
    }
    Clock::time_point start = Clock::now();
    tzo::ReadBackResult result =
        tzo::readBackMatches(fd, reader.header(), reader.info(), plaintext.data(),
                             static_cast<std::int64_t>(plaintext.size()), suite);
    std::printf("read-back: %.3f s for %zu bytes\n", secondsSince(start), plaintext.size());
    ::close(fd);
    return result.outcome == tzo::ReadBackOutcome::matches ? 0 : 1;
}

int selfTest() {
    constexpr int kRuns = 1000;
    Clock::time_point start = Clock::now();
    bool passed = true;
    for (int i = 0; i < kRuns; ++i) {
        passed = tzo::runCipherSelfTest().passed && passed;
    }
    std::printf("self-test: %.1f us per run (%s)\n", secondsSince(start) * 1e6 / kRuns,
                passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "readback") == 0) {
        return readBack(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "selftest") == 0) {
        return selfTest();
    }
    if (argc == 4 && std::strcmp(argv[1], "make") == 0) {
        return makeText(argv[2], std::atol(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "load") == 0) {
        return loadAndSave(argv[2], "");
    }
    if (argc == 4 && std::strcmp(argv[1], "loadsave") == 0) {
        return loadAndSave(argv[2], argv[3]);
    }
    std::fprintf(stderr,
                 "usage: bench_text make FILE.tzo MB | load FILE.tzo | loadsave FILE.tzo OUT.tzo | "
                 "readback FILE.tzo | selftest\n");
    return 2;
}
