/*
 * Saves a text by the ending of its path: a sink pulls the text out of the view, or out of a copy
 * made for the worker, and encodes it piece by piece. The finished bytes then go to an atomic file
 * writer or to the encryption. A failure is shown through the context's prompt and returned as
 * false. The context's header and info blocks are replaced only after an encrypted save has
 * succeeded.
 */
#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "cipher/key_bytes.h"
#include "document/display_name.h"
#include "document/text_file_io.h"
#include "formats/tzo_container.h"
#include "platform/file_io.h"

namespace tzo {

namespace {

using namespace text_messages;

// How many UTF-16 units are encoded between two progress reports.
constexpr std::size_t kEncodingReportUnits = std::size_t{1} << 20;

// Encodes the view's text as the view hands it over, piece by piece, and
// reports how far it is.
class EncodingSink final : public TextSink {
  public:
    EncodingSink(TextEncoding encoding, TextFileKind kind, const TextFileContext& context)
        : encoding_(encoding),
          kind_(kind),
          context_(context),
          encoder_(encoding, kind, 0, context.framing.terminators) {}

    void expect(std::size_t units) override {
        // Starts a new encoder now that the length is known, which drops anything appended before;
        // so this has to come ahead of the first piece.
        encoder_ = TextEncoder(encoding_, kind_, units, context_.framing.terminators);
        expected_ = units;
    }
    void append(std::u16string_view piece) override {
        encoder_.append(piece);
        advance(piece.size());
    }
    void appendLines(std::u16string_view piece, std::u16string_view lineBreak) override {
        encoder_.appendLines(piece, kParagraphSeparator, lineBreak);
        // Counts a line break as the one separator unit it has in the piece, however long
        // `lineBreak` is, to stay in step with the text's own length.
        advance(piece.size());
    }
    // Moves the result out of the encoder, so it is called once, after the last piece.
    ScratchBytes finish() { return std::move(encoder_).finish(); }

  private:
    void advance(std::size_t units) {
        done_ += units;
        // Reports come only at piece ends. With pieces of 700,000 units the first comes at
        // 1,400,000, past the threshold of 1,048,576, and the next is due from 2,448,576.
        if (context_.progress && done_ >= nextReport_) {
            nextReport_ = done_ + kEncodingReportUnits;
            // The answer is ignored, since a save is not stopped. The larger of the two counts is
            // the total, so that `done` never exceeds it.
            context_.progress(TextFileStep::encoding, static_cast<std::int64_t>(done_),
                              static_cast<std::int64_t>(std::max(expected_, done_)));
        }
    }

    TextEncoding encoding_;
    TextFileKind kind_;
    const TextFileContext& context_;
    TextEncoder encoder_;
    std::size_t expected_ = 0;
    std::size_t done_ = 0;
    std::size_t nextReport_ = kEncodingReportUnits;
};

ScratchBytes encodedViewText(TextFileContext& context, TextFileKind kind) {
    if (kind == TextFileKind::encrypted && context.framing.markFromFile) {
        kind = TextFileKind::plain;  // the mark as the loaded text had it
    }
    EncodingSink sink(effectiveEncoding(context.encoding), kind, context);
    if (context.source != nullptr) {
        context.source->readText(sink);
        // Only after readText has returned: the callback may clear context.source and free the
        // copy, and from here on the sink's encoded bytes are enough.
        if (context.sourceRead) {
            context.sourceRead();
        }
    } else {
        context.view->readText(sink);
    }
    return sink.finish();
}

bool writePlainText(const std::string& path, TextFileContext& context) {
    const ScratchBytes bytes = encodedViewText(context, TextFileKind::plain);
    AtomicFileWriter out;
    if (std::error_code ec = out.open(path)) {
        context.prompt->showMessage(withPathAndReason(kOutputError, path, ec), MessageStyle::plain);
        return false;
    }
    std::error_code ec = out.write(bytes.data(), bytes.size());
    // Commits only a complete write; an error from either step ends in the same branch below,
    // which abandons the new file.
    if (!ec) {
        ec = out.commit(defaultFileMode(), true, SyncPolicy::always);
    }
    if (ec) {
        out.abandon();
        context.prompt->showMessage(withPathAndReason(kPlainWriteError, path, ec),
                                    MessageStyle::error);
        return false;
    }
    return true;
}

bool writeEncryptedText(const std::string& path, TextFileContext& context) {
    // The mark, the encoded text and its terminator form the plaintext.
    ScratchBytes sealed = encodedViewText(context, TextFileKind::encrypted);
    // Works on a copy, so that a failed save leaves the context's block as it was.
    TzoInfoBlock info = context.infoBlock;  // its encoding byte stays as last held
    info.setSourceSuffix({'t', 'x', 't'});
    KeyBytes key = makeKeyBytes(context.fileKey.data());
    const auto length = static_cast<std::int64_t>(sealed.size());
    TzoResult result =
        encryptBytesToFile(sealed.data(), length, path, info, context.method, key, *context.suite,
                           chunkProgress(context, TextFileStep::encrypting, length));
    // Given up before the result is looked at, so that the encoded text is not held while a
    // message waits for the user.
    sealed.release();
    switch (result.status) {
        case TzoStatus::ok:
            context.headerBlock = result.header;
            context.infoBlock = result.info;
            return true;
        case TzoStatus::destinationOpenFailed:
            context.prompt->showMessage(withPathAndReason(kOutputError, path, result.error),
                                        MessageStyle::plain);
            return false;
        case TzoStatus::readBackDiffers:
            context.prompt->showMessage(
                withPathAndReason(tzoStatusText(result.status), path, result.error),
                MessageStyle::error);
            return false;
        default:
            context.prompt->showMessage(withPathAndReason(kEncryptedWriteError, path, result.error),
                                        MessageStyle::error);
            return false;
    }
}

}  // namespace

bool fileWriteProcess(const std::string& path, TextFileContext& context) {
    if (endsWithKind(path, "txt")) {
        return writePlainText(path, context);
    }
    if (endsWithKind(path, "tzo")) {
        return writeEncryptedText(path, context);
    }
    context.prompt->showMessage(kNotSavable, MessageStyle::information);
    return false;
}

}  // namespace tzo
