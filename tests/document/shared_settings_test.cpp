#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/tzo_editor_doc.h"
#include "support/scripted_prompt.h"
#include "support/temp_dir.h"

// Editors that share the settings file, each in a process of its own, as
// when the user has two windows open.
namespace tzo {
namespace {

using test::ScriptedPrompt;
using test::TempDir;

KeyField keyOf(const std::string& text) {
    KeyField key{};
    std::copy(text.begin(), text.end(), key.begin());
    return key;
}

// One editor in a child process: it reads the settings as it starts, makes
// its change when told to, and writes the settings as it ends.
class EditorProcess final {
  public:
    EditorProcess(const std::string& settingsPath, std::function<void(WorkingSettings&)> change) {
        int loaded[2];
        int go[2];
        if (::pipe(loaded) != 0 || ::pipe(go) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(loaded[0]);
            ::close(go[1]);
            ScriptedPrompt prompt;
            {
                CtzoEditorDoc doc(prompt, {settingsPath, true});
                char byte = 'L';
                char order = 0;
                if (::write(loaded[1], &byte, 1) != 1 || ::read(go[0], &order, 1) != 1) {
                    ::_exit(2);
                }
                doc.updateSettings(change);
            }
            ::_exit(prompt.shown().empty() ? 0 : 1);
        }
        ::close(loaded[1]);
        ::close(go[0]);
        loaded_ = loaded[0];
        go_ = go[1];
    }
    ~EditorProcess() {
        ::close(loaded_);
        ::close(go_);
    }
    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;

    bool waitUntilLoaded() {
        char byte = 0;
        return ::read(loaded_, &byte, 1) == 1;
    }
    // Makes the change and ends the editor; its exit status (0: no message).
    int changeAndEnd() {
        char byte = 'G';
        int status = -1;
        if (::write(go_, &byte, 1) != 1 || ::waitpid(pid_, &status, 0) != pid_) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int loaded_ = -1;
    int go_ = -1;
};

// Both started on the same settings; the first sets a new file key, the
// second changes the method; the first ends, then the second. The second
// used to write its whole record, old key included.
TEST(SharedSettings, TheEditorThatEndsLastKeepsTheOthersKey) {
    TempDir dir;
    const std::string settings = dir.file("tzoEditor.ini");
    {
        ScriptedPrompt prompt;
        CtzoEditorDoc doc(prompt, {settings, true});
        doc.updateSettings([](WorkingSettings& s) { s.fileKey = s.fileKeyConfirm = keyOf("old"); });
    }
    EditorProcess first(settings, [](WorkingSettings& s) {
        s.fileKey = s.fileKeyConfirm = keyOf("replaced");
        s.encoding = 3;
    });
    EditorProcess second(settings, [](WorkingSettings& s) {
        s.method = CipherMethod::aes;
        s.encoding = 1;
    });
    ASSERT_TRUE(first.waitUntilLoaded());
    ASSERT_TRUE(second.waitUntilLoaded());
    EXPECT_EQ(first.changeAndEnd(), 0);
    EXPECT_EQ(second.changeAndEnd(), 0);

    ScriptedPrompt prompt;
    CtzoEditorDoc next(prompt, {settings, true});
    const WorkingSettings s = next.settings();
    EXPECT_EQ(s.fileKey, keyOf("replaced"));
    EXPECT_EQ(s.fileKeyConfirm, keyOf("replaced"));
    EXPECT_EQ(s.method, CipherMethod::aes);
    EXPECT_EQ(s.encoding, 1) << "changed by both: the later writer's value";
}

// No place for a settings file: the defaults, a notice, and no file written
// anywhere (the current folder included).
TEST(SharedSettings, WithoutAPlaceForTheFileTheDefaultsStayInMemory) {
    TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ScriptedPrompt prompt;
    {
        CtzoEditorDoc doc(prompt, {std::string(), true});
        EXPECT_EQ(doc.settings().method, CipherMethod::camellia);
        doc.updateSettings([](WorkingSettings& s) { s.method = CipherMethod::tzo; });
    }
    std::filesystem::current_path(before);
    ASSERT_EQ(prompt.texts().size(), 1u);
    EXPECT_EQ(prompt.texts()[0], document_messages::kNoSettingsPlace);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tzo
