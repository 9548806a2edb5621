#include "document/tzo_editor_doc.h"

#include <algorithm>

#include "document/factory_key.h"
#include "formats/tzo_format.h"
#include "platform/code_page.h"
#include "platform/secure_zero.h"

namespace tzo {

namespace {

// Paths are held in buffers of kPathUnits UTF-16 units; a batch slot takes 259.
constexpr std::size_t kBatchPathUnits = 260;

std::size_t utf16Length(const std::string& utf8) {
    return utf8ToWide(utf8).size();
}

}  // namespace

CtzoEditorDoc::CtzoEditorDoc(UserPrompt& prompt, Options options)
    : prompt_(prompt), options_(std::move(options)) {
    loadSettings();
    runner_ = std::make_unique<BatchRunner>(workerPrompt_, [this] { return batchFileSettings(); });
}

CtzoEditorDoc::~CtzoEditorDoc() {
    // The worker reads the settings through this object: stop it first. It
    // may be waiting for this thread to answer a message, so no message of
    // it may wait any more before we wait for it.
    workerPrompt_.stopAsking();
    runner_->requestCancel();
    runner_.reset();
    saveSettings();
}

MessageAnswer CtzoEditorDoc::WorkerPrompt::showMessage(const std::string& text, MessageStyle style,
                                                       const std::string& caption) {
    if (!stopped_.load()) {
        return prompt_.showMessage(text, style, caption);
    }
    return style == MessageStyle::question ? MessageAnswer::cancel : MessageAnswer::ok;
}

void CtzoEditorDoc::WorkerPrompt::stopAsking() {
    stopped_ = true;
    prompt_.stopAsking();
}

void CtzoEditorDoc::loadSettings() {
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
    std::lock_guard<std::mutex> guard(settingsMutex_);
    copyToWorkingSettings(initFile_->record(), options_.saveSettingsOnExit, settings_);
}

void CtzoEditorDoc::saveSettings() {
    if (!initFile_) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        SettingsRecord& record = initFile_->record();
        copyFromWorkingSettings(settings_, options_.saveSettingsOnExit, record);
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

WorkingSettings CtzoEditorDoc::settings() const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    return settings_;
}

void CtzoEditorDoc::updateSettings(const std::function<void(WorkingSettings&)>& change) {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    change(settings_);
}

BatchFileSettings CtzoEditorDoc::batchFileSettings() const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    BatchFileSettings s;
    s.method = settings_.method;
    s.fileKey = settings_.fileKey;
    s.encoding = settings_.encoding;
    return s;
}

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

bool CtzoEditorDoc::fileReadProcess() {
    if (view_ != nullptr && endsWithKind(docPath_, "tzo") && !ensureFileKey()) {
        return false;
    }
    // A file is tried under the settings' key first, whichever key the text
    // in the editor has.
    LockedBox<FileCipher> opened;
    if (!runTextOperation(tzo::fileReadProcess, settingsCipher(), opened.get())) {
        return false;
    }
    std::lock_guard<std::mutex> guard(settingsMutex_);
    *textCipher_ = opened->typedForFile ? *opened : FileCipher{};
    return true;
}

bool CtzoEditorDoc::fileWriteProcess(SaveKey saveKey) {
    const bool ownKey = saveKey == SaveKey::text && fileCipher().typedForFile;
    if (view_ != nullptr && endsWithKind(docPath_, "tzo") && !ownKey && !ensureFileKey()) {
        return false;
    }
    const FileCipher cipher = saveKey == SaveKey::text ? fileCipher() : settingsCipher();
    if (view_ != nullptr && endsWithKind(docPath_, "tzo") && !cipher.typedForFile &&
        !confirmKeyForEncryption()) {
        return false;
    }
    if (!runTextOperation(tzo::fileWriteProcess, cipher)) {
        return false;
    }
    if (saveKey == SaveKey::settings) {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        *textCipher_ = FileCipher{};
    }
    return true;
}

bool CtzoEditorDoc::addBatchFile(int index, const std::string& path) {
    if (index == 0) {
        batchPaths_.clear();
    }
    if (index < 0 || index >= kMaxBatchFiles) {
        prompt_.showMessage(document_messages::kTooManyFiles, MessageStyle::plain);
        return false;
    }
    if (utf16Length(path) >= kBatchPathUnits) {
        prompt_.showMessage(std::string(document_messages::kPathTooLong) + "\n" + path,
                            MessageStyle::plain);
        return false;
    }
    batchPaths_.resize(static_cast<std::size_t>(index));
    batchPaths_.push_back(path);
    return true;
}

std::vector<std::string> CtzoEditorDoc::existingBatchOutputs(
    const std::vector<std::string>& paths) const {
    return existingOutputs(batchOutputs(paths, BatchDirection::byName, [this] {
        BatchFileSettings current = batchFileSettings();
        return makeKeyBytes(current.fileKey.data());
    }));
}

bool CtzoEditorDoc::confirmKeyForEncryption() {
    if (factoryKeyAccepted_) {
        return true;
    }
    KeyField key = settings().fileKey;
    const bool factory = isFactoryKey(key);
    secureZero(key.data(), key.size());
    if (!factory) {
        return true;
    }
    if (prompt_.showMessage(document_messages::kFactoryKeyInUse, MessageStyle::question) !=
        MessageAnswer::ok) {
        return false;
    }
    factoryKeyAccepted_ = true;
    return true;
}

bool CtzoEditorDoc::startBatch(BatchEvents events) {
    if (!runner_->running() && !ensureFileKey()) {
        return false;
    }
    const bool encrypts = std::any_of(batchPaths_.begin(), batchPaths_.end(),
                                      [](const auto& p) { return !endsWithKind(p, "tzo"); });
    if (encrypts && !runner_->running() && !confirmKeyForEncryption()) {
        return false;
    }
    if (runner_->running() || !runner_->start(batchPaths_, std::move(events))) {
        prompt_.showMessage(document_messages::kBatchRunning, MessageStyle::plain);
        return false;
    }
    return true;
}

bool CtzoEditorDoc::startStartupBatch(BatchEvents events) {
    int index = 0;
    for (const std::string& path : startupFiles_) {
        if (!addBatchFile(index, path)) {
            if (index >= kMaxBatchFiles) {
                break;
            }
            continue;
        }
        ++index;
    }
    startedFromShell_ = true;
    return startBatch(std::move(events));
}

}  // namespace tzo
