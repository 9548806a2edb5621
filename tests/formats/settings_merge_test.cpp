#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "formats/init_file.h"
#include "support/temp_dir.h"

// Two editors share one settings file: each loads it at its start and saves
// at its end. What one of them changed must survive the other's save.
namespace tzo {
namespace {

KeyField keyOf(const std::string& text) {
    KeyField key{};
    std::copy(text.begin(), text.end(), key.begin());
    return key;
}

void setFileKey(SettingsRecord& r, const std::string& text) {
    r.fileKey = r.fileKeyConfirm = keyOf(text);
}

struct MergeCase {
    const char* name;
    void (*first)(SettingsRecord&);   // the run that saves first
    void (*second)(SettingsRecord&);  // the run that saves last
    void (*expected)(SettingsRecord&);
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsMerge : public testing::TestWithParam<MergeCase> {
  protected:
    test::TempDir dir;
    const std::string path = dir.file("tzoEditor.ini");

    void SetUp() override {
        CInitFile start(path);
        start.setDefaults();
        setFileKey(start.record(), "old-key");
        start.record().mruPath[0].setText(u"/home/u/start.txt");
        ASSERT_TRUE(start.saveFile().succeeded());
    }
};

TEST_P(SettingsMerge, EachRunWritesOnlyWhatItChanged) {
    const MergeCase& c = GetParam();
    CInitFile first(path);
    CInitFile second(path);
    ASSERT_EQ(first.loadFile().outcome, InitLoadOutcome::loaded);
    ASSERT_EQ(second.loadFile().outcome, InitLoadOutcome::loaded);
    SettingsRecord expected = first.record();
    c.first(first.record());
    c.second(second.record());
    c.expected(expected);

    ASSERT_TRUE(first.saveChanges().succeeded());
    ASSERT_TRUE(second.saveChanges().succeeded());

    CInitFile reader(path);
    reader.setDefaults();
    ASSERT_EQ(reader.loadFile().outcome, InitLoadOutcome::loaded);
    const auto got = recordBytes(reader.record());
    const auto want = recordBytes(expected);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
    EXPECT_EQ(reader.record().method.get(), expected.method.get());
    EXPECT_EQ(reader.record().fileKey, expected.fileKey);
    EXPECT_EQ(reader.record().mruPath[0].text(), expected.mruPath[0].text());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), recordBytes(second.record()).begin()))
        << "the last run's record is what the file holds";
}

INSTANTIATE_TEST_SUITE_P(Runs, SettingsMerge,
                         testing::Values(
                             // The reported loss: the key set in one editor, the method in the
                             // other, and the editor with the old key closed last.
                             MergeCase{"keyInOneMethodInTheOther",
                                       [](SettingsRecord& r) { setFileKey(r, "new-key"); },
                                       [](SettingsRecord& r) { r.method.set(1); },
                                       [](SettingsRecord& r) {
                                           setFileKey(r, "new-key");
                                           r.method.set(1);
                                       }},
                             MergeCase{"sameFieldGoesToTheLaterWriter",
                                       [](SettingsRecord& r) {
                                           setFileKey(r, "first-key");
                                           r.encoding.set(3);
                                       },
                                       [](SettingsRecord& r) { setFileKey(r, "second-key"); },
                                       [](SettingsRecord& r) {
                                           setFileKey(r, "second-key");
                                           r.encoding.set(3);
                                       }},
                             // Only the text of a list entry counts: a list written back with
                             // other bytes behind the terminators is no change.
                             MergeCase{"recentListOfTheRunThatChangedIt",
                                       [](SettingsRecord& r) {
                                           r.mruPath[1] = r.mruPath[0];
                                           r.mruPath[0].setText(u"/home/u/opened.txt");
                                       },
                                       [](SettingsRecord& r) {
                                           r.mruPath[0].bytes[200] = 0x41;
                                           r.wordWrap.set(1);
                                       },
                                       [](SettingsRecord& r) {
                                           r.mruPath[1] = r.mruPath[0];
                                           r.mruPath[0].setText(u"/home/u/opened.txt");
                                           r.wordWrap.set(1);
                                       }},
                             MergeCase{"nothingChangedKeepsTheOther",
                                       [](SettingsRecord& r) {
                                           r.font.faceName.setText(u"IPAGothic");
                                           r.showFileKey.set(1);
                                       },
                                       [](SettingsRecord&) {},
                                       [](SettingsRecord& r) {
                                           r.font.faceName.setText(u"IPAGothic");
                                           r.showFileKey.set(1);
                                       }}),
                         [](const auto& p) { return std::string(p.param.name); });

// A run that created the settings file and then changed its method; the
// test then does something to the file behind the run's back.
class SettingsMergeOnto : public ::testing::Test {
  protected:
    void SetUp() override {
        run.setDefaults();
        ASSERT_EQ(run.loadFile().outcome, InitLoadOutcome::created);
        run.record().method.set(2);
    }
    test::TempDir dir;
    const std::string path = dir.file("tzoEditor.ini");
    CInitFile run{path};
};

// A file that another program replaced by one that cannot be read back is
// kept, as at a start that finds it so; the run's settings are reported
// lost instead.
TEST_F(SettingsMergeOnto, AFileDamagedMeanwhileIsKept) {
    std::vector<std::uint8_t> garbage(settings_layout::kRecordSize, 0x5A);
    test::writeBytes(path, garbage);

    const InitSaveResult saved = run.saveChanges();
    EXPECT_EQ(saved.outcome, InitSaveOutcome::changedUnreadable);
    EXPECT_EQ(saved.message(), init_file_text::kChangedUnreadable);
    EXPECT_EQ(test::readBytes(path), garbage);
}

// Removed meanwhile: the run's whole record is written.
TEST_F(SettingsMergeOnto, AFileRemovedMeanwhileGetsTheRunsRecord) {
    std::filesystem::remove(path);

    ASSERT_TRUE(run.saveChanges().succeeded());
    CInitFile reader(path);
    reader.setDefaults();
    ASSERT_EQ(reader.loadFile().outcome, InitLoadOutcome::loaded);
    EXPECT_EQ(reader.record().method.get(), 2);
}

}  // namespace
}  // namespace tzo
