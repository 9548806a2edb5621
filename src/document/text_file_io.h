#pragma once

#include <functional>
#include <string>
#include <system_error>

#include "cipher/cipher_suite.h"
#include "document/line_breaks.h"
#include "document/text_view.h"
#include "document/user_prompt.h"
#include "formats/key_field.h"
#include "formats/text_encoding.h"
#include "formats/tzo_container.h"
#include "formats/tzo_format.h"

namespace tzo {

// The message texts of loading and saving a text.
namespace text_messages {
constexpr const char* kNotEditable =
    "編集できるファイルは、\n【テキストファイル】か、\n【元テキストファイル】\nだけです。";
constexpr const char* kSizeError = "エラー発生！！：CtzoEditorDoc::getFileSize";
constexpr const char* kInputError = "ファイル入力でエラー発生";
constexpr const char* kPlainReadError =
    "ファイル入力でエラー発生:CtzoEditorDoc::fileReadProcessText";
constexpr const char* kHeaderReadError = "エラー発生:CtzoEditorDoc::fileReadProcessTextTzo";
constexpr const char* kNotAText =
    "暗号化されたファイルの内容がテキストファイルではありません。\n"
    "編集できるファイルは元テキストファイルだけです。\n"
    "または、復号化に失敗しました、暗号化鍵を確認して下さい。";
constexpr const char* kDecryptReadError =
    "エラー発生:CtzoEditorDoc::fileReadProcessTextTzoDeCryptkkkkkkkkkkkkkkkkkkkkkkkk";
constexpr const char* kTruncatedText =
    "暗号化されたファイルが途中で切れています。\n読み込めた部分だけを表示します。";
constexpr const char* kCutAtZero =
    "テキストの途中にNUL文字（コード0）があるため、そこから後ろは読み込んでいません。\n"
    "このまま保存すると、その部分は失われます。";
constexpr const char* kChangesOnSave =
    "このテキストには、同じ文字に二つのコードがある文字（NEC・IBM拡張文字）が、"
    "保存に使うのとは別のコードで書かれています。\n"
    "このまま保存すると、それらの文字のコードが変わります。";
constexpr const char* kOutputError = "ファイル出力でエラー発生";
constexpr const char* kPlainWriteError = "エラー発生:CtzoEditorDoc::fileWriteProcessText";
constexpr const char* kEncryptedWriteError =
    "エラー発生:CtzoEditorDoc::CtzoEditorDoc::fileWriteProcessTextTzoEnCrypt";
constexpr const char* kAskFileKey = "このファイルの暗号化鍵を入力して下さい。";
constexpr const char* kNotSavable =
    "保存できるファイルは、\n名前の最後が「txt」の【テキストファイル】か、\n"
    "「tzo」の【暗号化ファイル】だけです。\n保存しませんでした。";
}  // namespace text_messages

// Plain texts of 4 GiB or more cannot be held and are refused.
constexpr std::int64_t kMaxPlainTextBytes = (std::int64_t{1} << 32) - 1;

// The long steps of loading and saving a large text, for a progress display.
enum class TextFileStep { decrypting, encoding, encrypting };

// How the view's text sat in the file it was loaded from, so that saving it
// unchanged gives that file's bytes back. A new text is framed as the editor
// frames every text it writes: one terminator, and encrypted content always
// begins with the encoding's mark.
struct TextFraming {
    // Zero characters after the text: the terminator, or none for a file
    // that had none.
    std::size_t terminators = 1;
    // The text came from encrypted content and holds its mark as a leading
    // U+FEFF, or had none: an encrypted save writes a mark only for U+FEFF.
    bool markFromFile = false;
};

// What loading and saving a text share with the document: the settings they
// read (and the encoding, which the encoding check may change), the cipher
// suite, the header blocks of the last encrypted text and the line-break
// style of the text in the editor.
struct TextFileContext {
    UserPrompt* prompt = nullptr;
    TextView* view = nullptr;
    // What a save writes when it is not read from the view: the copy a save
    // on the worker takes on the view's thread.
    const TextSource* source = nullptr;
    // Called on the saving thread as soon as the text has been read from
    // `source`, which the save then needs no more.
    std::function<void()> sourceRead;
    CCipherSuite* suite = nullptr;
    TextEncoding encoding = TextEncoding::ANSI;
    // False: a load decodes as `encoding` without the encoding check and its
    // question, as when the user names the encoding.
    bool checkEncoding = true;
    CipherMethod method = CipherMethod::camellia;
    KeyField fileKey{};
    // Set by a load that opened the file under a key the user typed for it:
    // fileKey and method are then that key and the file's method.
    bool keyTypedForFile = false;
    TzoHeaderBlock headerBlock;
    TzoInfoBlock infoBlock;
    LineBreakStyle lineBreaks = LineBreakStyle::crlf;
    TextFraming framing;
    // Called when the encoding check changed the setting so that the encoding
    // menu's check marks must follow.
    std::function<void(TextEncoding)> encodingMarksChanged;
    // Called on the thread that loads or saves, during the long steps: `done`
    // of `total` (UTF-16 units while encoding, content bytes otherwise).
    // False asks a load to stop; a save always runs to its end, so that the
    // answer of a window being closed cannot leave a save half done.
    std::function<bool(TextFileStep step, std::int64_t done, std::int64_t total)> progress;

    ~TextFileContext();
};

// A message followed by the system's reason, when there is one.
std::string withReason(const char* text, const std::error_code& error);
// A message, then a line "file: reason" naming the file concerned.
std::string withPathAndReason(const char* text, const std::string& path,
                              const std::error_code& error);

// Reports the chunks of a decryption or encryption of `total` content bytes
// to context.progress as `step`; empty when nobody listens.
TzoChunkObserver chunkProgress(const TextFileContext& context, TextFileStep step,
                               std::int64_t total);

// Loads the file at `path` into the view: "…txt" as a plain text, "…tzo" as
// an encrypted one. False, with the reason shown, when nothing was loaded;
// the view then keeps its text. A load the user stopped (through
// context.progress or the view) is false without a message. A .tzo file that
// context.fileKey does not open asks for that file's key until one opens it
// (then keyTypedForFile is set) or the user cancels (false, no message).
bool fileReadProcess(const std::string& path, TextFileContext& context);

// Saves the view's text to `path`: "…txt" as a plain text, "…tzo"
// encrypted. The old file is replaced only once the new one is complete and
// on disk. False, with the reason shown, when the file was not written.
bool fileWriteProcess(const std::string& path, TextFileContext& context);

}  // namespace tzo
