#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "document/batch_selection.h"
#include "document/tzo_editor_doc.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace tzo {
namespace {

using test::readBytes;
using test::ScriptedPrompt;
using test::TempDir;

CtzoEditorDoc::Options optionsIn(const TempDir& dir, bool saveOnExit = true) {
    CtzoEditorDoc::Options options;
    options.settingsPath = dir.file("tzoEditor.ini");
    options.saveSettingsOnExit = saveOnExit;
    return options;
}

TEST(Document, FirstStartCreatesTheSettingsFileSilently) {
    TempDir dir;
    ScriptedPrompt prompt;
    {
        CtzoEditorDoc doc(prompt, optionsIn(dir));
        EXPECT_EQ(doc.docPath(), "無題.tzo");
        EXPECT_EQ(doc.settings().method, CipherMethod::camellia);
    }
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(readBytes(dir.file("tzoEditor.ini")).size(), 16752u);
}

TEST(Document, SettingsChangedDuringARunAreWrittenAtTheEnd) {
    TempDir dir;
    ScriptedPrompt prompt;
    {
        CtzoEditorDoc doc(prompt, optionsIn(dir));
        doc.updateSettings([](WorkingSettings& s) {
            s.method = CipherMethod::aes;
            s.mruPath[0].setText(u"/home/user/memo.txt");
        });
    }
    CtzoEditorDoc again(prompt, optionsIn(dir));
    EXPECT_EQ(again.settings().method, CipherMethod::aes);
    EXPECT_EQ(again.settings().mruPath[0].text(), u"/home/user/memo.txt");
}

TEST(Document, LaunchWithFilesNeitherShowsRecentFilesNorWritesSettings) {
    TempDir dir;
    ScriptedPrompt prompt;
    {
        CtzoEditorDoc doc(prompt, optionsIn(dir));
        doc.updateSettings([](WorkingSettings& s) { s.mruPath[0].setText(u"/kept.txt"); });
    }
    std::vector<std::uint8_t> before = readBytes(dir.file("tzoEditor.ini"));
    {
        CtzoEditorDoc doc(prompt, optionsIn(dir, false));
        EXPECT_TRUE(doc.settings().mruPath[0].isEmpty());
        doc.updateSettings([](WorkingSettings& s) { s.method = CipherMethod::tzo; });
    }
    EXPECT_EQ(readBytes(dir.file("tzoEditor.ini")), before);
}

// Root reads every file, so as root the run gives up root first.
TEST(Document, UnreadableSettingsFileIsReportedAndNeverOverwritten) {
    TempDir dir;
    test::runUnprivileged(
        [&dir] {
            ScriptedPrompt prompt;
            { CtzoEditorDoc doc(prompt, optionsIn(dir)); }
            std::vector<std::uint8_t> before = readBytes(dir.file("tzoEditor.ini"));
            ::chmod(dir.file("tzoEditor.ini").c_str(), 0);
            {
                CtzoEditorDoc doc(prompt, optionsIn(dir));
                doc.updateSettings([](WorkingSettings& s) { s.method = CipherMethod::tzo; });
            }
            ::chmod(dir.file("tzoEditor.ini").c_str(), 0600);
            EXPECT_EQ(readBytes(dir.file("tzoEditor.ini")), before);
            ASSERT_FALSE(prompt.texts().empty());
            EXPECT_EQ(prompt.texts()[0].rfind(document_messages::kSettingsUnreadable, 0), 0u);
        },
        {dir.path()});
}

TEST(Document, DamagedSettingsFileIsReportedAndNeverOverwritten) {
    TempDir dir;
    ScriptedPrompt prompt;
    { CtzoEditorDoc doc(prompt, optionsIn(dir)); }
    std::vector<std::uint8_t> damaged = readBytes(dir.file("tzoEditor.ini"));
    damaged[60] ^= 0x01;  // inside fileKey
    test::writeBytes(dir.file("tzoEditor.ini"), damaged);
    {
        CtzoEditorDoc doc(prompt, optionsIn(dir));
        EXPECT_EQ(doc.settings().method, CipherMethod::camellia);
        doc.updateSettings([](WorkingSettings& s) { s.method = CipherMethod::tzo; });
    }
    EXPECT_EQ(readBytes(dir.file("tzoEditor.ini")), damaged);
    ASSERT_EQ(prompt.texts().size(), 1u);
    EXPECT_EQ(prompt.texts()[0].rfind(document_messages::kSettingsDamaged, 0), 0u);
}

// A prompt like the editor's: a message from the worker waits until the UI
// thread answers it, or until stopAsking() lets it go.
class UiThreadPrompt final : public UserPrompt {
  public:
    MessageAnswer showMessage(const std::string& text, MessageStyle style,
                              const std::string& /*caption*/) override {
        std::unique_lock<std::mutex> lock(mutex_);
        shown_.push_back(text);
        changed_.notify_all();
        changed_.wait(lock, [this] { return stopped_; });
        return style == MessageStyle::question ? MessageAnswer::cancel : MessageAnswer::ok;
    }
    void stopAsking() override {
        std::lock_guard<std::mutex> guard(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    bool waitForMessage() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [this] { return !shown_.empty(); });
    }
    std::vector<std::string> shown() {
        std::lock_guard<std::mutex> guard(mutex_);
        return shown_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> shown_;
    bool stopped_ = false;
};

// The window closes while the worker waits for an answer on the UI thread:
// ending the document must neither hang nor show the worker's later messages.
TEST(Document, EndsWhileTheWorkerWaitsForAnAnswer) {
    TempDir dir;
    UiThreadPrompt prompt;
    std::atomic<bool> ended{false};
    std::thread watchdog([&ended] {
        for (int i = 0; i < 200 && !ended.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended.load()) {
            std::fprintf(stderr, "the document did not end: its worker waits for an answer\n");
            std::abort();
        }
    });
    {
        CtzoEditorDoc doc(prompt, optionsIn(dir));
        // A key of its own, so that no factory-key question comes first.
        doc.updateSettings([](WorkingSettings& s) { s.fileKey = KeyField{'o', 'w', 'n'}; });
        ASSERT_TRUE(doc.runBatch({dir.file("missing-1.txt"), dir.file("missing-2.txt")}));
        ASSERT_TRUE(prompt.waitForMessage());
    }
    ended = true;
    watchdog.join();
    // The message that was waiting, and none of the files' later ones.
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].rfind(batch_messages::kSizeError, 0), 0u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"tzoEditor.ini"});
}

TEST(Document, PathTooLongNamesItsOwnLimit) {
    TempDir dir;
    ScriptedPrompt prompt;
    CtzoEditorDoc doc(prompt, optionsIn(dir));
    EXPECT_TRUE(doc.setDocPath("/" + std::string(2046, 'p')));
    EXPECT_FALSE(doc.setDocPath("/" + std::string(2047, 'p')));
    ASSERT_EQ(prompt.texts().size(), 1u);
    EXPECT_EQ(prompt.texts()[0].rfind(document_messages::kDocPathTooLong, 0), 0u);
    EXPECT_NE(prompt.texts()[0].find("2047"), std::string::npos);
}

// Views follow the settings through the listener: it hears of each change
// once it is made, and reads the mode alone.
TEST(Document, SettingsListenerHearsEachChangeAfterItIsMade) {
    TempDir dir;
    ScriptedPrompt prompt;
    CtzoEditorDoc doc(prompt, optionsIn(dir));
    std::vector<OperatingMode> heard;
    doc.setSettingsListener([&] { heard.push_back(doc.mode()); });
    doc.updateSettings([](WorkingSettings& s) { s.mode = OperatingMode::allFiles; });
    doc.updateSettings([](WorkingSettings& s) { s.wordWrap = 1; });
    EXPECT_EQ(heard,
              (std::vector<OperatingMode>{OperatingMode::allFiles, OperatingMode::allFiles}));
    doc.setSettingsListener({});
    doc.updateSettings([](WorkingSettings& s) { s.mode = OperatingMode::textEdit; });
    EXPECT_EQ(heard.size(), 2u);
}

// A batch takes the first 260 paths that its slots hold; each cut is said
// once. The factory-key question is declined, so nothing runs.
TEST(Document, BatchTakesTwoHundredSixtyPathsThatFitItsSlots) {
    TempDir dir;
    ScriptedPrompt prompt;
    prompt.setDefaultAnswer(MessageAnswer::cancel);
    CtzoEditorDoc doc(prompt, optionsIn(dir));
    const std::string tooLong = "/" + std::string(259, 'p');
    const std::string longest = "/" + std::string(258, 'q');
    std::vector<std::string> paths{tooLong, longest};
    for (int i = 0; i < kMaxBatchFiles; ++i) {
        paths.push_back("/f" + std::to_string(i));
    }
    EXPECT_FALSE(doc.runBatch(paths));
    ASSERT_EQ(doc.batchPaths().size(), static_cast<std::size_t>(kMaxBatchFiles - 1));
    EXPECT_EQ(doc.batchPaths().front(), longest);
    EXPECT_EQ(doc.batchPaths().back(), "/f" + std::to_string(kMaxBatchFiles - 3));
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{
                                  batch_selection_messages::kTooManyFiles,
                                  std::string(document_messages::kPathTooLong) + "\n" + tooLong,
                                  document_messages::kFactoryKeyInUse}));
    EXPECT_FALSE(doc.batchRunner().running());
}

}  // namespace
}  // namespace tzo
