/*
 * Holds the file formats still by comparing them with files kept in the test data. Each encrypted
 * file named in the manifest is decrypted, checked against its recorded length, digest, suffix and
 * encoding, then encrypted again and compared byte for byte. A separate test makes sure the
 * manifest covers the needed methods, lengths, encodings and makers. Stored settings files are
 * loaded and saved in the same way, but only in builds with the same settings constants.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/init_file.h"
#include "formats/tzo_container.h"
#include "golden/golden_support.h"
#include "support/temp_dir.h"

namespace tzo {
namespace {

using golden::GoldenEntry;
using test::readBytes;
using test::TempDir;

const std::string kFolder = std::string(TZO_TEST_DATA_DIR) + "/golden";

// Blank lines and lines starting with # are skipped. If the manifest cannot be opened the list is
// empty and no file test exists; the coverage test is then the one that fails.
std::vector<GoldenEntry> readManifest() {
    std::vector<GoldenEntry> entries;
    std::ifstream in(kFolder + "/manifest.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        GoldenEntry e;
        // Fields are split at white space and read in the order of the columns, so no value may
        // contain a space.
        fields >> e.name >> e.maker >> e.method >> e.key >> e.length >> e.sha256 >> e.suffix >>
            e.encoding;
        entries.push_back(e);
    }
    return entries;
}

KeyBytes keyOf(const std::string& text) {
    // Zero-filled, so a shorter key is padded with zeros. The copy below does not check the
    // length, so a key may have at most 32 bytes.
    std::uint8_t field[32] = {};
    std::memcpy(field, text.data(), text.size());
    return makeKeyBytes(field);
}

// Any name other than aes and tzo counts as camellia. A misspelt method is caught later, when the
// file's method byte is compared.
CipherMethod methodOf(const std::string& name) {
    return name == "aes"   ? CipherMethod::aes
           : name == "tzo" ? CipherMethod::tzo
                           : CipherMethod::camellia;
}

class GoldenTzoFile : public ::testing::TestWithParam<GoldenEntry> {};

TEST_P(GoldenTzoFile, DecryptsToTheRecordedTextAndEncryptsBackByteIdentically) {
    const GoldenEntry& e = GetParam();
    const std::string path = kFolder + "/" + e.name;
    const std::vector<std::uint8_t> file = readBytes(path);
    CCipherSuite suite;
    TzoReader reader;
    ASSERT_EQ(reader.open(path, keyOf(e.key), suite).status, TzoStatus::ok);
    std::vector<std::uint8_t> plain;
    ASSERT_EQ(reader.readAll(plain).status, TzoStatus::ok);
    EXPECT_EQ(static_cast<int>(reader.header().bytes[0]), static_cast<int>(methodOf(e.method)));
    EXPECT_EQ(static_cast<std::int64_t>(plain.size()), e.length);
    EXPECT_EQ(golden::sha256Hex(plain), e.sha256);
    const auto suffix = reader.info().sourceSuffix();
    EXPECT_EQ(std::string(suffix.begin(), suffix.end()), e.suffix);
    EXPECT_EQ(reader.info().encodingCode(), e.encoding);

    TempDir dir;
    std::string again;
    // The file has to be made again by the route that made it. For batch that starts from a source
    // file, whose suffix must match because it is recorded inside the encrypted file.
    if (e.maker == "batch") {
        const std::string source = dir.file("source" + e.suffix);
        test::writeBytes(source, plain);
        TzoEncryptParams params;
        params.method = methodOf(e.method);
        params.key = keyOf(e.key);
        params.encodingCode = static_cast<std::uint8_t>(e.encoding);
        TzoResult made = encryptFile(source, params, suite);
        ASSERT_EQ(made.status, TzoStatus::ok);
        again = made.destination;
    } else {
        again = dir.file("again.tzo");
        // Passes on the info block read from the stored file, so suffix and encoding are the same
        // as before.
        ASSERT_EQ(encryptBytesToFile(plain.data(), e.length, again, reader.info(),
                                     methodOf(e.method), keyOf(e.key), suite)
                      .status,
                  TzoStatus::ok);
    }
    // Compared inside EXPECT_TRUE so that a failure does not print both files, which can exceed a
    // megabyte. The test relies on encryption being repeatable: anything random or time-dependent
    // in the output would break it.
    EXPECT_TRUE(readBytes(again) == file) << "the format of " << e.name << " changed";
}

INSTANTIATE_TEST_SUITE_P(Manifest, GoldenTzoFile, ::testing::ValuesIn(readManifest()),
                         [](const auto& tested) {
                             std::string name = tested.param.name;
                             for (char& c : name) {
                                 // GoogleTest allows no dots or dashes in test names. The cast
                                 // matters because isalnum is undefined for negative char values.
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Guards the manifest itself: without this, a removed entry would just mean fewer tests and no
// failure.
TEST(GoldenSet, CoversEveryMethodLengthEncodingAndMaker) {
    const std::vector<GoldenEntry> entries = readManifest();
    std::set<std::string> seen;
    for (const GoldenEntry& e : entries) {
        seen.insert("method " + e.method);
        seen.insert("maker " + e.maker);
        seen.insert("encoding " + std::to_string(e.encoding));
        if (e.maker == "text") {
            seen.insert(e.method + " length " + std::to_string(e.length));
            // The plain text of these entries can be generated again from the length alone, which
            // also sets the seed: length 16 gives 0x9e3779c9.
            EXPECT_EQ(golden::sha256Hex(
                          golden::patternBytes(static_cast<std::size_t>(e.length),
                                               static_cast<std::uint32_t>(0x9e3779b9u + e.length))),
                      e.sha256)
                << "the generator of " << e.name << " changed";
        }
    }
    for (const char* method : {"camellia", "aes", "tzo"}) {
        // 15, 16 and 17 lie around the 16-byte block of AES and Camellia, and 1048577 is one byte
        // more than a mebibyte. With three methods this asks for 15 entries.
        for (int length : {0, 15, 16, 17, 1048577}) {
            EXPECT_TRUE(seen.count(std::string(method) + " length " + std::to_string(length)))
                << method << ' ' << length;
        }
    }
    for (const char* kind : {"maker text", "maker batch", "maker editor", "encoding 0",
                             "encoding 1", "encoding 2", "encoding 3"}) {
        EXPECT_TRUE(seen.count(kind)) << kind;
    }
}

class GoldenSettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ifstream in(kFolder + "/settings_constants.sha256");
        std::string digest;
        in >> digest;
        // The stored settings files fit only builds with the same constants. Skipping in SetUp
        // keeps the test body from running.
        if (digest != golden::buildConstantsDigest()) {
            GTEST_SKIP() << "this build has settings constants of its own";
        }
    }

    // Loads a copy (a load may write) and saves it again under the same record.
    std::vector<std::uint8_t> loadAndSaveAgain(const std::string& name, SettingsRecord& record) {
        const std::string copy = dir_.file("tzoEditor.ini");
        test::writeBytes(copy, readBytes(kFolder + "/" + name));
        CInitFile file(copy);
        file.setDefaults();
        EXPECT_EQ(file.loadFile().outcome, InitLoadOutcome::loaded);
        // Taken before saving, so the caller sees what the load produced.
        record = file.record();
        EXPECT_TRUE(file.saveFile().succeeded());
        return readBytes(copy);
    }

    TempDir dir_;
};

TEST_F(GoldenSettingsFile, DefaultsLoadAsTheDefaultsAndSaveByteIdentically) {
    SettingsRecord record;
    std::vector<std::uint8_t> saved = loadAndSaveAgain("settings_defaults.ini", record);
    SettingsRecord defaults;
    setDefaults(defaults);
    // Compares the raw bytes, so reserved space must agree as well as the named fields.
    EXPECT_EQ(std::memcmp(&record, &defaults, sizeof(record)), 0);
    EXPECT_TRUE(saved == readBytes(kFolder + "/settings_defaults.ini"));
}

TEST_F(GoldenSettingsFile, CustomFieldsLoadAndSaveByteIdentically) {
    SettingsRecord record;
    std::vector<std::uint8_t> saved = loadAndSaveAgain("settings_custom.ini", record);
    EXPECT_EQ(record.mode.get(), 1);
    EXPECT_EQ(record.method.get(), 2);
    EXPECT_EQ(record.encoding.get(), 2);
    EXPECT_EQ(record.wordWrap.get(), 1);
    // Read as a C string, so this also needs a zero byte right after the key's 15 characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.fileKey.data())), "golden-settings");
    EXPECT_EQ(record.mruPath[0].text(), u"/home/user/メモ.tzo");
    EXPECT_EQ(record.mruPath[1].text(), u"/home/user/notes.txt");
    EXPECT_TRUE(saved == readBytes(kFolder + "/settings_custom.ini"));
}

}  // namespace
}  // namespace tzo
