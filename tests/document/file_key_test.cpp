#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cipher/key_bytes.h"
#include "document/text_file_io.h"
#include "document/tzo_editor_doc.h"
#include "formats/tzo_container.h"
#include "support/fake_text_view.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using test::FakeTextView;
using test::ScriptedPrompt;
using test::TempDir;

constexpr KeyField kStoredKey{'s', 't', 'o', 'r', 'e', 'd'};
constexpr KeyField kOtherKey{'o', 't', 'h', 'e', 'r'};

std::string keyText(const KeyField& key) {
    return std::string(reinterpret_cast<const char*>(key.data()));
}

// A document whose settings hold kStoredKey with Camellia, and a file
// "other.tzo" that another user encrypted under kOtherKey with AES.
class FileOfAnotherKey : public ::testing::Test {
  protected:
    FileOfAnotherKey() {
        writeFile("other.tzo", kOtherKey, CipherMethod::aes, u"their secret");
        doc_ = makeDocument("tzoEditor.ini", kStoredKey, CipherMethod::camellia, prompt_);
        view_.setText(u"mine");
        doc_->setTextView(&view_);
    }

    std::unique_ptr<CtzoEditorDoc> makeDocument(const std::string& settings, const KeyField& key,
                                                CipherMethod method, UserPrompt& prompt) {
        CtzoEditorDoc::Options options;
        options.settingsPath = dir_.file(settings);
        auto doc = std::make_unique<CtzoEditorDoc>(prompt, options);
        doc->updateSettings([&](WorkingSettings& s) {
            s.fileKey = s.fileKeyConfirm = key;
            s.method = method;
        });
        return doc;
    }

    void writeFile(const std::string& name, const KeyField& key, CipherMethod method,
                   const std::u16string& text) {
        ScriptedPrompt prompt;
        FakeTextView view;
        view.setText(text);
        auto doc = makeDocument("writer.ini", key, method, prompt);
        doc->setTextView(&view);
        doc->setDocPath(dir_.file(name));
        ASSERT_TRUE(doc->fileWriteProcess());
    }

    bool open(const std::string& name) {
        doc_->setDocPath(dir_.file(name));
        return doc_->fileReadProcess();
    }

    bool saveAs(const std::string& name, SaveKey saveKey) {
        doc_->setDocPath(dir_.file(name));
        return doc_->fileWriteProcess(saveKey);
    }

    // The method of `name` when `key` opens it.
    testing::AssertionResult opensUnder(const std::string& name, const KeyField& key,
                                        CipherMethod method) {
        CCipherSuite suite;
        TzoReader reader;
        TzoResult head = reader.open(dir_.file(name), makeKeyBytes(key.data()), suite);
        if (!head.succeeded()) {
            return testing::AssertionFailure() << name << " does not open under " << keyText(key);
        }
        if (reader.header().method() != method) {
            return testing::AssertionFailure() << name << " has another method";
        }
        return testing::AssertionSuccess();
    }

    TempDir dir_;
    ScriptedPrompt prompt_;
    FakeTextView view_;
    std::unique_ptr<CtzoEditorDoc> doc_;
};

TEST_F(FileOfAnotherKey, OpensWithItsKeyAndSaveKeepsThatKeyAndMethod) {
    prompt_.typeKeyNext("other");
    ASSERT_TRUE(open("other.tzo"));
    EXPECT_EQ(view_.text(), u"their secret");
    EXPECT_EQ(prompt_.keyRequests(), std::vector<std::string>{text_messages::kAskFileKey});
    EXPECT_TRUE(prompt_.texts().empty());

    const FileCipher cipher = doc_->fileCipher();
    EXPECT_TRUE(cipher.typedForFile);
    EXPECT_EQ(cipher.key, kOtherKey);
    EXPECT_EQ(cipher.method, CipherMethod::aes);
    EXPECT_EQ(doc_->settings().fileKey, kStoredKey) << "the stored key never changes";

    view_.setText(u"their secret, edited");
    ASSERT_TRUE(doc_->fileWriteProcess());
    EXPECT_TRUE(opensUnder("other.tzo", kOtherKey, CipherMethod::aes));
    EXPECT_TRUE(prompt_.texts().empty()) << "no factory-key or other question";
}

TEST_F(FileOfAnotherKey, WrongKeyAsksAgain) {
    prompt_.typeKeyNext("wrong");
    prompt_.typeKeyNext("stored");
    prompt_.typeKeyNext("other");
    ASSERT_TRUE(open("other.tzo"));
    EXPECT_EQ(view_.text(), u"their secret");
    EXPECT_EQ(prompt_.keyRequests().size(), 3u);
}

TEST_F(FileOfAnotherKey, CancelLeavesTextAndKeyAsTheyWere) {
    prompt_.typeKeyNext("wrong");
    prompt_.cancelKeyNext();
    EXPECT_FALSE(open("other.tzo"));
    EXPECT_EQ(view_.text(), u"mine");
    EXPECT_TRUE(prompt_.texts().empty()) << "a cancel needs no message";
    EXPECT_FALSE(doc_->fileCipher().typedForFile);
}

TEST_F(FileOfAnotherKey, CancelKeepsTheKeyOfTheTextOpenBefore) {
    writeFile("second.tzo", KeyField{'t', 'h', 'i', 'r', 'd'}, CipherMethod::tzo, u"x");
    prompt_.typeKeyNext("other");
    ASSERT_TRUE(open("other.tzo"));
    prompt_.cancelKeyNext();
    EXPECT_FALSE(open("second.tzo"));
    EXPECT_EQ(doc_->fileCipher().key, kOtherKey);
}

// Save As is the way to give such a text the stored key.
TEST_F(FileOfAnotherKey, SaveAsUsesTheStoredKeyFromThenOn) {
    prompt_.typeKeyNext("other");
    ASSERT_TRUE(open("other.tzo"));
    ASSERT_TRUE(saveAs("mine.tzo", SaveKey::settings));
    EXPECT_TRUE(opensUnder("mine.tzo", kStoredKey, CipherMethod::camellia));
    EXPECT_TRUE(opensUnder("other.tzo", kOtherKey, CipherMethod::aes)) << "left alone";
    EXPECT_FALSE(doc_->fileCipher().typedForFile);
    ASSERT_TRUE(doc_->fileWriteProcess());
    EXPECT_TRUE(opensUnder("mine.tzo", kStoredKey, CipherMethod::camellia));
}

// What ends the text ends its key: a new text, or one loaded under the
// stored key.
TEST_F(FileOfAnotherKey, TheTypedKeyGoesWithItsText) {
    writeFile("stored.tzo", kStoredKey, CipherMethod::camellia, u"ours");
    prompt_.typeKeyNext("other");
    ASSERT_TRUE(open("other.tzo"));
    ASSERT_TRUE(open("stored.tzo"));
    EXPECT_FALSE(doc_->fileCipher().typedForFile);

    prompt_.typeKeyNext("other");
    ASSERT_TRUE(open("other.tzo"));
    doc_->textCleared();
    EXPECT_FALSE(doc_->fileCipher().typedForFile);
    EXPECT_EQ(doc_->fileCipher().key, kStoredKey);
}

}  // namespace
}  // namespace tzo
