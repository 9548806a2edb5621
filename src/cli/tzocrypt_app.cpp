/*
 * Carries out one tzocrypt run, from the argument list to the exit status. runCommand parses the
 * options, checks the ciphers, resolves key, method and encoding, and only then hands the files to
 * runBatch. There a BatchRunner does the work while the calling thread watches for an interrupt,
 * redraws the progress line and waits for the finished event. Callback and waiting loop share two
 * flags under one mutex, and the runner must be waited for before these go out of scope. Lines for
 * written files go to the output stream, errors and notes to the error stream.
 */
#include "cli/tzocrypt_app.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "cipher/cipher_dispatch.h"
#include "cipher/cipher_self_test.h"
#include "cli/cli_options.h"
#include "cli/console_reporter.h"
#include "cli/key_file.h"
#include "document/batch_runner.h"
#include "document/batch_selection.h"
#include "document/display_name.h"
#include "formats/init_file.h"
#include "formats/settings_record.h"
#include "formats/tzo_format.h"
#include "platform/secure_zero.h"
#include "platform/settings_location.h"
#include "platform/terminal.h"

namespace tzo::cli {

namespace {

using namespace std::chrono_literals;

// A reader supplied in the environment takes precedence over the process's terminal and words its
// own errors. Without one, the platform's readHiddenLine is used and its error code is turned into
// text here.
bool readFromTerminal(const CliEnvironment& environment, const std::string& prompt,
                      std::string& line, std::string& error) {
    if (environment.readHiddenLine) {
        return environment.readHiddenLine(prompt, line, error);
    }
    std::error_code failure = readHiddenLine(prompt, line);
    if (failure) {
        // This code means that there is no terminal to open, so the message names the option that
        // needs one instead of the system's wording.
        error = failure == std::errc::no_such_device_or_address
                    ? "--ask-key needs a terminal"
                    : "cannot read the key from the terminal: " + failure.message();
        return false;
    }
    return true;
}

// --ask-key: once for decryption; twice, and equal, when files may be
// encrypted, so that a typing error does not lock the files away.
bool askKey(Command command, const CliEnvironment& environment, KeyField& field,
            std::string& error) {
    std::string first;
    std::string second;
    bool ok = readFromTerminal(environment, "鍵 (key): ", first, error);
    // The test is on the command, not on the files: batch asks twice even if every name given ends
    // in "tzo".
    if (ok && command != Command::decrypt) {
        ok = readFromTerminal(environment, "もう一度 (again): ", second, error);
        if (ok && first != second) {
            error = "the two keys typed differ";
            ok = false;
        }
    }
    // The typed text is checked only after both entries agree, and the field is not written when
    // reading or comparing failed.
    ok = ok && keyFromText(first, "the typed key", field, error);
    // Failures above only clear ok instead of returning, so both strings are wiped on every
    // outcome before their memory is released.
    secureZero(first.data(), first.size());
    secureZero(second.data(), second.size());
    return ok;
}

// Method and encoding from the record unless the command line gives the
// method; the key from the record unless --key-file or --ask-key gives it.
bool takeSettings(const SettingsRecord& record, const Options& options,
                  const CliEnvironment& environment, ConsoleReporter& reporter,
                  BatchFileSettings& settings) {
    // The command line's method wins. Encoding has no option here and is taken from the record.
    settings.method = options.method.value_or(static_cast<CipherMethod>(record.method.get()));
    settings.encoding = record.encoding.get();
    // The record's key goes in first and is then overwritten by the key file or the typed key.
    // With both options set, the typed key would be the one that stands.
    settings.fileKey = record.fileKey;
    std::string error;
    if (options.keyFile && !readKeyFile(*options.keyFile, settings.fileKey, error)) {
        reporter.note(error);
        return false;
    }
    if (options.askKey && !askKey(options.command, environment, settings.fileKey, error)) {
        reporter.note(error);
        return false;
    }
    return true;
}

// No place for a settings file (no home folder to be found): none is read
// or created, least of all in the current folder, where anybody could have
// put one. A key given on the command line is enough; method and encoding
// are then the editor's defaults.
bool settingsWithoutFile(const Options& options, const CliEnvironment& environment,
                         ConsoleReporter& reporter, BatchFileSettings& settings) {
    // Either option counts as a key, even though the key itself is not read until takeSettings; a
    // bad key file still fails there.
    const bool keyGiven = options.keyFile || options.askKey;
    reporter.note(std::string("no settings file is used: HOME and XDG_CONFIG_HOME are not set and "
                              "the user has no home folder") +
                  (keyGiven ? "; the defaults stand for its method and encoding"
                            : "; give the key with --key-file or --ask-key"));
    if (!keyGiven) {
        return false;
    }
    SettingsRecord defaults;
    setDefaults(defaults);
    const bool taken = takeSettings(defaults, options, environment, reporter, settings);
    // The record holds a file key among its fields, so all of its bytes are wiped. What
    // takeSettings copied into settings stays usable.
    secureZero(recordBytes(defaults).data(), settings_layout::kRecordSize);
    return taken;
}

// Key, method and encoding come from the editor's settings file unless the
// command line says otherwise. The file is only read (created with the
// defaults when missing, as the editor does), never rewritten.
bool resolveSettings(const Options& options, const CliEnvironment& environment,
                     ConsoleReporter& reporter, BatchFileSettings& settings, bool& settingsFailed) {
    // A path from the environment replaces the editor's rule. Only when that rule also yields
    // nothing does the run go on without a file.
    const std::string path =
        environment.settingsPath.empty() ? settingsFilePath() : environment.settingsPath;
    if (path.empty()) {
        return settingsWithoutFile(options, environment, reporter, settings);
    }
    CInitFile initFile(path);
    // The record is given its defaults before loading, so its fields are defined whatever the load
    // then manages to read.
    initFile.setDefaults();
    InitLoadResult loaded = initFile.loadFile();
    for (const std::string& text : loaded.reports(displayName(path))) {
        reporter.note(text);
    }
    if (loaded.outcome == InitLoadOutcome::damaged) {
        reporter.note("the settings file " + displayName(path) +
                      " is damaged (its keys or values do not check out); it is left as it is" +
                      (options.keyFile ? "" : "; give the key with --key-file"));
        if (!options.keyFile) {
            return false;
        }
    }
    // A settings file that could not be read, or was to be created and is
    // not (or may not be on disk), fails the run even when the files
    // themselves succeed.
    settingsFailed = loaded.creationFailed() || loaded.outcome == InitLoadOutcome::unreadable ||
                     loaded.outcome == InitLoadOutcome::readError;
    // With a key at hand the run goes on, but settingsFailed is already set: if all files then
    // succeed, the exit status is still 1.
    if (loaded.outcome == InitLoadOutcome::unreadable) {
        const bool keyGiven = options.keyFile || options.askKey;
        reporter.note("cannot read the settings file " + displayName(path) +
                      (loaded.error ? ": " + loaded.error.message() : std::string()) +
                      (keyGiven ? "; its method and encoding are not used"
                                : "; give the key with --key-file or --ask-key"));
        if (!keyGiven) {
            return false;
        }
    }
    // The editor keeps this key in memory only; the file holds the factory
    // key in its place, which must not stand in for it.
    if (fileKeyNotStored(initFile.record()) && !options.keyFile && !options.askKey) {
        reporter.note("the settings file " + displayName(path) +
                      " holds no file key (the editor is set to keep it in memory only); "
                      "give the key with --key-file or --ask-key");
        return false;
    }
    return takeSettings(initFile.record(), options, environment, reporter, settings);
}

BatchDirection directionOf(Command command) {
    switch (command) {
        case Command::encrypt:
            return BatchDirection::encryptAll;
        case Command::decrypt:
            return BatchDirection::decryptAll;
        default:
            return BatchDirection::byName;
    }
}

// Runs the batch on the worker and keeps the console informed until it ends.
bool runBatch(const Options& options, const BatchFileSettings& settings,
              const CliEnvironment& environment, ConsoleReporter& reporter, std::ostream& out) {
    // The lambda refers to the caller's settings and hands out a copy at each call, so that object
    // must outlive the runner. runCommand keeps it until this function has returned.
    BatchRunner runner(reporter, [&settings] { return settings; });
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    bool ran = false;
    BatchEvents events;
    events.waitingForLock = [&reporter] { reporter.waitingForLock(); };
    events.started = [&reporter] { reporter.start(); };
    // Both flags change under the mutex, so when the loop below sees finished it also sees the
    // matching value of ran. The references captured here must stay valid until this callback has
    // returned.
    events.finished = [&](bool batchRan) {
        std::lock_guard<std::mutex> guard(mutex);
        finished = true;
        ran = batchRan;
        changed.notify_all();
    };
    // Each file that cannot be processed is reported at its turn, with the
    // batch's own reason, so only the limit is applied here.
    const BatchSelection selection =
        selectBatchFiles(options.files, {directionOf(options.command), NameChecks::atEachTurn});
    if (selection.overLimit()) {
        reporter.note("at most " + std::to_string(kMaxBatchFiles) +
                      " files per run; the rest are left out");
    }
    // An interrupt may have come while settings were read or a key was typed. Checked here, it
    // ends the run before the runner starts and before any file is touched.
    if (environment.interrupted != nullptr && environment.interrupted->load()) {
        reporter.note("中止しました。");
        return false;
    }
    BatchOptions batchOptions;
    batchOptions.direction = directionOf(options.command);
    batchOptions.replaceExisting = options.force;
    // From here on the callbacks may run at any time, so finished and ran are to be read only
    // under the mutex or after wait().
    runner.start(selection.accepted, events, batchOptions);

    bool interruptNoted = false;
    auto lastRefresh = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // The flag has no means of waking this thread, so it is polled on each pass, about every
        // 100 ms. The loop does not end here: cancelling is a request, and the worker still has to
        // finish its chunk and report. interruptNoted keeps the request and the message from being
        // repeated.
        if (environment.interrupted != nullptr && environment.interrupted->load() &&
            !interruptNoted) {
            runner.requestCancel();
            reporter.note("中止しています…");
            interruptNoted = true;
        }
        // The mutex is released during the wait, which lets the finished callback in. The
        // predicate is tested before sleeping as well, so a batch that ended early is not missed,
        // and a spurious wake-up does not end the loop.
        if (changed.wait_for(lock, 100ms, [&] { return finished; })) {
            break;
        }
        auto now = std::chrono::steady_clock::now();
        // With waits of 100 ms this holds on roughly every fifth pass, which keeps the line from
        // being redrawn at each one.
        if (now - lastRefresh >= 500ms) {
            // Drawing may be slow, and the finished callback needs the mutex, so it is not held
            // meanwhile. If the batch ends during the redraw, the predicate catches it on the next
            // wait.
            lock.unlock();
            reporter.refresh(runner.progress());
            lock.lock();
            lastRefresh = now;
        }
    }
    lock.unlock();
    // The finished event comes from inside the run, so seeing the flag does not mean the callback
    // has returned. Waiting here lets the runner come to rest before its outcomes are read, and
    // before the mutex, condition variable and flags are destroyed. They are declared after the
    // runner and so go first.
    runner.wait();
    // The progress line has to be closed before per-file lines are printed, or they would run into
    // it on a shared terminal.
    reporter.finish();

    std::vector<BatchFileOutcome> outcomes = runner.lastOutcomes();
    // Files without an outcome count as failures. If 261 files are named and 260 accepted, the
    // sizes differ and the run fails even when all 260 succeed; the same holds for files not
    // reached before a stop.
    bool allOk = ran && outcomes.size() == options.files.size();
    // --verbose lists files anywhere, --quiet nowhere; with neither, the list appears only on a
    // terminal.
    const bool listFiles = options.verbosity == Verbosity::verbose ||
                           (environment.outputIsTerminal && options.verbosity != Verbosity::quiet);
    bool existingKept = false;
    for (const BatchFileOutcome& outcome : outcomes) {
        if (outcome.status == TzoStatus::ok) {
            if (listFiles) {
                out << displayName(outcome.path) << " -> " << displayName(outcome.destination)
                    << '\n';
            }
        } else {
            allOk = false;
            // The batch has already reported each such file. This only remembers that there was
            // one, so that the hint about --force is given once and not per file.
            existingKept = existingKept || outcome.status == TzoStatus::destinationExists;
        }
    }
    if (existingKept) {
        reporter.note("existing output files were left as they are; --force replaces them");
    }
    if (interruptNoted) {
        // What became of the file that was running has been said for it.
        reporter.note("中止しました。");
    }
    return allOk;
}

}  // namespace

// Used for both --help, on the output stream with status 0, and for usage errors, on the error
// stream with status 2. Limits and exit statuses are written out as plain text, so a change to
// kMaxBatchFiles, ExitStatus or the accepted options has to be repeated here.
std::string usageText() {
    return "Usage:\n"
           "  tzocrypt encrypt [--method camellia|aes|tzo] [--force] [KEY] [OUTPUT] SOURCE...\n"
           "  tzocrypt decrypt [--force] [KEY] [OUTPUT] SOURCE.tzo...\n"
           "  tzocrypt batch [--method camellia|aes|tzo] [--force] [KEY] [OUTPUT] FILE...\n"
           "  tzocrypt --help | --version\n"
           "\n"
           "encrypt  writes each SOURCE into a .tzo file beside it: the last three\n"
           "         characters of the name become \"tzo\" (report.txt -> report.tzo).\n"
           "decrypt  restores each .tzo file under the name it had before encryption,\n"
           "         in the same folder. The method is read from the file.\n"
           "batch    decrypts every FILE whose name ends in \"tzo\" and encrypts the\n"
           "         others, as the editor does with dropped files.\n"
           "\n"
           "Key, method and text encoding default to those of the editor's settings\n"
           "file (tzoEditor.ini), which is read but never rewritten. When the editor\n"
           "is set not to store its key there, --key-file or --ask-key is needed.\n"
           "KEY is one of:\n"
           "--key-file FILE  UTF-8 text file holding the key: at most 32 characters of\n"
           "                 printable ASCII without spaces or half-width katakana; one\n"
           "                 trailing line break is ignored. Keys are never taken from\n"
           "                 the command line, where other users could see them.\n"
           "--key-file -     the same, read from standard input.\n"
           "--ask-key        type the key on the terminal, unseen: twice to encrypt,\n"
           "                 once to decrypt.\n"
           "--method NAME    camellia, aes, or tzo (AES-256, then Camellia-256).\n"
           "--force          replace output files that already exist. Without it a\n"
           "                 file whose output exists is not processed: the existing\n"
           "                 file is named on standard error and the exit status is 1.\n"
           "\n"
           "OUTPUT: on a terminal one line per file written and a progress line are\n"
           "shown; otherwise only errors.\n"
           "--quiet, -q      no per-file lines, also on a terminal.\n"
           "--verbose, -v    per-file lines also when output is not a terminal.\n"
           "\n"
           "Encrypting under the factory key (the editor's default) is refused: set a\n"
           "key of your own first. Files whose outputs would collide (two sources with\n"
           "one output, or an output that is another source of the run) are refused.\n"
           "At most 260 files per run; the rest are left out.\n"
           "\n"
           "Batches of tzocrypt and of the editor run one at a time. Ctrl-C (or SIGTERM)\n"
           "stops after the current chunk; a second one ends tzocrypt at once. An\n"
           "existing output file (with --force) is replaced only once the new one is\n"
           "complete; the part written before a stop is kept only where no file of its\n"
           "name existed, and is named on standard error.\n"
           "Before any file is touched, the cipher kernels in use are checked against\n"
           "known answers; when that check fails nothing is encrypted or decrypted.\n"
           "Exit status: 0 when every file succeeded, 1 when any failed, the settings\n"
           "file could not be read or created, or the run was interrupted, 2 on a usage\n"
           "error or a refused factory key, 3 when the cipher self-test failed.\n";
}

namespace {

// Declared ahead because runTzocrypt, defined outside this unnamed namespace, calls it before its
// body appears.
int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const CliEnvironment& environment);

}  // namespace

int runTzocrypt(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const CliEnvironment& environment) {
    // The whole run happens in this call, so that its locals are finished with before the stack is
    // scrubbed. Work on keys added directly to this function would lie in a frame that is still
    // live.
    const int status = runCommand(args, out, err, environment);
    // The key file's text and the key copies lay in frames below this one.
    scrubStack();
    return status;
}

namespace {

// The checks run from cheap to costly and stop at the first failure. Help and version need no
// settings, and the self-test comes before any key is asked for, so a failing cipher costs the
// user no typing.
int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const CliEnvironment& environment) {
    std::string error;
    std::optional<Options> options = parseOptions(args, error);
    if (!options) {
        err << "tzocrypt: " << error << "\n" << usageText();
        return kExitUsage;
    }
    if (options->command == Command::help) {
        out << usageText();
        return kExitOk;
    }
    if (options->command == Command::version) {
        // This reports the self-test without acting on it: the exit status is 0 even when the line
        // says FAILED.
        out << "tzocrypt " << TZO_VERSION << '\n'
            << "cipher paths: aes " << pathName(activeAesPath()) << ", camellia "
            << pathName(activeCamelliaPath()) << '\n'
            << "self-test: " << (cipherSelfTest().passed ? "passed" : "FAILED") << '\n';
        return kExitOk;
    }
    if (const CipherSelfTestResult& check = cipherSelfTest(); !check.passed) {
        err << "tzocrypt: cipher self-test failed (" << check.failedPath
            << "): refusing to encrypt or decrypt\n";
        return kExitSelfTest;
    }
    // Off a terminal only errors are printed, unless asked for more.
    const bool showProgress =
        environment.showProgress &&
        (environment.outputIsTerminal || options->verbosity == Verbosity::verbose);
    ConsoleReporter reporter(err, showProgress);
    // Holds the key in use until this function returns; its destructor wipes it.
    BatchFileSettings settings;
    bool settingsFailed = false;
    if (!resolveSettings(*options, environment, reporter, settings, settingsFailed)) {
        return kExitFailed;
    }
    // This has to follow resolveSettings, since the key is not known earlier. One file to encrypt
    // is enough to refuse the whole run: with a.txt and b.tzo under batch, b.tzo is not decrypted
    // either.
    if (batchEncryptsAny(options->files, directionOf(options->command)) &&
        isFactoryKey(settings.fileKey)) {
        // Its value is in the program's source: such a file is protected by
        // nothing. Decrypting under it stays possible.
        reporter.note(
            "refusing to encrypt under the factory key, which anyone with the program's source "
            "knows. Set a key of your own: give it with --key-file FILE, or set the file key in "
            "the editor's settings dialog (設定).");
        return kExitUsage;
    }
    const bool batchOk = runBatch(*options, settings, environment, reporter, out);
    // Trouble with the settings file is kept apart from the batch result, so the files are still
    // processed and only the exit status shows it.
    return batchOk && !settingsFailed ? kExitOk : kExitFailed;
}

}  // namespace

}  // namespace tzo::cli
