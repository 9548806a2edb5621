#include <gtest/gtest.h>

#include <string>

#include "document/line_breaks.h"
#include "text_fixture.h"

namespace tzo {
namespace {

struct StyleCase {
    const char* name;
    std::u16string text;
    LineBreakStyle style;
};

void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstLineBreak : public ::testing::TestWithParam<StyleCase> {};

TEST_P(FirstLineBreak, GivesTheStyleOfNewLines) {
    EXPECT_EQ(detectLineBreakStyle(GetParam().text), GetParam().style);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FirstLineBreak,
    ::testing::Values(StyleCase{"Crlf", u"a\r\nb\nc", LineBreakStyle::crlf},
                      StyleCase{"Lf", u"a\nb\r\nc", LineBreakStyle::lf},
                      StyleCase{"LoneCr", u"a\rb\r\n", LineBreakStyle::cr},
                      StyleCase{"CrAtTheVeryEnd", u"abc\r", LineBreakStyle::cr},
                      StyleCase{"NoLineBreakIsCrlf", u"abc", LineBreakStyle::crlf},
                      StyleCase{"EmptyIsCrlf", u"", LineBreakStyle::crlf}),
    [](const auto& p) { return std::string(p.param.name); });

// A file whose lines end differently comes back byte for byte: the core
// leaves every line break to the view.
TEST(MixedLineBreaks, LoadAndSaveKeepEveryLineBreak) {
    test::TextFixture f;
    f.setEncoding(TextEncoding::UTF8);
    const std::u16string text = u"x\r\r\ny\na\r\nb\rc";
    const test::Bytes file = test::concat({test::encodedBody(TextEncoding::UTF8, text), {0}});
    test::writeBytes(f.dir.file("mixed.txt"), file);

    ASSERT_TRUE(f.load("mixed.txt"));
    EXPECT_TRUE(f.view.text() == text);
    EXPECT_EQ(f.doc->lineBreakStyle(), LineBreakStyle::cr);
    ASSERT_TRUE(f.save("again.txt"));
    EXPECT_EQ(test::readBytes(f.dir.file("again.txt")), file);
}

}  // namespace
}  // namespace tzo
