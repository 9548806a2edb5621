// Runs one operation of the core the way the programs run it, for the
// reliability tests that watch it from outside (fault injection, crashes,
// memory of the process):
//
//   reliability_driver save SETTINGS KEY_FILE TEXT_FILE DOC_PATH
//       the editor's text save: a document reads SETTINGS, takes the key from
//       KEY_FILE and the UTF-8 text of TEXT_FILE, and saves it under DOC_PATH
//       ("…txt" plain, "…tzo" encrypted). Messages go to stderr; exit 0 when
//       the save reported success, 1 otherwise.
//   reliability_driver tzocrypt ARGS…
//       tzocrypt itself, in this process.
//   reliability_driver settings-writer SETTINGS COUNT SEED
//       saves the settings file COUNT times at random moments, each time
//       with a record of its own (a second editor closing again and again).
//   reliability_driver wrong-keys TZO_FILE KEY_FILE COUNT SEED
//       random wrong keys against TZO_FILE (see wrongKeys()).
//   reliability_driver core-guard
//       prints 1 when this build disables core dumps of the programs, else 0.
//   reliability_driver schedules KEY_FILE
//       prints the expanded forms of the key (see schedules()).
//   reliability_driver settings-merger SETTINGS COUNT FIELD
//       starts and ends an editor COUNT times, each run changing only its
//       reserved field FIELD (0 … 3); fails when a run finds its previous
//       change undone by another editor's save.
//   reliability_driver settings-watch SETTINGS STOP_FILE
//       reads SETTINGS until STOP_FILE exists; fails when a read finds
//       anything but one whole save.
//
// With TZO_DRIVER_HOLD=1 the driver prints "ready" on stdout once the
// operation has returned and its objects are gone, then waits for a line on
// stdin before it exits, so that a test can look at the live process.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cipher/aes.h"
#include "cipher/camellia.h"
#include "cipher/key_bytes.h"
#include "cli/key_file.h"
#include "cli/tzocrypt_app.h"
#include "document/tzo_editor_doc.h"
#include "formats/init_file.h"
#include "formats/tzo_container.h"
#include "platform/code_page.h"
#include "platform/process_guard.h"
#include "platform/secure_zero.h"

namespace {

class StderrPrompt final : public tzo::UserPrompt {
  public:
    tzo::MessageAnswer showMessage(const std::string& text, tzo::MessageStyle,
                                   const std::string&) override {
        std::cerr << text << '\n';
        return tzo::MessageAnswer::ok;
    }
};

class MemoryView final : public tzo::TextView {
  public:
    std::u16string text() const override { return text_; }
    bool setText(std::u16string text) override {
        text_ = std::move(text);
        return true;
    }
    bool isModified() const override { return modified_; }
    void setModified(bool modified) override { modified_ = modified; }

  private:
    std::u16string text_;
    bool modified_ = true;
};

int save(const std::vector<std::string>& args) {
    if (args.size() != 4) {
        std::cerr << "save SETTINGS KEY_FILE TEXT_FILE DOC_PATH\n";
        return 2;
    }
    tzo::KeyField key{};
    std::string error;
    if (!tzo::cli::readKeyFile(args[1], key, error)) {
        std::cerr << error << '\n';
        return 2;
    }
    std::ifstream textFile(args[2], std::ios::binary);
    std::string utf8((std::istreambuf_iterator<char>(textFile)), std::istreambuf_iterator<char>());

    StderrPrompt prompt;
    MemoryView view;
    view.setText(tzo::utf8ToWide(utf8));
    bool saved = false;
    {
        // TZO_DRIVER_SAVE_SETTINGS=1: the document writes its settings (with
        // this key) when it goes away, as after a plain launch of the editor.
        const char* keep = std::getenv("TZO_DRIVER_SAVE_SETTINGS");
        const bool saveSettings = keep != nullptr && std::string(keep) == "1";
        tzo::CtzoEditorDoc doc(prompt, {args[0], saveSettings});
        doc.updateSettings([&key](tzo::WorkingSettings& s) {
            s.fileKey = key;
            s.fileKeyConfirm = key;
        });
        tzo::secureZero(key.data(), key.size());
        doc.setTextView(&view);
        doc.setDocPath(args[3]);
        saved = doc.fileWriteProcess();
    }
    std::cerr << (saved ? "saved" : "not saved") << '\n';
    return saved ? 0 : 1;
}

int tzocrypt(const std::vector<std::string>& args) {
    return tzo::cli::runTzocrypt(args, std::cout, std::cerr);
}

// The text that save number `index` of writer `seed` puts into every recent
// file entry, long enough to span most of the record.
std::u16string saveTag(unsigned seed, int index) {
    std::string tag = "/w" + std::to_string(seed) + "-" + std::to_string(index) + "/";
    std::string text;
    while (text.size() + tag.size() < 2000) {
        text += tag;
    }
    return std::u16string(text.begin(), text.end());
}

int settingsWriter(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        std::cerr << "settings-writer SETTINGS COUNT SEED\n";
        return 2;
    }
    const int count = std::stoi(args[1]);
    const auto seed = static_cast<unsigned>(std::stoul(args[2]));
    std::mt19937 random(seed);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        tzo::CInitFile file(args[0]);
        file.setDefaults();
        file.record().wordWrap.set(
            static_cast<std::int32_t>(seed * 1000 + static_cast<unsigned>(i)));
        for (tzo::RecentPathField& entry : file.record().mruPath) {
            entry.setText(saveTag(seed, i));
        }
        tzo::InitSaveResult result = file.saveFile();
        if (result.outcome != tzo::InitSaveOutcome::saved) {
            std::cerr << "save " << i << " failed: " << result.message() << '\n';
            ++failures;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    }
    return failures == 0 ? 0 : 1;
}

// An editor started and ended COUNT times, each time changing only
// reserved field FIELD to the number of its run; others do the same with
// their own fields at once. Each run must find its last number still there:
// another editor's save in between may not undo it.
int settingsMerger(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        std::cerr << "settings-merger SETTINGS COUNT FIELD\n";
        return 2;
    }
    const int count = std::stoi(args[1]);
    const auto field = static_cast<std::size_t>(std::stoul(args[2]));
    std::mt19937 random(static_cast<unsigned>(field));
    int lost = 0;
    for (int i = 1; i <= count; ++i) {
        StderrPrompt prompt;
        tzo::CtzoEditorDoc doc(prompt, {args[0], true});
        const std::int32_t found = doc.settings().reserved.at(field);
        if (found != i - 1) {
            std::cerr << "field " << field << ": run " << i << " found " << found << '\n';
            ++lost;
        }
        doc.updateSettings([&](tzo::WorkingSettings& s) { s.reserved.at(field) = i; });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    }
    return lost == 0 ? 0 : 1;
}

// Reads the settings file again and again until STOP_FILE exists: every
// read must give a whole file of one save (defaults, or one writer's save
// with the same number in every field it set).
int settingsWatch(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::cerr << "settings-watch SETTINGS STOP_FILE\n";
        return 2;
    }
    long reads = 0;
    long bad = 0;
    std::error_code ignored;
    while (!std::filesystem::exists(args[1], ignored)) {
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(args[0], sizeError);
        tzo::CInitFile file(args[0]);
        file.setDefaults();
        tzo::InitLoadResult loaded = file.loadFile();
        ++reads;
        bool good = !sizeError && size == tzo::settings_layout::kRecordSize &&
                    loaded.outcome == tzo::InitLoadOutcome::loaded;
        if (good) {
            const std::int32_t number = file.record().wordWrap.get();
            if (number != 0) {
                const auto seed = static_cast<unsigned>(number / 1000);
                const int index = number % 1000;
                for (const tzo::RecentPathField& entry : file.record().mruPath) {
                    good = good && entry.text() == saveTag(seed, index);
                }
            }
        }
        if (!good) {
            ++bad;
            std::cerr << "read " << reads << ": not one whole settings file (size "
                      << (sizeError ? -1 : static_cast<long long>(size)) << ")\n";
        }
    }
    std::cout << "reads " << reads << " bad " << bad << std::endl;
    return reads > 0 && bad == 0 ? 0 : 1;
}

// Prints, one per line in hex, 16-byte windows of every form in which the
// ciphers keep the key of KEY_FILE once expanded: the AES round keys (as
// bytes and as native words, both directions) and the Camellia subkey table.
// A memory reader looks for them in a live process.
int schedules(const std::vector<std::string>& args) {
    tzo::KeyField key{};
    std::string error;
    if (args.size() != 1 || !tzo::cli::readKeyFile(args[0], key, error)) {
        std::cerr << "schedules KEY_FILE " << error << '\n';
        return 2;
    }
    tzo::KeyBytes bytes = tzo::makeKeyBytes(key.data());
    tzo::CAes aes;
    aes.setKey(bytes.data());
    tzo::CCamellia camellia;
    tzo::CamelliaKeyTable table{};
    camellia.setKey(bytes.data(), table);
    std::vector<std::pair<const std::uint8_t*, std::size_t>> forms = {
        {aes.encryptionKeyBytes() + 32, 16 * 13},
        {aes.decryptionKeyBytes() + 16, 16 * 13},
        {reinterpret_cast<const std::uint8_t*>(table.data()) + 16, table.size() * 4 - 16},
    };
    std::vector<std::uint32_t> words(tzo::CAes::kRoundKeyWords);
    std::memcpy(words.data(), aes.encryptionKeyBytes(), words.size() * 4);
    for (std::uint32_t& w : words) {
        w = __builtin_bswap32(w);  // the T-table code keeps big-endian words natively
    }
    forms.emplace_back(reinterpret_cast<const std::uint8_t*>(words.data()) + 32, 16 * 13);
    for (auto [data, size] : forms) {
        for (std::size_t at = 0; at + 16 <= size; at += 16) {
            static const char* hex = "0123456789abcdef";
            std::string line;
            for (std::size_t i = 0; i < 16; ++i) {
                line += hex[data[at + i] >> 4];
                line += hex[data[at + i] & 15];
            }
            std::cout << line << '\n';
        }
    }
    tzo::CCamellia::clearKeyTable(table);
    return 0;
}

// Tries COUNT random keys (1 to 32 characters of printable ASCII and
// half-width katakana, as a key field holds them in CP932) against TZO_FILE
// through the batch's decryption, skipping the right key of KEY_FILE.
// Prints how many were tried and accepted; fails when any was accepted.
int wrongKeys(const std::vector<std::string>& args) {
    if (args.size() != 4) {
        std::cerr << "wrong-keys TZO_FILE KEY_FILE COUNT SEED\n";
        return 2;
    }
    tzo::KeyField right{};
    std::string error;
    if (!tzo::cli::readKeyFile(args[1], right, error)) {
        std::cerr << error << '\n';
        return 2;
    }
    const long count = std::stol(args[2]);
    const auto seed = static_cast<std::uint32_t>(std::stoul(args[3]));
    std::mt19937 random(seed);
    std::vector<std::uint8_t> alphabet;
    for (int c = 0x21; c <= 0x7E; ++c) {
        alphabet.push_back(static_cast<std::uint8_t>(c));
    }
    for (int c = 0xA1; c <= 0xDF; ++c) {
        alphabet.push_back(static_cast<std::uint8_t>(c));
    }
    tzo::CCipherSuite suite;
    long tried = 0;
    long accepted = 0;
    for (long i = 0; i < count; ++i) {
        tzo::KeyField key{};
        const std::size_t length = 1 + random() % key.size();
        for (std::size_t j = 0; j < length; ++j) {
            key[j] = alphabet[random() % alphabet.size()];
        }
        if (key == right) {
            continue;
        }
        ++tried;
        tzo::TzoResult result = tzo::decryptFile(args[0], tzo::makeKeyBytes(key.data()), suite);
        if (result.status != tzo::TzoStatus::wrongKey) {
            ++accepted;
            std::cerr << "key " << i << " of seed " << seed << " gave status "
                      << static_cast<int>(result.status) << '\n';
        }
    }
    std::cout << "tried " << tried << " accepted " << accepted << " seed " << seed << std::endl;
    return accepted == 0 ? 0 : 1;
}

void holdIfAsked() {
    const char* hold = std::getenv("TZO_DRIVER_HOLD");
    if (hold != nullptr && std::string(hold) == "1") {
        std::cout << "ready" << std::endl;
        std::string line;
        std::getline(std::cin, line);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << "reliability_driver save|tzocrypt|settings-writer …\n";
        return 2;
    }
    const std::string mode = args.front();
    args.erase(args.begin());
    int status = 2;
    if (mode == "save") {
        status = save(args);
    } else if (mode == "tzocrypt") {
        status = tzocrypt(args);
    } else if (mode == "settings-writer") {
        status = settingsWriter(args);
    } else if (mode == "wrong-keys") {
        return wrongKeys(args);
    } else if (mode == "core-guard") {
        std::cout << (tzo::coreDumpGuardEnabled() ? 1 : 0) << '\n';
        return 0;
    } else if (mode == "schedules") {
        return schedules(args);
    } else if (mode == "settings-merger") {
        status = settingsMerger(args);
    } else if (mode == "settings-watch") {
        status = settingsWatch(args);
    } else {
        std::cerr << "unknown mode " << mode << '\n';
    }
    holdIfAsked();
    return status;
}
