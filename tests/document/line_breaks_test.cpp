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

struct BreakCase {
    const char* name;
    std::u16string text;  // the break at 1, between 'a' and 'b'
    LineBreak kind;
    int length;
};

class LineBreakTable : public ::testing::TestWithParam<BreakCase> {};

// Each kind the view keeps is found where it stands and gives back its own
// characters, so a line comes back with the break it had.
TEST_P(LineBreakTable, FindsTheBreakAndGivesBackItsCharacters) {
    const BreakCase& c = GetParam();
    LineBreak kind = LineBreak::shownOnly;
    EXPECT_EQ(lineBreakAt(c.text, 0, kind), 0);
    ASSERT_EQ(lineBreakAt(c.text, 1, kind), c.length);
    EXPECT_EQ(kind, c.kind);
    EXPECT_TRUE(lineBreakText(kind) == std::u16string_view(c.text).substr(1, c.length));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LineBreakTable,
    ::testing::Values(BreakCase{"Crlf", u"a\r\nb", LineBreak::crlf, 2},
                      BreakCase{"Lf", u"a\nb", LineBreak::lf, 1},
                      BreakCase{"LoneCr", u"a\rb", LineBreak::cr, 1},
                      BreakCase{"CrAtTheEnd", u"a\r", LineBreak::cr, 1},
                      BreakCase{"ParagraphSeparator", u"a\u2029b", LineBreak::paragraphSeparator,
                                1},
                      BreakCase{"FrameStart", u"a\uFDD0b", LineBreak::frameStart, 1},
                      BreakCase{"FrameEnd", u"a\uFDD1b", LineBreak::frameEnd, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LineBreakKinds, StylesAreKindsAndACutForTheEyeHasNoCharacters) {
    EXPECT_EQ(lineBreakOf(LineBreakStyle::crlf), LineBreak::crlf);
    EXPECT_EQ(lineBreakOf(LineBreakStyle::lf), LineBreak::lf);
    EXPECT_EQ(lineBreakOf(LineBreakStyle::cr), LineBreak::cr);
    EXPECT_TRUE(lineBreakText(LineBreak::shownOnly).empty());
    LineBreak kind = LineBreak::crlf;
    EXPECT_EQ(lineBreakAt(u"a\u2028\u00A0\u000B", 1, kind), 0);
}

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
