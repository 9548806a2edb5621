// The document's file commands: open, save and save as, each one
// transaction whose long part may run on the worker.
#include <memory>
#include <system_error>
#include <thread>

#include "document/display_name.h"
#include "document/tzo_editor_doc.h"
#include "formats/tzo_format.h"

namespace tzo {

namespace {

// What runs on the worker: a load or a save, with its own copy of the text
// state, and the copy of the text a save writes.
struct TextJob {
    TextCommandOutcome outcome;
    TextFileContext context;
    std::unique_ptr<const TextSource> snapshot;
    std::string path;
    bool done = false;
};

}  // namespace

CtzoEditorDoc::TextStateBefore CtzoEditorDoc::textStateBefore() const {
    TextStateBefore before;
    before.path = docPath_;
    before.modified = view_ != nullptr && view_->isModified();
    std::lock_guard<std::mutex> guard(settingsMutex_);
    before.encoding = settings_.encoding;
    return before;
}

void CtzoEditorDoc::reportTextOutcome(const TextCommandOutcome& outcome) {
    if (textEvents_.finished) {
        textEvents_.finished(outcome);
    }
}

bool CtzoEditorDoc::openText(const std::string& path, TextCommandOrigin origin) {
    return runTextCommand(TextCommand::open, origin, path, textStateBefore());
}

bool CtzoEditorDoc::saveText(TextCommandOrigin origin) {
    const std::string path = docPath_.empty() ? std::string(kUntitledPath) : docPath_;
    return runTextCommand(TextCommand::save, origin, path, textStateBefore());
}

bool CtzoEditorDoc::saveTextAs(const std::string& path, TextCommandOrigin origin) {
    return runTextCommand(TextCommand::saveAs, origin, path, textStateBefore());
}

bool CtzoEditorDoc::reopenTextAs(TextEncoding encoding, TextCommandOrigin origin) {
    return runTextCommand(TextCommand::reopen, origin, docPath_, textStateBefore(), encoding);
}

bool CtzoEditorDoc::runTextCommand(TextCommand command, TextCommandOrigin origin,
                                   const std::string& path, TextStateBefore before,
                                   std::optional<TextEncoding> namedEncoding) {
    TextCommandOutcome outcome{command, origin, TextCommandResult::refused, path};
    if (textWorker_.busy() || view_ == nullptr) {
        reportTextOutcome(outcome);
        return false;
    }
    outcome.result = TextCommandResult::failed;
    if (!setDocPath(path)) {
        reportTextOutcome(outcome);
        return true;
    }
    const bool saving = command == TextCommand::save || command == TextCommand::saveAs;
    const bool encrypted = endsWithKind(path, "tzo");
    if (encrypted && refusedForFaultyCiphers()) {
        docPath_ = before.path;
        reportTextOutcome(outcome);
        return true;
    }
    // Save As gives the text the settings' key; Save keeps the key its file
    // was opened with; a load tries the settings' key first and asks for the
    // file's own when that one does not open it. A reload reads the file
    // under the key it was opened with.
    const FileCipher cipher = command == TextCommand::save || command == TextCommand::reopen
                                  ? fileCipher()
                                  : settingsCipher();
    const bool refusedKey =
        encrypted && ((!cipher.typedForFile && !ensureFileKey()) ||
                      (saving && !cipher.typedForFile && !confirmKeyForEncryption()));
    if (refusedKey) {
        docPath_ = before.path;
        outcome.result = TextCommandResult::refused;
        reportTextOutcome(outcome);
        return false;
    }
    auto job = std::make_shared<TextJob>();
    job->outcome = outcome;
    job->path = path;
    // After ensureFileKey, which may have put a typed key into the settings.
    job->context = textContext(cipher.typedForFile ? cipher : settingsCipher());
    job->context.keyTypedForFile = cipher.typedForFile;
    if (namedEncoding) {
        job->context.encoding = *namedEncoding;
        job->context.checkEncoding = false;
    }
    if (textWorker_.threaded()) {
        // The worker asks through the prompt that stops asking as the
        // document ends.
        job->context.prompt = &workerPrompt_;
    }
    if (saving) {
        // Taken here, on the view's thread; the worker encodes the copy.
        job->snapshot = view_->snapshot();
        job->context.source = job->snapshot.get();
    }
    if (textEvents_.started) {
        textEvents_.started(command);
    }
    textWorker_.run(
        [job, saving] {
            if (!saving) {
                job->done = tzo::fileReadProcess(job->path, job->context);
                return;
            }
            // Once encoded, the copy of the text is wiped and freed beside
            // the encryption: for a large text that took a tenth of the save.
            std::thread release;
            job->context.sourceRead = [&job, &release] {
                if (job->context.source == nullptr) {
                    return;
                }
                job->context.source = nullptr;
                try {
                    release = std::thread([&job] { job->snapshot.reset(); });
                } catch (const std::system_error&) {
                    job->snapshot.reset();
                }
            };
            job->done = tzo::fileWriteProcess(job->path, job->context);
            if (release.joinable()) {
                release.join();
            }
            job->context.sourceRead = nullptr;
            job->snapshot.reset();
        },
        [this, job, before] {
            job->outcome.result = job->done ? TextCommandResult::done : TextCommandResult::failed;
            finishTextCommand(job->outcome, job->context, before);
        });
    return true;
}

void CtzoEditorDoc::finishTextCommand(TextCommandOutcome outcome, TextFileContext& context,
                                      const TextStateBefore& before) {
    if (outcome.succeeded()) {
        takeBackTextContext(context);
        // Save keeps the text's cipher; Save As gave it the settings' one.
        if (outcome.command != TextCommand::save) {
            keepTextCipher(outcome.command == TextCommand::saveAs ? false : context.keyTypedForFile,
                           context);
        }
        if (view_ != nullptr) {
            view_->setModified(false);
        }
        // The encoding check, which otherwise moves the marks, did not run.
        if (outcome.command == TextCommand::reopen && encodingMarksListener_) {
            encodingMarksListener_(context.encoding);
        }
    } else {
        // The text the view holds is still the one from before: so are its
        // path, its framing (which a failed load never took over) and the
        // encoding it was read with, even where the encoding check had
        // switched it meanwhile.
        docPath_ = before.path;
        if (view_ != nullptr) {
            view_->setModified(before.modified);
        }
        if (context.encoding != static_cast<TextEncoding>(before.encoding) &&
            encodingMarksListener_) {
            encodingMarksListener_(static_cast<TextEncoding>(before.encoding));
        }
    }
    reportTextOutcome(outcome);
}

}  // namespace tzo
