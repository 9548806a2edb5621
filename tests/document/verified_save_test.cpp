#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_faults.h"
#include "text_fixture.h"

namespace tzo {
namespace {

using namespace test;

struct SpoiledByte {
    const char* name;
    std::int64_t offset;       // in the new .tzo file
    std::size_t units = 5000;  // of the new text
};

void PrintTo(const SpoiledByte& c, std::ostream* os) {
    *os << c.name;
}

class VerifiedSave : public ::testing::TestWithParam<SpoiledByte> {};

// A byte that changes on its way into the new file: the save reads the file
// back before it replaces the old one, sees the difference and keeps the old
// file, saying so.
TEST_P(VerifiedSave, ByteFlippedOnTheWayKeepsTheOldFile) {
    TextFixture f;
    f.view.setText(u"古い本文");
    ASSERT_TRUE(f.save("memo.tzo"));
    const Bytes old = readBytes(f.dir.file("memo.tzo"));
    f.view.setText(std::u16string(GetParam().units, u'新'));
    f.prompt.clear();

    FaultHookGuard guard;
    flipByteInWrite("memo.tzo", GetParam().offset);
    EXPECT_FALSE(f.save("memo.tzo"));

    EXPECT_EQ(readBytes(f.dir.file("memo.tzo")), old);
    EXPECT_EQ(f.dir.entries(), (std::vector<std::string>{"memo.tzo", "tzoEditor.ini"}));
    ASSERT_EQ(f.prompt.texts().size(), 1u);
    EXPECT_EQ(f.prompt.texts()[0].rfind(tzoStatusText(TzoStatus::readBackDiffers), 0), 0u)
        << f.prompt.texts()[0];
    EXPECT_NE(f.prompt.texts()[0].find(f.dir.file("memo.tzo")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, VerifiedSave,
    ::testing::Values(SpoiledByte{"MethodByte", 0}, SpoiledByte{"InfoBlock", 20},
                      SpoiledByte{"FirstContentBlock", 32},
                      SpoiledByte{"LaterChunkOfContent", 32 + 9000},
                      // Four megabytes in the text's code page, read back on
                      // all cores, each a part.
                      SpoiledByte{"LastPartOfALongText", 32 + 3 * 1024 * 1024 + 9000, 2000000}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(VerifiedSave, UnspoiledSaveOfANewFileSucceeds) {
    TextFixture f;
    f.view.setText(std::u16string(5000, u'新'));
    FaultHookGuard guard;
    flipByteInWrite("other.tzo", 40);
    ASSERT_TRUE(f.save("memo.tzo"));
    EXPECT_TRUE(f.prompt.texts().empty());
}

}  // namespace
}  // namespace tzo
