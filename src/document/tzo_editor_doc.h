#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cipher/cipher_suite.h"
#include "document/batch_runner.h"
#include "document/file_cipher.h"
#include "document/line_breaks.h"
#include "document/text_commands.h"
#include "document/text_file_io.h"
#include "document/text_state.h"
#include "document/text_view.h"
#include "document/text_worker.h"
#include "document/user_prompt.h"
#include "formats/init_file.h"
#include "formats/settings_record.h"
#include "formats/text_encoding.h"
#include "formats/tzo_format.h"
#include "platform/locked_memory.h"

namespace tzo {

// The path of a text that has not been saved under a name of its own.
constexpr const char* kUntitledPath = "無題.tzo";

namespace document_messages {
constexpr const char* kPathTooLong = "パスが長すぎるため処理できません（259文字まで）：";
constexpr const char* kDocPathTooLong = "パスが長すぎるため処理できません（2047文字まで）：";
constexpr const char* kBatchRunning =
    "暗号化・復号化の処理中です。\n終了してから、もう一度実行して下さい。";
constexpr const char* kFactoryKeyInUse =
    "ファイルの暗号化鍵が初期値のままです。\n"
    "このプログラムを持っている人なら誰でも、この鍵で暗号化したファイルを開くことができます。\n"
    "鍵は「設定」メニューの「暗号化の設定」で変更できます。\n\n"
    "このまま暗号化しますか？";
constexpr const char* kAskUnstoredKey = "ファイルの暗号化鍵を入力して下さい。";
constexpr const char* kSettingsUnreadable =
    "設定ファイルを読み込めません。初期値で起動します。\n"
    "終了するときも、この設定ファイルは書き換えません。";
constexpr const char* kSettingsDamaged =
    "設定ファイルが壊れています（鍵や設定値が正しくありません）。初期値で起動します。\n"
    "終了するときも、この設定ファイルは書き換えません。";
constexpr const char* kNoSettingsPlace =
    "設定ファイルの置き場所がありません（HOME も XDG_CONFIG_HOME も設定されておらず、"
    "ユーザーのホームフォルダも分かりません）。初期値で起動します。\n"
    "設定ファイルは読み込まず、終了するときも保存しません。";
}  // namespace document_messages

// The one document of the editor: the working settings and the settings
// file, the cipher suite of the text paths, the current path, the batch and
// start-up lists, and the state of the text in the view. It talks to the
// user only through UserPrompt and reaches the text only through TextView,
// so it runs the same under the editor, the command-line tool and tests.
class CtzoEditorDoc final {
  public:
    struct Options {
        // Empty when there is no place for the settings file: the run then
        // works on the defaults in memory, says so, and writes nothing.
        std::string settingsPath;
        // False after a launch with files: the run then neither shows nor
        // writes the recent files and writes no settings at the end.
        bool saveSettingsOnExit = true;
    };

    // Reads the settings file (creating it with the defaults when missing).
    CtzoEditorDoc(UserPrompt& prompt, Options options);

    // Ends the document; call it on the UI thread. A running batch is asked
    // to stop after its current chunk (a partial output never replaces an
    // existing file), and the destructor waits for its worker. That worker
    // may be waiting in prompt.showMessage() for the UI thread, which is
    // busy here: the destructor therefore first calls prompt.stopAsking(),
    // and from then on answers every message of the worker itself without
    // showing it (Cancel for a question, OK otherwise). What a UI must do:
    //  - its UserPrompt implements stopAsking() so that a worker waiting for
    //    an answer returns at once, and any later call returns unshown;
    //  - it delivers the batch events (which come from the worker) to its
    //    own thread without waiting for them to be handled;
    //  - it destroys the document before the objects those events reach.
    // After a plain launch the settings file is written at the end: the
    // settings this run changed, laid over what the file holds by then, so
    // that another editor's changes made meanwhile are kept.
    ~CtzoEditorDoc();
    CtzoEditorDoc(const CtzoEditorDoc&) = delete;
    CtzoEditorDoc& operator=(const CtzoEditorDoc&) = delete;

    // Settings. A running batch reads them from its worker thread, so
    // changes go through updateSettings().
    WorkingSettings settings() const;
    void updateSettings(const std::function<void(WorkingSettings&)>& change);
    // The operating mode alone, for views that follow it without copying
    // the keys along with it.
    OperatingMode mode() const;
    // Told after every updateSettings(), on the thread that made the change,
    // so that views follow the settings instead of polling them.
    void setSettingsListener(std::function<void()> listener);
    BatchFileSettings batchFileSettings() const;
    bool saveSettingsOnExit() const { return options_.saveSettingsOnExit; }
    const std::string& settingsPath() const { return options_.settingsPath; }

    // The current path of the text: "無題.tzo" after construction.
    const std::string& docPath() const { return docPath_; }
    // False (and a message) for a path longer than the path buffer holds.
    bool setDocPath(const std::string& path);

    // The edit control; the view hands it over when it creates it.
    void setTextView(TextView* view) { view_ = view; }
    TextView* textView() const { return view_; }
    // Told when the encoding check changed the encoding setting.
    void setEncodingMarksListener(std::function<void(TextEncoding)> listener);
    // Told, on the thread that loads or saves, how far the long steps are;
    // its answer false stops a load (see TextFileContext::progress).
    void setProgressListener(
        std::function<bool(TextFileStep, std::int64_t, std::int64_t)> listener);
    const std::function<bool(TextFileStep, std::int64_t, std::int64_t)>& progressListener() const {
        return progressListener_;
    }

    // Loads docPath into the view / saves the view's text under docPath, on
    // the calling thread, and nothing more: the file commands below are what
    // a window calls. Encrypting with the factory key asks first (see
    // confirmKeyForEncryption).
    bool fileReadProcess();
    bool fileWriteProcess(SaveKey saveKey = SaveKey::text);
    // The method and key with which the text's own saves (and anything
    // else kept of it encrypted) are encrypted: those of its file when the
    // user typed that file's key to open it, the settings' otherwise. A
    // save with SaveKey::settings, a new text and a load under the settings'
    // key make it the settings' again.
    FileCipher fileCipher() const;

    // The file commands (text_commands.cpp). Each is one transaction: it
    // takes the path, runs the load or save (on the worker once
    // setTextWorkPost was given a post), and then either clears the
    // modified state, or puts back the path, the modified state, the
    // encoding and how the text was framed, as they were before. Each
    // reports exactly one outcome through the TextCommandEvents, on the
    // owner's thread; before a post is set, before the call returns.
    // False when the command was refused (the outcome says so as well).
    bool openText(const std::string& path, TextCommandOrigin origin = TextCommandOrigin::menu);
    // Saves under docPath ("無題.tzo" when it is empty).
    bool saveText(TextCommandOrigin origin = TextCommandOrigin::menu);
    bool saveTextAs(const std::string& path, TextCommandOrigin origin = TextCommandOrigin::menu);
    // True from a command's start until its outcome is reported.
    bool textBusy() const { return textWorker_.busy(); }
    void setTextCommandEvents(TextCommandEvents events) { textEvents_ = std::move(events); }
    // How the long part of a command reaches back to the owner's thread.
    void setTextWorkPost(OwnerThreadPost post) { textWorker_.setPost(std::move(post)); }
    // Waits for the worker of a command whose outcome will not be wanted,
    // as a window does as it goes; the worker must not be waiting for the
    // owner's thread any more (stop the view's hand-over and the prompt's
    // questions first).
    void waitForTextWork() { textWorker_.wait(); }
    // Reads docPath again, decoded as `encoding` without the encoding
    // check's question; `encoding` becomes the setting, so that the next
    // save writes it. A failed reload leaves text and setting as they were.
    bool reopenTextAs(TextEncoding encoding, TextCommandOrigin origin = TextCommandOrigin::menu);
    LineBreakStyle lineBreakStyle() const { return lineBreaks_; }
    // The view's text was emptied for a new one, which is saved as every new
    // text is rather than as the last loaded file was.
    void textCleared();
    const TzoHeaderBlock& headerBlock() const { return headerBlock_; }
    const TzoInfoBlock& infoBlock() const { return infoBlock_; }

    // The text's state besides its characters, for a recovery snapshot, and
    // the state of a restored one taken back (path, encoding setting, line
    // breaks, framing and header blocks).
    TextState textState() const;
    void restoreTextState(const TextState& state);
    // While the window is locked the text lies encrypted outside the view,
    // which is empty meanwhile: what follows the view's text (the recovery
    // snapshots) leaves what it kept of the text alone.
    void setTextLocked(bool locked) { textLocked_ = locked; }
    bool textLocked() const { return textLocked_; }
    // The method and key under which a save of the text would encrypt it.
    FileKeyChoice keyForSave() const;

    // Where the batches of this document announce their course (see
    // BatchEvents); a window sets them once and clears them when it goes.
    void setBatchEvents(BatchEvents events) { batchEvents_ = std::move(events); }

    // The outputs of `paths`, run as a batch by name, under whose names
    // something exists now: the files that the batch would replace. Reads
    // the header of each .tzo file (with the file key) to learn its output.
    std::vector<std::string> existingBatchOutputs(const std::vector<std::string>& paths) const;

    // Runs `paths` as a batch on the worker. The list is cut to what a batch
    // takes (see selectBatchFiles) and to paths its slots hold, each cut with
    // its message. False, with a message, while a batch of this document is
    // still running; false, silently, when the user declines to encrypt with
    // the factory key or no path is left.
    bool runBatch(const std::vector<std::string>& paths);
    // The paths of the last batch run (or refused by the factory-key question).
    const std::vector<std::string>& batchPaths() const { return batchPaths_; }
    BatchRunner& batchRunner() { return *runner_; }

    // While the file key is still the factory key, encrypting warns that
    // anyone with this program can open the result: OK goes on (and the
    // question is not asked again in this run), Cancel stops. True when
    // encryption may go ahead.
    bool confirmKeyForEncryption();

    // With "not stored" set (fileKeyNotStored), the settings file holds the
    // factory key in place of the file key, and the key is asked for, typed
    // twice, when the run first needs it. False when the user cancels.
    bool ensureFileKey();
    // The file key in the working settings is the user's, typed this run
    // (here or in the settings dialog), or read from the settings file.
    bool fileKeyKnown() const;
    void setFileKeyKnown() { fileKeyTyped_ = true; }

  private:
    // What the worker talks to: the document's prompt until the document
    // begins to end, then answers at once without showing anything.
    class WorkerPrompt final : public UserPrompt {
      public:
        explicit WorkerPrompt(UserPrompt& prompt) : prompt_(prompt) {}
        MessageAnswer showMessage(const std::string& text, MessageStyle style,
                                  const std::string& caption) override;
        MessageAnswer askKey(const std::string& text, KeyField& key, KeyEntry entry) override;
        void stopAsking() override;

      private:
        UserPrompt& prompt_;
        std::atomic<bool> stopped_{false};
    };

    void loadSettings();
    void useDefaultSettings();
    void saveSettings();
    // After a failed cipher self-test: says so and answers true.
    bool refusedForFaultyCiphers();
    TextFileContext textContext(const FileCipher& cipher);
    void takeBackTextContext(TextFileContext& context);
    // Runs a load or save of docPath with the document's text state.
    bool runTextOperation(bool (*operation)(const std::string&, TextFileContext&),
                          const FileCipher& cipher, FileCipher* used = nullptr);
    FileCipher settingsCipher() const;
    // The text's own cipher from then on: the one `context` used when its
    // key was typed for the file, the settings' otherwise.
    void keepTextCipher(bool typedForFile, const TextFileContext& context);
    // What a failed command puts back.
    struct TextStateBefore {
        std::string path;
        bool modified = false;
        std::int32_t encoding = 0;
    };
    TextStateBefore textStateBefore() const;
    bool runTextCommand(TextCommand command, TextCommandOrigin origin, const std::string& path,
                        TextStateBefore before,
                        std::optional<TextEncoding> namedEncoding = std::nullopt);
    void finishTextCommand(TextCommandOutcome outcome, TextFileContext& context,
                           const TextStateBefore& before);
    void reportTextOutcome(const TextCommandOutcome& outcome);

    UserPrompt& prompt_;
    WorkerPrompt workerPrompt_{prompt_};
    Options options_;
    std::unique_ptr<CInitFile> initFile_;
    mutable std::mutex settingsMutex_;
    // The settings hold the keys: they live in locked memory.
    LockedBox<WorkingSettings> lockedSettings_;
    WorkingSettings& settings_ = *lockedSettings_;
    // The text's own key, when one was typed for its file (guarded by
    // settingsMutex_, as other threads may encrypt with it).
    LockedBox<FileCipher> textCipher_;
    CCipherSuite cipherSuite_;
    std::string docPath_ = kUntitledPath;
    std::vector<std::string> batchPaths_;
    BatchEvents batchEvents_;
    bool factoryKeyAccepted_ = false;
    bool fileKeyTyped_ = false;
    bool textLocked_ = false;
    TextView* view_ = nullptr;
    std::function<void(TextEncoding)> encodingMarksListener_;
    std::function<void()> settingsListener_;
    std::function<bool(TextFileStep, std::int64_t, std::int64_t)> progressListener_;
    TzoHeaderBlock headerBlock_;
    TzoInfoBlock infoBlock_;
    LineBreakStyle lineBreaks_ = LineBreakStyle::crlf;
    TextFraming framing_;
    std::unique_ptr<BatchRunner> runner_;
    TextCommandEvents textEvents_;
    // Last, so that it is gone (its thread joined) before what it uses.
    TextWorker textWorker_;
};

}  // namespace tzo
