#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cipher/cipher_self_test.h"
#include "document/tzo_editor_doc.h"
#include "support/fake_text_view.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using test::FakeTextView;
using test::ScriptedPrompt;
using test::TempDir;

// The self-test runs once per process, at the first document: the whole
// program sees a faulty AES kernel.
const bool kAesBroken = setenv("TZO_CIPHER_SELF_TEST_BREAK", "aes", 1) == 0;

class FaultyCiphers : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kAesBroken);
        options_.settingsPath = dir_.file("tzoEditor.ini");
        doc_ = std::make_unique<CtzoEditorDoc>(prompt_, options_);
        doc_->setTextView(&view_);
        view_.setText(u"秘密のメモ");
    }

    bool onlyMessageNamesTheKernel() const {
        const std::vector<std::string> texts = prompt_.texts();
        return texts.size() == 1 && texts[0].find(cipherSelfTest().failedPath) != std::string::npos;
    }

    TempDir dir_;
    ScriptedPrompt prompt_;
    CtzoEditorDoc::Options options_;
    FakeTextView view_;
    std::unique_ptr<CtzoEditorDoc> doc_;
};

TEST_F(FaultyCiphers, StartUpSaysWhichKernelFailedAndLeavesTheSettingsFileAlone) {
    EXPECT_TRUE(onlyMessageNamesTheKernel());
    EXPECT_NE(cipherSelfTest().failedPath.find("AES-256"), std::string::npos);
    doc_.reset();
    EXPECT_TRUE(dir_.entries().empty());
}

TEST_F(FaultyCiphers, EncryptedSaveIsRefusedButPlainSaveWorks) {
    prompt_.clear();
    ASSERT_TRUE(doc_->setDocPath(dir_.file("memo.tzo")));
    EXPECT_FALSE(doc_->fileWriteProcess());
    EXPECT_TRUE(onlyMessageNamesTheKernel());
    ASSERT_TRUE(doc_->setDocPath(dir_.file("memo.txt")));
    EXPECT_TRUE(doc_->fileWriteProcess());
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"memo.txt"});
}

TEST_F(FaultyCiphers, EncryptedOpenAndBatchAreRefused) {
    test::writeBytes(dir_.file("old.tzo"), std::vector<std::uint8_t>(48, 0));
    prompt_.clear();
    ASSERT_TRUE(doc_->setDocPath(dir_.file("old.tzo")));
    EXPECT_FALSE(doc_->fileReadProcess());
    EXPECT_EQ(view_.text(), u"秘密のメモ");
    EXPECT_TRUE(onlyMessageNamesTheKernel());
    prompt_.clear();
    EXPECT_FALSE(doc_->runBatch({dir_.file("old.tzo")}));
    EXPECT_TRUE(onlyMessageNamesTheKernel());
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"old.tzo"});
}

}  // namespace
}  // namespace tzo
