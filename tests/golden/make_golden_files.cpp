// Writes the golden files into a folder, with their manifest. Run once when
// the set was made; the files are committed and must never be made again:
// the tests compare today's code against them.
//   make_golden_files FOLDER
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "document/tzo_editor_doc.h"
#include "formats/init_file.h"
#include "formats/tzo_container.h"
#include "golden_support.h"
#include "support/fake_text_view.h"
#include "support/scripted_prompt.h"

namespace {

using tzo::golden::GoldenEntry;
using tzo::golden::patternBytes;
using tzo::golden::sha256Hex;

tzo::KeyBytes keyOf(const std::string& text) {
    std::uint8_t field[32] = {};
    std::memcpy(field, text.data(), text.size());
    return tzo::makeKeyBytes(field);
}

tzo::CipherMethod methodOf(const std::string& name) {
    return name == "aes"   ? tzo::CipherMethod::aes
           : name == "tzo" ? tzo::CipherMethod::tzo
                           : tzo::CipherMethod::camellia;
}

// The content and the info block's encoding byte, which an editor save
// keeps as the last loaded file had it (none for a new text).
std::vector<std::uint8_t> decrypted(const std::string& path, const std::string& key,
                                    int& encodingByte) {
    tzo::CCipherSuite suite;
    tzo::TzoReader reader;
    std::vector<std::uint8_t> out;
    reader.open(path, keyOf(key), suite);
    reader.readAll(out);
    encodingByte = reader.info().encodingCode();
    return out;
}

void addLine(std::ofstream& manifest, const GoldenEntry& e) {
    manifest << e.name << ' ' << e.maker << ' ' << e.method << ' ' << e.key << ' ' << e.length
             << ' ' << e.sha256 << ' ' << e.suffix << ' ' << e.encoding << '\n';
}

bool makeTextFiles(const std::string& folder, std::ofstream& manifest) {
    const std::size_t lengths[] = {0, 15, 16, 17, 1048577};
    int encoding = 0;
    for (const char* method : {"camellia", "aes", "tzo"}) {
        for (std::size_t length : lengths) {
            GoldenEntry e{std::string(method) + "_" + std::to_string(length) + ".tzo",
                          "text",
                          method,
                          std::string("golden-") + method,
                          static_cast<std::int64_t>(length),
                          "",
                          "txt",
                          encoding++ % 4};
            std::vector<std::uint8_t> plain =
                patternBytes(length, static_cast<std::uint32_t>(0x9e3779b9u + length));
            e.sha256 = sha256Hex(plain);
            tzo::TzoInfoBlock info;
            info.setSourceSuffix({'t', 'x', 't'});
            info.setEncodingCode(static_cast<std::uint8_t>(e.encoding));
            tzo::CCipherSuite suite;
            if (!tzo::encryptBytesToFile(plain.data(), e.length, folder + "/" + e.name, info,
                                         methodOf(method), keyOf(e.key), suite)
                     .succeeded()) {
                return false;
            }
            addLine(manifest, e);
        }
    }
    return true;
}

bool makeBatchFiles(const std::string& folder, std::ofstream& manifest) {
    struct Source {
        const char* name;  // as the batch saw it
        const char* method;
        std::size_t length;
    };
    const Source sources[] = {
        {"photo.jpg", "tzo", 1000}, {"backup.tar.gz", "aes", 4097}, {"README", "camellia", 33}};
    for (const Source& s : sources) {
        const std::string source = folder + "/" + s.name;
        std::vector<std::uint8_t> plain = patternBytes(s.length, 0x5eed0000u + s.length);
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(plain.data()),
                   static_cast<std::streamsize>(plain.size()));
        tzo::TzoEncryptParams params;
        params.method = methodOf(s.method);
        params.key = keyOf(std::string("golden-") + s.method);
        params.encodingCode = 3;
        tzo::CCipherSuite suite;
        tzo::TzoResult result = tzo::encryptFile(source, params, suite);
        std::remove(source.c_str());
        if (!result.succeeded()) {
            return false;
        }
        const std::string name = tzo::fileName(result.destination);
        const std::string suffix = std::string(s.name).substr(std::strlen(s.name) - 3);
        addLine(manifest, {name, "batch", s.method, std::string("golden-") + s.method,
                           static_cast<std::int64_t>(s.length), sha256Hex(plain), suffix, 3});
    }
    return true;
}

// Texts saved by the document as the editor saves them: mark, text with
// mixed line breaks, terminator.
bool makeEditorFiles(const std::string& folder, std::ofstream& manifest) {
    struct Text {
        const char* name;
        const char* method;
        tzo::TextEncoding encoding;
    };
    const Text texts[] = {{"editor_utf8.tzo", "aes", tzo::TextEncoding::UTF8},
                          {"editor_ansi.tzo", "tzo", tzo::TextEncoding::ANSI},
                          {"editor_utf16be.tzo", "camellia", tzo::TextEncoding::UTF16BE}};
    for (const Text& t : texts) {
        tzo::test::ScriptedPrompt prompt;
        tzo::test::FakeTextView view;
        tzo::CtzoEditorDoc::Options options;  // no settings file
        tzo::CtzoEditorDoc doc(prompt, options);
        const std::string key = std::string("golden-") + t.method;
        doc.updateSettings([&](tzo::WorkingSettings& s) {
            s.fileKey.fill(0);
            std::memcpy(s.fileKey.data(), key.data(), key.size());
            s.method = methodOf(t.method);
            s.encoding = static_cast<std::int32_t>(t.encoding);
        });
        doc.setTextView(&view);
        view.setText(u"一行目の文章\r\n二行目 ｶﾀｶﾅ ABC\n三行目\r最後の行");
        doc.setDocPath(folder + "/" + t.name);
        if (!doc.fileWriteProcess()) {
            return false;
        }
        int encodingByte = 0;
        std::vector<std::uint8_t> plain = decrypted(folder + "/" + t.name, key, encodingByte);
        addLine(manifest, {t.name, "editor", t.method, key, static_cast<std::int64_t>(plain.size()),
                           sha256Hex(plain), "txt", encodingByte});
    }
    return true;
}

// A settings file with the defaults and one with every field a user sets.
bool makeSettingsFiles(const std::string& folder) {
    {
        tzo::CInitFile file(folder + "/settings_defaults.ini");
        file.setDefaults();
        if (!file.saveFile().succeeded()) {
            return false;
        }
    }
    tzo::CInitFile file(folder + "/settings_custom.ini");
    file.setDefaults();
    tzo::SettingsRecord& r = file.record();
    r.mode.set(1);
    r.method.set(2);
    r.encoding.set(2);
    r.wordWrap.set(1);
    for (tzo::KeyField* field : {&r.fileKey, &r.fileKeyConfirm}) {
        field->fill(0);
        std::memcpy(field->data(), "golden-settings", 15);
    }
    r.mruPath[0].setText(u"/home/user/メモ.tzo");
    r.mruPath[1].setText(u"/home/user/notes.txt");
    return file.saveFile().succeeded();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_golden_files FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    std::ofstream manifest(folder + "/manifest.txt");
    manifest << "# name maker method key length sha256 suffix encoding\n";
    const bool ok = makeTextFiles(folder, manifest) && makeBatchFiles(folder, manifest) &&
                    makeEditorFiles(folder, manifest) && makeSettingsFiles(folder);
    // The settings files hold only for builds with the same three constants.
    std::ofstream(folder + "/settings_constants.sha256")
        << tzo::golden::buildConstantsDigest() << '\n';
    return ok ? 0 : 1;
}
