#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/factory_key.h"
#include "document/tzo_editor_doc.h"
#include "support/fake_text_view.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using test::FakeTextView;
using test::ScriptedPrompt;
using test::TempDir;

// A document over a text "memo" whose file key is still the factory key.
class FactoryKeyWarning : public ::testing::Test {
  protected:
    FactoryKeyWarning() {
        CtzoEditorDoc::Options options;
        options.settingsPath = dir_.file("tzoEditor.ini");
        doc_ = std::make_unique<CtzoEditorDoc>(prompt_, options);
        view_.setText(u"memo");
        doc_->setTextView(&view_);
    }

    bool saveAs(const std::string& name) {
        doc_->setDocPath(dir_.file(name));
        return doc_->fileWriteProcess();
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(dir_.file(name)); }

    bool runBatch(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(dir_.file(name));
        }
        const bool started = doc_->runBatch(paths);
        doc_->batchRunner().wait();
        return started;
    }

    const std::vector<std::string> warning_{document_messages::kFactoryKeyInUse};
    TempDir dir_;
    ScriptedPrompt prompt_;
    FakeTextView view_;
    std::unique_ptr<CtzoEditorDoc> doc_;
};

TEST(FactoryKey, IsTheDefaultOfTheFileKeyAndNoOtherKey) {
    SettingsRecord record;
    setDefaults(record);
    EXPECT_TRUE(isFactoryKey(record.fileKey));
    KeyField own{'a', 'b', 'c'};
    EXPECT_FALSE(isFactoryKey(own));
}

TEST_F(FactoryKeyWarning, CancelWritesNothingAndAsksAgainNextTime) {
    prompt_.answerNext(MessageAnswer::cancel);
    EXPECT_FALSE(saveAs("a.tzo"));
    EXPECT_FALSE(exists("a.tzo"));
    EXPECT_EQ(prompt_.texts(), warning_);
    EXPECT_EQ(prompt_.shown().front().style, MessageStyle::question);

    prompt_.clear();
    prompt_.answerNext(MessageAnswer::ok);
    EXPECT_TRUE(saveAs("a.tzo"));
    EXPECT_TRUE(exists("a.tzo"));
    EXPECT_EQ(prompt_.texts(), warning_);
}

TEST_F(FactoryKeyWarning, OkIsAskedOnceForTheWholeRun) {
    ASSERT_TRUE(saveAs("a.txt"));
    EXPECT_TRUE(saveAs("a.tzo"));
    EXPECT_TRUE(saveAs("b.tzo"));
    EXPECT_TRUE(runBatch({"a.txt"}));
    EXPECT_EQ(prompt_.texts(), warning_);
}

TEST_F(FactoryKeyWarning, PlainTextsAndDecryptionAreNotAffected) {
    EXPECT_TRUE(saveAs("plain.txt"));
    EXPECT_TRUE(prompt_.texts().empty());
    prompt_.answerNext(MessageAnswer::ok);
    ASSERT_TRUE(saveAs("a.tzo"));
    doc_ = nullptr;  // a new run
    prompt_.clear();
    CtzoEditorDoc::Options options;
    options.settingsPath = dir_.file("tzoEditor.ini");
    doc_ = std::make_unique<CtzoEditorDoc>(prompt_, options);
    doc_->setTextView(&view_);
    doc_->setDocPath(dir_.file("a.tzo"));
    EXPECT_TRUE(doc_->fileReadProcess());
    const std::vector<std::string> shown = prompt_.texts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), warning_.front()), 0);
    prompt_.clear();
    EXPECT_TRUE(runBatch({"a.tzo"}));
    EXPECT_TRUE(prompt_.texts().empty());
}

TEST_F(FactoryKeyWarning, BatchThatEncryptsStopsOnCancel) {
    ASSERT_TRUE(saveAs("a.txt"));
    prompt_.answerNext(MessageAnswer::cancel);
    EXPECT_FALSE(runBatch({"a.txt"}));
    EXPECT_FALSE(exists("a.tzo"));
    EXPECT_EQ(prompt_.texts(), warning_);
}

TEST_F(FactoryKeyWarning, OwnKeyIsNotQuestioned) {
    doc_->updateSettings([](WorkingSettings& s) {
        s.fileKey = KeyField{'o', 'w', 'n'};
        s.fileKeyConfirm = s.fileKey;
    });
    ASSERT_TRUE(saveAs("a.txt"));
    EXPECT_TRUE(saveAs("b.tzo"));
    EXPECT_TRUE(runBatch({"a.txt"}));
    EXPECT_TRUE(prompt_.texts().empty());
}

}  // namespace
}  // namespace tzo
