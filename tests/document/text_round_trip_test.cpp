#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "text_fixture.h"

namespace tzo {
namespace {

using namespace test;

class TextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TextRoundTrip, LoadAndSaveGiveThePrescribedBytes) {
    const RoundTripCase c = GetParam();
    TextFixture f;
    f.setEncoding(c.encoding);
    const std::u16string lineBreak = c.crlf ? u"\r\n" : u"\n";
    const Bytes body = encodedBody(c.encoding, joined(lineBreak));
    const Bytes plain =
        concat({c.mark ? markOf(c.encoding) : Bytes{}, body, terminatorOf(c.encoding)});
    const std::string name = c.encrypted ? "in.tzo" : "in.txt";
    const Bytes original = c.encrypted ? f.encryptedFile(plain) : plain;
    writeBytes(f.dir.file(name), original);

    ASSERT_TRUE(f.load(name));
    // The view holds the line breaks exactly as the file has them.
    std::u16string expectedView = joined(lineBreak);
    if (c.mark) {
        expectedView = u"\uFEFF" + expectedView;
    }
    EXPECT_TRUE(f.view.text() == expectedView);

    const std::string out = c.encrypted ? "out.tzo" : "out.txt";
    ASSERT_TRUE(f.save(out));
    if (c.encrypted) {
        // An encrypted text always carries its encoding's mark.
        EXPECT_EQ(f.plaintextOf(out), concat({markOf(c.encoding), body, terminatorOf(c.encoding)}));
        if (c.mark || markOf(c.encoding).empty()) {
            EXPECT_EQ(readBytes(f.dir.file(out)), original);
        }
    } else {
        EXPECT_EQ(readBytes(f.dir.file(out)), original);
    }
}

std::vector<RoundTripCase> allCases() {
    std::vector<RoundTripCase> cases;
    for (TextEncoding e :
         {TextEncoding::ANSI, TextEncoding::UTF16LE, TextEncoding::UTF16BE, TextEncoding::UTF8}) {
        for (bool encrypted : {false, true}) {
            for (bool mark : {false, true}) {
                if (mark && e == TextEncoding::ANSI) {
                    continue;  // ANSI has no mark
                }
                for (bool crlf : {true, false}) {
                    cases.push_back({e, encrypted, mark, crlf});
                }
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, TextRoundTrip, ::testing::ValuesIn(allCases()),
                         [](const auto& p) { return caseName(p.param); });

}  // namespace
}  // namespace tzo
