/*
 * Checks a file key that the user keeps out of the settings file. The fixture's constructor plays
 * a first run that leaves such a settings file behind, and nextRun starts a second document on the
 * same file. That document has to ask for the key when it first encrypts. The tests then look at
 * the stored record, at the prompts shown, and at whether the written files open under the typed
 * key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cipher/key_bytes.h"
#include "document/tzo_editor_doc.h"
#include "formats/init_file.h"
#include "formats/tzo_container.h"
#include "support/fake_text_view.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using test::FakeTextView;
using test::ScriptedPrompt;
using test::TempDir;

// The rest of the field is zero. The settings test spells the same text again to search for it, so
// the two must change together or that search proves nothing.
constexpr KeyField kSecretKey{'m', 'y', '-', 's', 'e', 'c', 'r', 'e', 't'};

// A settings file written by a run that chose to keep its file key
// kSecretKey in memory only.
class UnstoredKey : public ::testing::Test {
  protected:
    UnstoredKey() {
        ScriptedPrompt prompt;
        CtzoEditorDoc doc(prompt, options());
        doc.updateSettings([](WorkingSettings& s) {
            s.fileKey = s.fileKeyConfirm = kSecretKey;
            setFileKeyNotStored(s, true);
        });
    }

    CtzoEditorDoc::Options options() const {
        CtzoEditorDoc::Options o;
        o.settingsPath = dir_.file("tzoEditor.ini");
        return o;
    }

    // The document keeps using view_ and prompt_, which belong to the fixture. The caller's
    // pointer dies with the test body, before they do.
    std::unique_ptr<CtzoEditorDoc> nextRun() {
        auto doc = std::make_unique<CtzoEditorDoc>(prompt_, options());
        view_.setText(u"text");
        doc->setTextView(&view_);
        return doc;
    }

    bool opensUnder(const std::string& name, const char* key) {
        KeyField field{};
        // Copies the key without its terminator into a zeroed field. The length is not checked, so
        // the key must fit in a KeyField.
        std::copy_n(key, std::char_traits<char>::length(key), field.begin());
        CCipherSuite suite;
        TzoReader reader;
        return reader.open(dir_.file(name), makeKeyBytes(field.data()), suite).succeeded();
    }

    TempDir dir_;
    ScriptedPrompt prompt_;
    FakeTextView view_;
};

TEST_F(UnstoredKey, SettingsFileHoldsNoByteOfItAndOlderReadersSeeTheFactoryKey) {
    CInitFile file(dir_.file("tzoEditor.ini"));
    file.setDefaults();
    ASSERT_EQ(file.loadFile().outcome, InitLoadOutcome::loaded);
    const SettingsRecord& record = file.record();
    EXPECT_TRUE(isIntactRecord(record));
    EXPECT_TRUE(isFactoryKey(record.fileKey));
    EXPECT_TRUE(isFactoryKey(record.fileKeyConfirm));
    const auto bytes = recordBytes(record);
    const std::string key = "my-secret";
    // Searches the whole record, not just the key fields, so a copy left anywhere else in it is
    // found too.
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), key.begin(), key.end()), bytes.end());
    EXPECT_EQ(record.reserved[kOptionsSlot].get() & kFileKeyNotStoredBit, kFileKeyNotStoredBit);
}

TEST_F(UnstoredKey, IsAskedTwiceAtTheFirstEncryptionOnly) {
    auto doc = nextRun();
    EXPECT_FALSE(doc->fileKeyKnown());
    prompt_.typeKeyNext("typed-key");
    doc->setDocPath(dir_.file("a.tzo"));
    ASSERT_TRUE(doc->fileWriteProcess());
    EXPECT_EQ(prompt_.keyEntries(), std::vector<KeyEntry>{KeyEntry::twice});
    EXPECT_EQ(prompt_.keyRequests(), std::vector<std::string>{document_messages::kAskUnstoredKey});
    EXPECT_TRUE(opensUnder("a.tzo", "typed-key"));

    doc->setDocPath(dir_.file("b.tzo"));
    ASSERT_TRUE(doc->fileWriteProcess());
    // Still one request: the second save used the key typed for the first.
    EXPECT_EQ(prompt_.keyRequests().size(), 1u);
    EXPECT_TRUE(opensUnder("b.tzo", "typed-key"));
}

TEST_F(UnstoredKey, PlainTextsNeedNoKey) {
    auto doc = nextRun();
    doc->setDocPath(dir_.file("a.txt"));
    ASSERT_TRUE(doc->fileWriteProcess());
    ASSERT_TRUE(doc->fileReadProcess());
    EXPECT_TRUE(prompt_.keyRequests().empty());
}

TEST_F(UnstoredKey, CancelStopsTheSaveAndAsksAgainNextTime) {
    auto doc = nextRun();
    prompt_.cancelKeyNext();
    doc->setDocPath(dir_.file("a.tzo"));
    EXPECT_FALSE(doc->fileWriteProcess());
    // The save must give up before it creates the target, so no empty or partial file stays
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("a.tzo")));
    prompt_.typeKeyNext("typed-key");
    EXPECT_TRUE(doc->fileWriteProcess());
    EXPECT_EQ(prompt_.keyRequests().size(), 2u);
}

// The inner block ends the document's life before the settings are read, so anything its
// destructor writes is part of what is checked.
TEST_F(UnstoredKey, TheKeyTypedThisRunIsNotWrittenAtTheEnd) {
    {
        auto doc = nextRun();
        prompt_.typeKeyNext("typed-key");
        doc->setDocPath(dir_.file("a.tzo"));
        ASSERT_TRUE(doc->fileWriteProcess());
    }
    CInitFile file(dir_.file("tzoEditor.ini"));
    file.setDefaults();
    file.loadFile();
    EXPECT_TRUE(isFactoryKey(file.record().fileKey));
}

}  // namespace
}  // namespace tzo
