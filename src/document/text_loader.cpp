/*
 * Loads a text file into the editor's view, choosing the plain or the encrypted reader by the
 * ending of the path. Both readers fetch the whole content into a scratch buffer and finish in one
 * shared step, which checks the encoding, decodes, hands the text to the view and then records
 * framing and line breaks in the context. The encrypted reader first settles the key, asking until
 * one fits or the user gives up, and keeps the info block that a later save starts from. Read
 * errors are shown where they occur, so the caller learns only true or false.
 */
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "cipher/key_bytes.h"
#include "document/display_name.h"
#include "document/text_file_io.h"
#include "formats/encoding_check.h"
#include "formats/text_detector.h"
#include "formats/tzo_container.h"
#include "platform/file_io.h"
#include "platform/locked_memory.h"
#include "platform/scratch_bytes.h"
#include "platform/secure_zero.h"
#include "platform/utf8_survey.h"

namespace tzo {

namespace {

using namespace text_messages;

// The encoding check asks through the document's message boxes.
class PromptAsker final : public Asker {
  public:
    explicit PromptAsker(UserPrompt& prompt) : prompt_(prompt) {}
    bool askOkCancel(std::string_view question) override {
        return prompt_.showMessage(std::string(question), MessageStyle::question) ==
               MessageAnswer::ok;
    }
    void inform(std::string_view message) override {
        prompt_.showMessage(std::string(message), MessageStyle::plain);
    }

  private:
    UserPrompt& prompt_;
};

// The encoding check, decoding and hand-over to the view, shared by both
// readers. The stored bytes are wiped and released as soon as they are
// decoded, so that a large text is not held three times over. False when
// the user stopped the view's hand-over.
bool handOver(ScratchBytes&& bytes, TextFileKind kind, TextFileContext& context) {
    // The check and the decoder ask the same of a UTF-8 text: one survey,
    // taken when first asked, answers both.
    const Utf8Survey survey(withoutLastZero(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    // The check has to come before decodeText, which reads context.encoding; the marks callback
    // runs only when the check returned a mark and a callback is set.
    if (context.checkEncoding) {
        PromptAsker asker(*context.prompt);
        EncodingCheckResult check = checkTextEncoding(context.encoding, bytes.data(),
                                                      detectionCount(bytes.size()), asker, &survey);
        if (check.checkMark && context.encodingMarksChanged) {
            context.encodingMarksChanged(*check.checkMark);
        }
    }
    DecodedText decoded = decodeText(context.encoding, bytes.bytes(), &survey);
    // The survey was built on a view of these bytes, so they may go only after its last use, which
    // is the decoding above. From here on the messages can wait for the user without the stored
    // bytes in memory.
    bytes.release();
    if (decoded.cutAtZero) {
        context.prompt->showMessage(kCutAtZero, MessageStyle::information);
    }
    if (decoded.changesOnSave) {
        context.prompt->showMessage(kChangesOnSave, MessageStyle::information);
    }
    // Both values are taken from decoded before its text is moved into the view; after the move
    // the text can no longer be examined.
    const LineBreakStyle lineBreaks = detectLineBreakStyle(decoded.text);
    const TextFraming framing{decoded.terminators, kind == TextFileKind::encrypted};
    if (!context.view->setText(std::move(decoded.text))) {
        return false;
    }
    // Written only once the view has taken the text, so a stopped hand-over leaves the framing and
    // line break style of the previous text in the context.
    context.framing = framing;
    context.lineBreaks = lineBreaks;
    return true;
}

// A directory counts as a failure just like a path that stat cannot reach, and size is then left
// untouched.
bool fileSize(const std::string& path, std::int64_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    size = static_cast<std::int64_t>(st.st_size);
    return true;
}

bool readPlainText(const std::string& path, TextFileContext& context) {
    UserPrompt& prompt = *context.prompt;
    std::int64_t size = 0;
    if (!fileSize(path, size)) {
        prompt.showMessage(kSizeError, MessageStyle::error);
        prompt.showMessage(kInputError, MessageStyle::error);
        return false;
    }
    // The limit is tested before the buffer is allocated, so an oversized file costs no memory. A
    // file of exactly kMaxPlainTextBytes is still read.
    if (size > kMaxPlainTextBytes) {
        prompt.showMessage(kInputError, MessageStyle::error);
        return false;
    }
    InputFile file;
    if (std::error_code ec = file.open(path)) {
        prompt.showMessage(withReason(kInputError, ec), MessageStyle::error);
        return false;
    }
    ScratchBytes bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    if (std::error_code ec = file.read(bytes.data(), bytes.capacity(), got)) {
        prompt.showMessage(withReason(kPlainReadError, ec), MessageStyle::error);
        return false;
    }
    // A file that shrank since its size was taken gives what it still holds.
    bytes.setSize(got);
    return handOver(std::move(bytes), TextFileKind::plain, context);
}

// Opens under the key of the context, then under keys the user types for
// this file, until one fits or the user cancels (status cancelled).
TzoResult openUnderFileKey(const std::string& path, TzoReader& reader, TextFileContext& context) {
    // The first try uses the key already in the context, so files that share a key open without a
    // question. If it fits, context.method and keyTypedForFile stay as they were.
    TzoResult head = reader.open(path, makeKeyBytes(context.fileKey.data()), *context.suite);
    // Only a wrong key leads to another question. Any other status, such as a failed open, ends
    // the loop and goes to the caller as it is.
    while (head.status == TzoStatus::wrongKey) {
        // A new box for each round, so a rejected key does not stay behind as the start of the
        // next entry.
        LockedBox<KeyField> typed;
        if (context.prompt->askKey(kAskFileKey, *typed, KeyEntry::once) != MessageAnswer::ok) {
            head.status = TzoStatus::cancelled;
            break;
        }
        head = reader.open(path, makeKeyBytes(typed->data()), *context.suite);
        // The typed key replaces the context's key only after it has opened the file. The method
        // is taken from the same header, because writeEncryptedText encrypts with context.fileKey
        // and context.method.
        if (head.status == TzoStatus::ok) {
            context.fileKey = *typed;
            context.method = reader.header().method();
            context.keyTypedForFile = true;
        }
    }
    return head;
}

bool readEncryptedText(const std::string& path, TextFileContext& context) {
    UserPrompt& prompt = *context.prompt;
    std::int64_t size = 0;
    // The size itself is not needed here, since contentRoom gives the buffer's size later; the
    // call turns away a missing path or a directory before any key is asked for.
    if (!fileSize(path, size)) {
        prompt.showMessage(kSizeError, MessageStyle::error);
        prompt.showMessage(kInputError, MessageStyle::plain);
        return false;
    }
    TzoReader reader;
    TzoResult head = openUnderFileKey(path, reader, context);
    switch (head.status) {
        case TzoStatus::ok:
            break;
        case TzoStatus::cancelled:
            return false;
        case TzoStatus::sourceOpenFailed:
            prompt.showMessage(withReason(kInputError, head.error), MessageStyle::plain);
            return false;
        case TzoStatus::headerMissing:
        case TzoStatus::sourceReadFailed:
            prompt.showMessage(withReason(kHeaderReadError, head.error), MessageStyle::error);
            return false;
        default:
            // A foreign method byte or a wrong key: the info block is no text's.
            prompt.showMessage(kNotAText, MessageStyle::plain);
            return false;
    }
    context.headerBlock = reader.header();
    context.infoBlock = reader.info();
    const std::array<std::uint8_t, 3> suffix = reader.info().sourceSuffix();
    // The comparison is exact and covers three bytes, so a stored suffix of "TXT" is refused as
    // well.
    if (std::memcmp(suffix.data(), "txt", 3) != 0) {
        prompt.showMessage(kNotAText, MessageStyle::plain);
        return false;
    }

    ScratchBytes bytes(reader.contentRoom());
    TzoResult body = reader.readInto(
        bytes.data(), chunkProgress(context, TextFileStep::decrypting, reader.info().length()));
    // The buffer is as large as contentRoom, but only the bytes really written count as text;
    // after a truncated read this is the part that was recovered.
    bytes.setSize(static_cast<std::size_t>(body.written));
    // These two statuses discard what was decrypted. A cancelled read gets no message, as the user
    // asked for it, while a truncated one goes on to the view.
    if (body.status == TzoStatus::sourceReadFailed || body.status == TzoStatus::cancelled) {
        bytes.release();
        if (body.status == TzoStatus::sourceReadFailed) {
            prompt.showMessage(withReason(kDecryptReadError, body.error), MessageStyle::error);
        }
        return false;
    }
    if (!handOver(std::move(bytes), TextFileKind::encrypted, context)) {
        return false;
    }
    // Told only after the view has taken the text, so the user is not warned about a text that
    // never appeared.
    if (body.status == TzoStatus::truncated) {
        prompt.showMessage(kTruncatedText, MessageStyle::information);
    }
    return true;
}

}  // namespace

// Wipes the key when the context goes, whichever way the load or save ended.
TextFileContext::~TextFileContext() {
    secureZero(fileKey.data(), fileKey.size());
}

std::string withReason(const char* text, const std::error_code& error) {
    std::string message = text;
    // An error code of zero adds nothing, so callers can pass a status's error without testing it
    // first.
    if (error) {
        message += '\n';
        message += error.message();
    }
    return message;
}

std::string withPathAndReason(const char* text, const std::string& path,
                              const std::error_code& error) {
    return std::string(text) + '\n' + fileLine(path, error);
}

TzoChunkObserver chunkProgress(const TextFileContext& context, TextFileStep step,
                               std::int64_t total) {
    if (!context.progress) {
        return {};
    }
    // The observer keeps its own running sum, since it is told only the size of each chunk: chunks
    // of 100 and 50 report 100, then 150. It refers to the context, which must outlive it.
    return [&context, step, total, done = std::int64_t{0}](std::int64_t chunkBytes) mutable {
        done += chunkBytes;
        const bool goOn = context.progress(step, done, total);
        // Only decrypting can be stopped from the progress callback. While encrypting, a false
        // from it is overruled and the write runs to its end.
        return goOn || step != TextFileStep::decrypting;
    };
}

bool fileReadProcess(const std::string& path, TextFileContext& context) {
    if (endsWithKind(path, "txt")) {
        return readPlainText(path, context);
    }
    if (endsWithKind(path, "tzo")) {
        return readEncryptedText(path, context);
    }
    context.prompt->showMessage(kNotEditable, MessageStyle::information);
    return false;
}

}  // namespace tzo
