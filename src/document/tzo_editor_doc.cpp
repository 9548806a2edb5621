/*
 * Settings are loaded on construction and written back on destruction, after the workers have
 * ended. In between, a load or save of a .tzo file passes the cipher self-test and the key
 * questions, packs the document's state into a TextFileContext, hands it to a free function of the
 * same name and takes the changed state back. settingsMutex_ guards both the working settings and
 * the text's own cipher. It is a plain std::mutex, so a method that holds it must let go before it
 * calls another that locks it, and questions to the user are asked without it.
 */
#include "document/tzo_editor_doc.h"

#include <algorithm>

#include "cipher/cipher_self_test.h"
#include "document/batch_selection.h"
#include "document/factory_key.h"
#include "formats/tzo_format.h"
#include "platform/code_page.h"
#include "platform/secure_zero.h"

namespace tzo {

namespace {

// Paths are held in buffers of kPathUnits UTF-16 units; a batch slot takes 259.
constexpr std::size_t kBatchPathUnits = 260;

// Path limits count units after conversion, not UTF-8 bytes: "無題.tzo" is 10 bytes long but counts
// as 6.
std::size_t utf16Length(const std::string& utf8) {
    return utf8ToWide(utf8).size();
}

}  // namespace

// The runner comes last, when settings are in place for its callback to read. It gets
// workerPrompt_ rather than prompt_, so that the destructor can cut its questions off without
// touching those of the owner's thread.
CtzoEditorDoc::CtzoEditorDoc(UserPrompt& prompt, Options options)
    : prompt_(prompt), options_(std::move(options)) {
    if (const CipherSelfTestResult& check = cipherSelfTest(); !check.passed) {
        // The settings file is encrypted too: read under faulty kernels it
        // would look damaged, and written it would be lost. Run on defaults.
        prompt_.showMessage(cipherSelfTestMessage(check), MessageStyle::error);
        // Cleared before the defaults are taken, because useDefaultSettings() passes this flag on
        // to copyToWorkingSettings(). On this path initFile_ stays null, which makes
        // saveSettings() return at once as well.
        options_.saveSettingsOnExit = false;
        useDefaultSettings();
    } else {
        loadSettings();
    }
    runner_ = std::make_unique<BatchRunner>(workerPrompt_, [this] { return batchFileSettings(); });
}

CtzoEditorDoc::~CtzoEditorDoc() {
    // The worker reads the settings through this object: stop it first. It
    // may be waiting for this thread to answer a message, so no message of
    // it may wait any more before we wait for it.
    workerPrompt_.stopAsking();
    // Cancel is requested before the runner is destroyed, so that its end is not a wait for the
    // whole batch. The settings are saved only after both workers are gone.
    runner_->requestCancel();
    runner_.reset();
    textWorker_.wait();
    saveSettings();
}

// A question is answered with cancel once the document is ending, so that a worker does not go
// ahead with something the user never agreed to; other messages only need an acknowledgement.
MessageAnswer CtzoEditorDoc::WorkerPrompt::showMessage(const std::string& text, MessageStyle style,
                                                       const std::string& caption) {
    if (!stopped_.load()) {
        return prompt_.showMessage(text, style, caption);
    }
    return style == MessageStyle::question ? MessageAnswer::cancel : MessageAnswer::ok;
}

MessageAnswer CtzoEditorDoc::WorkerPrompt::askKey(const std::string& text, KeyField& key,
                                                  KeyEntry entry) {
    if (!stopped_.load()) {
        return prompt_.askKey(text, key, entry);
    }
    return MessageAnswer::cancel;
}

// The flag is set before the waiting calls are released: in the other order, a worker let go from
// one message could pass its next one on to prompt_ in between.
void CtzoEditorDoc::WorkerPrompt::stopAsking() {
    stopped_ = true;
    prompt_.stopAsking();
}

// The record is a plain local that carries key fields, so its bytes are wiped once the working
// settings in locked memory have been filled from it.
void CtzoEditorDoc::useDefaultSettings() {
    SettingsRecord defaults;
    setDefaults(defaults);
    std::lock_guard<std::mutex> guard(settingsMutex_);
    copyToWorkingSettings(defaults, options_.saveSettingsOnExit, settings_);
    secureZero(recordBytes(defaults).data(), settings_layout::kRecordSize);
}

// Callers that handle one file test for a .tzo name first and rely on && to skip this call, so
// plain text files still load and save, without the message, when the self-test has failed.
bool CtzoEditorDoc::refusedForFaultyCiphers() {
    const CipherSelfTestResult& check = cipherSelfTest();
    if (check.passed) {
        return false;
    }
    prompt_.showMessage(cipherSelfTestMessage(check), MessageStyle::error);
    return true;
}

void CtzoEditorDoc::loadSettings() {
    // Returning here leaves initFile_ null, and saveSettings() takes that as having no file to
    // write.
    if (options_.settingsPath.empty()) {
        prompt_.showMessage(document_messages::kNoSettingsPlace, MessageStyle::information);
        SettingsRecord defaults;
        setDefaults(defaults);
        std::lock_guard<std::mutex> guard(settingsMutex_);
        copyToWorkingSettings(defaults, options_.saveSettingsOnExit, settings_);
        secureZero(recordBytes(defaults).data(), settings_layout::kRecordSize);
        return;
    }
    initFile_ = std::make_unique<CInitFile>(options_.settingsPath);
    // The defaults go in before the load because the record is copied to the working settings
    // below whatever the outcome was.
    initFile_->setDefaults();
    InitLoadResult loaded = initFile_->loadFile();
    for (const std::string& text : loaded.reports(options_.settingsPath)) {
        prompt_.showMessage(text, MessageStyle::error);
    }
    if (loaded.outcome == InitLoadOutcome::unreadable ||
        loaded.outcome == InitLoadOutcome::damaged) {
        std::string text = loaded.outcome == InitLoadOutcome::damaged
                               ? document_messages::kSettingsDamaged
                               : document_messages::kSettingsUnreadable;
        text += '\n';
        text += options_.settingsPath;
        if (loaded.error) {
            text += '\n';
            text += loaded.error.message();
        }
        prompt_.showMessage(text, MessageStyle::error);
    }
    // Locked only now, after the last message, so that the mutex is not held while the user reads.
    std::lock_guard<std::mutex> guard(settingsMutex_);
    copyToWorkingSettings(initFile_->record(), options_.saveSettingsOnExit, settings_);
}

// The working settings go into the record first, under the lock; the file is written after the
// lock is released. Nothing is written when this run must not save or when the init file says that
// it may not be overwritten.
void CtzoEditorDoc::saveSettings() {
    if (!initFile_) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        SettingsRecord& record = initFile_->record();
        copyFromWorkingSettings(settings_, options_.saveSettingsOnExit, record);
        // With "not stored" set, the key typed in this run must not reach the disk. Both the key
        // and its confirmation are replaced, so the two fields still agree when the file is read
        // next time.
        if (fileKeyNotStored(settings_)) {
            record.fileKey = factoryKey();
            record.fileKeyConfirm = record.fileKey;
        }
    }
    if (!options_.saveSettingsOnExit || !initFile_->mayOverwrite()) {
        return;
    }
    InitSaveResult saved = initFile_->saveChanges();
    if (std::string text = saved.report(options_.settingsPath); !text.empty()) {
        prompt_.showMessage(text, MessageStyle::error);
    }
}

// The copy includes the keys. A caller that needs only the mode should use mode() instead.
WorkingSettings CtzoEditorDoc::settings() const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    return settings_;
}

// `change` runs with settingsMutex_ held: it must work on the reference it is given and must not
// call settings(), mode() or another method that locks, or the thread would block on itself.
void CtzoEditorDoc::updateSettings(const std::function<void(WorkingSettings&)>& change) {
    {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        change(settings_);
    }
    // Outside the lock: the listener reads the settings again.
    if (settingsListener_) {
        settingsListener_();
    }
}

OperatingMode CtzoEditorDoc::mode() const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    return settings_.mode;
}

void CtzoEditorDoc::setSettingsListener(std::function<void()> listener) {
    settingsListener_ = std::move(listener);
}

// Method, key and encoding are copied under one lock, so a batch worker cannot get the method from
// before a change together with the key from after it.
BatchFileSettings CtzoEditorDoc::batchFileSettings() const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    BatchFileSettings s;
    s.method = settings_.method;
    s.fileKey = settings_.fileKey;
    s.encoding = settings_.encoding;
    return s;
}

// A path of exactly kPathUnits units is already refused, so the longest accepted one is a unit
// shorter. On refusal docPath_ keeps its old value.
bool CtzoEditorDoc::setDocPath(const std::string& path) {
    if (utf16Length(path) >= kPathUnits) {
        prompt_.showMessage(std::string(document_messages::kDocPathTooLong) + "\n" + path,
                            MessageStyle::plain);
        return false;
    }
    docPath_ = path;
    return true;
}

void CtzoEditorDoc::setEncodingMarksListener(std::function<void(TextEncoding)> listener) {
    encodingMarksListener_ = std::move(listener);
}

void CtzoEditorDoc::setProgressListener(
    std::function<bool(TextFileStep, std::int64_t, std::int64_t)> listener) {
    progressListener_ = std::move(listener);
}

// Method and key come from `cipher`, not from the settings, since the text may have a key of its
// own; the encoding does come from the settings. What the operation changes in this context
// reaches the document only through takeBackTextContext().
TextFileContext CtzoEditorDoc::textContext(const FileCipher& cipher) {
    TextFileContext context;
    context.prompt = &prompt_;
    context.view = view_;
    context.suite = &cipherSuite_;
    {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        context.encoding = static_cast<TextEncoding>(settings_.encoding);
    }
    context.method = cipher.method;
    context.fileKey = cipher.key;
    context.headerBlock = headerBlock_;
    context.infoBlock = infoBlock_;
    context.lineBreaks = lineBreaks_;
    context.framing = framing_;
    context.encodingMarksChanged = encodingMarksListener_;
    context.progress = progressListener_;
    return context;
}

// The method and key are deliberately not taken back into the settings: a key typed for one file
// must not become the settings' key. This writes the encoding directly, without calling
// settingsListener_.
void CtzoEditorDoc::takeBackTextContext(TextFileContext& context) {
    {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        settings_.encoding = static_cast<std::int32_t>(context.encoding);
    }
    headerBlock_ = context.headerBlock;
    infoBlock_ = context.infoBlock;
    lineBreaks_ = context.lineBreaks;
    framing_ = context.framing;
}

TextState CtzoEditorDoc::textState() const {
    TextState state;
    state.path = docPath_;
    state.encoding = static_cast<TextEncoding>(settings().encoding);
    state.lineBreaks = lineBreaks_;
    state.framing = framing_;
    state.header = headerBlock_;
    state.info = infoBlock_;
    return state;
}

// The encoding goes through updateSettings() so that the settings listener hears of it. The text's
// own cipher and the view's modify flag are not part of a TextState and stay as they are.
void CtzoEditorDoc::restoreTextState(const TextState& state) {
    docPath_ = state.path;
    updateSettings(
        [&state](WorkingSettings& s) { s.encoding = static_cast<std::int32_t>(state.encoding); });
    if (encodingMarksListener_) {
        encodingMarksListener_(state.encoding);
    }
    lineBreaks_ = state.lineBreaks;
    framing_ = state.framing;
    headerBlock_ = state.header;
    infoBlock_ = state.info;
}

FileKeyChoice CtzoEditorDoc::keyForSave() const {
    const FileCipher cipher = fileCipher();
    return FileKeyChoice{cipher.method, cipher.key};
}

// Resetting to an empty FileCipher is how the text returns to the settings' key: fileCipher() then
// finds typedForFile unset and falls back.
void CtzoEditorDoc::keepTextCipher(bool typedForFile, const TextFileContext& context) {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    if (typedForFile) {
        textCipher_->method = context.method;
        textCipher_->key = context.fileKey;
        textCipher_->typedForFile = true;
    } else {
        *textCipher_ = FileCipher{};
    }
}

void CtzoEditorDoc::textCleared() {
    framing_ = TextFraming{};
    std::lock_guard<std::mutex> guard(settingsMutex_);
    *textCipher_ = FileCipher{};
}

FileCipher CtzoEditorDoc::settingsCipher() const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    FileCipher cipher;
    cipher.method = settings_.method;
    cipher.key = settings_.fileKey;
    return cipher;
}

// The inner block ends the lock before settingsCipher() takes the same mutex again; without it the
// fallback would deadlock.
FileCipher CtzoEditorDoc::fileCipher() const {
    {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        if (textCipher_->typedForFile) {
            return *textCipher_;
        }
    }
    return settingsCipher();
}

bool CtzoEditorDoc::runTextOperation(bool (*operation)(const std::string&, TextFileContext&),
                                     const FileCipher& cipher, FileCipher* used) {
    if (view_ == nullptr) {
        return false;
    }
    TextFileContext context = textContext(cipher);
    const bool done = operation(docPath_, context);
    takeBackTextContext(context);
    // The operation may have ended with another method and key than it was given, when the user
    // typed one for this file. `used` reports what was in the context at the end, and is filled
    // after a failure too, so callers check the result first.
    if (used != nullptr) {
        used->method = context.method;
        used->key = context.fileKey;
        used->typedForFile = context.keyTypedForFile;
    }
    scrubStack();
    return done;
}

bool CtzoEditorDoc::fileKeyKnown() const {
    return fileKeyTyped_ || !fileKeyNotStored(settings());
}

// The key is asked for once a run: fileKeyTyped_ lets later calls through. Key and confirmation
// are set together from the one typed value, and a cancelled question changes neither.
bool CtzoEditorDoc::ensureFileKey() {
    if (fileKeyKnown()) {
        return true;
    }
    LockedBox<KeyField> typed;
    if (prompt_.askKey(document_messages::kAskUnstoredKey, *typed, KeyEntry::twice) !=
        MessageAnswer::ok) {
        return false;
    }
    updateSettings([&](WorkingSettings& s) { s.fileKey = s.fileKeyConfirm = *typed; });
    fileKeyTyped_ = true;
    return true;
}

// The self-test comes before the key question, so nobody types a key for a command that is then
// refused. If the load fails, the text in the view keeps the cipher it had.
bool CtzoEditorDoc::fileReadProcess() {
    if (endsWithKind(docPath_, "tzo") && refusedForFaultyCiphers()) {
        return false;
    }
    if (view_ != nullptr && endsWithKind(docPath_, "tzo") && !ensureFileKey()) {
        return false;
    }
    // A file is tried under the settings' key first, whichever key the text
    // in the editor has.
    LockedBox<FileCipher> opened;
    if (!runTextOperation(tzo::fileReadProcess, settingsCipher(), opened.get())) {
        return false;
    }
    // A file that opened under the settings' key drops any key typed for the previous text;
    // otherwise the next save would encrypt this text with the other file's key.
    std::lock_guard<std::mutex> guard(settingsMutex_);
    *textCipher_ = opened->typedForFile ? *opened : FileCipher{};
    return true;
}

bool CtzoEditorDoc::fileWriteProcess(SaveKey saveKey) {
    if (endsWithKind(docPath_, "tzo") && refusedForFaultyCiphers()) {
        return false;
    }
    // A text with its own typed key is saved without the settings' key, so the user is not asked
    // for that one.
    const bool ownKey = saveKey == SaveKey::text && fileCipher().typedForFile;
    if (view_ != nullptr && endsWithKind(docPath_, "tzo") && !ownKey && !ensureFileKey()) {
        return false;
    }
    // Read only after ensureFileKey(), which may just have put a newly typed key into the
    // settings. A cipher typed for the file skips the factory-key question below, as that question
    // looks at the settings' key alone.
    const FileCipher cipher = saveKey == SaveKey::text ? fileCipher() : settingsCipher();
    if (view_ != nullptr && endsWithKind(docPath_, "tzo") && !cipher.typedForFile &&
        !confirmKeyForEncryption()) {
        return false;
    }
    if (!runTextOperation(tzo::fileWriteProcess, cipher)) {
        return false;
    }
    // The text's own key is given up only once the save has succeeded; after a failure the text
    // still belongs to the key of its file.
    if (saveKey == SaveKey::settings) {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        *textCipher_ = FileCipher{};
    }
    return true;
}

// The key is passed as a function that reads the current settings under the lock each time it is
// called.
std::vector<std::string> CtzoEditorDoc::existingBatchOutputs(
    const std::vector<std::string>& paths) const {
    return tzo::existingBatchOutputs(paths, BatchDirection::byName, [this] {
        BatchFileSettings current = batchFileSettings();
        return makeKeyBytes(current.fileKey.data());
    });
}

bool CtzoEditorDoc::confirmKeyForEncryption() {
    if (factoryKeyAccepted_) {
        return true;
    }
    // The key is checked in a block of its own so that the lock is gone before the question
    // appears. A batch worker reads its settings under the same mutex and would otherwise stand
    // still until the user answered.
    bool factory = false;
    {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        factory = isFactoryKey(settings_.fileKey);
    }
    if (!factory) {
        return true;
    }
    if (prompt_.showMessage(document_messages::kFactoryKeyInUse, MessageStyle::question) !=
        MessageAnswer::ok) {
        return false;
    }
    // Only consent is remembered; after Cancel the next encryption asks again.
    factoryKeyAccepted_ = true;
    return true;
}

bool CtzoEditorDoc::runBatch(const std::vector<std::string>& paths) {
    if (refusedForFaultyCiphers()) {
        return false;
    }
    // A running batch is looked for before the key is asked for, so that the user does not type a
    // key only to be told that the batch is still busy.
    if (!runner_->running() && !ensureFileKey()) {
        return false;
    }
    if (runner_->running()) {
        prompt_.showMessage(document_messages::kBatchRunning, MessageStyle::plain);
        return false;
    }
    const BatchSelection selection =
        selectBatchFiles(paths, {BatchDirection::byName, NameChecks::atEachTurn});
    reportBatchSelection(selection, prompt_);
    // Cleared only after the running check, so a refused call leaves the list of the batch in
    // progress alone.
    batchPaths_.clear();
    for (const std::string& path : selection.accepted) {
        // A path of 259 units passes (259 >= 260 is false) and one of 260 is reported and skipped;
        // the rest of the list still runs.
        if (utf16Length(path) >= kBatchPathUnits) {
            prompt_.showMessage(std::string(document_messages::kPathTooLong) + "\n" + path,
                                MessageStyle::plain);
            continue;
        }
        batchPaths_.push_back(path);
    }
    if (batchPaths_.empty()) {
        return false;
    }
    // A list that only decrypts raises no factory-key question. batchPaths_ is already filled here
    // and keeps the list when the user declines.
    if (batchEncryptsAny(batchPaths_, BatchDirection::byName) && !confirmKeyForEncryption()) {
        return false;
    }
    // start() can still refuse after the earlier check, and its answer is the one that decides;
    // the user then gets the same message.
    if (!runner_->start(batchPaths_, batchEvents_)) {
        prompt_.showMessage(document_messages::kBatchRunning, MessageStyle::plain);
        return false;
    }
    return true;
}

}  // namespace tzo
