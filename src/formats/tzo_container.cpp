#include "formats/tzo_container.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "formats/chunk_pipeline.h"
#include "formats/tzo_read_back.h"
#include "platform/code_page.h"
#include "platform/file_view.h"
#include "platform/secure_zero.h"

namespace tzo {

namespace {

using tzo_format::kBlockSize;
using tzo_format::kChunkSize;
using tzo_format::kHeaderBytes;

// Bytes read, ciphered and written together: small enough to stay in a
// core's second-level cache, large enough that each system call is worth it.
constexpr std::size_t kCacheStep = std::size_t{256} << 10;

std::error_code changedWhileReading() {
    return std::make_error_code(std::errc::io_error);
}

// Where the plaintext of an encryption comes from: the caller's bytes in
// memory, or a file, viewed where that works and read otherwise. Read from
// several threads at once, at different offsets.
struct PlainSource {
    const std::uint8_t* bytes = nullptr;
    std::int64_t length = 0;
    InputFile* file = nullptr;       // read when there are no `bytes`
    const FileView* view = nullptr;  // the file's bytes, when it could be viewed
};

std::int64_t chunkCount(std::int64_t bytes) {
    const auto chunk = static_cast<std::int64_t>(kChunkSize);
    return bytes <= 0 ? 0 : (bytes + chunk - 1) / chunk;
}

ChunkOutcome failedChunk(TzoStatus status, std::error_code error) {
    ChunkOutcome outcome;
    outcome.failed = true;
    outcome.failure = static_cast<int>(status);
    outcome.error = error;
    return outcome;
}

// Views the first `size` bytes of `file` in `view` when its `content` (the
// bytes to be ciphered) takes a chunk or more; below that, one read costs
// less than mapping the file and letting it go again. Null when the file is
// to be read instead.
const FileView* viewWorthIt(std::optional<FileView>& view, const InputFile& file, std::int64_t size,
                            std::int64_t content) {
    if (content < static_cast<std::int64_t>(kChunkSize)) {
        return nullptr;
    }
    view.emplace(file.descriptor(), size);
    return view->empty() ? nullptr : &*view;
}

// Lets the pages of a viewed file go from the process, eight chunks at a
// time, once every worker is done with them: `content` is the view's offset
// of the content, `index` the chunk just completed, in order. Chunks are let
// go of only when those before them are done as well, since a worker
// faulting in a page of its own may map pages of the next chunk along with
// it, and those would stay. Letting go interrupts every core that runs a
// worker, hence not for each chunk.
void releaseChunks(const FileView* view, std::int64_t content, std::int64_t index) {
    constexpr std::int64_t kChunksAtOnce = 8;
    if (view != nullptr && (index + 1) % kChunksAtOnce == 0) {
        const auto chunk = static_cast<std::int64_t>(kChunkSize);
        view->release(content + (index + 1 - kChunksAtOnce) * chunk,
                      static_cast<std::size_t>(kChunksAtOnce * chunk));
    }
}

// Encrypts the `count` bytes at `bytes` into `buffer` as far as they fill
// whole blocks, and copies the rest there.
void encryptWholeBlocks(const std::uint8_t* bytes, std::size_t count, std::uint8_t* buffer,
                        const CCipherSuite& cipher) {
    const std::size_t whole = count / kBlockSize * kBlockSize;
    cipher.encryptBlocks(bytes, buffer, whole / kBlockSize);
    std::memcpy(buffer + whole, bytes + whole, count - whole);
}

// Fills `buffer` with up to `count` plaintext bytes from `offset` of the
// source, encrypted and padded to whole blocks; `got` tells how many bytes
// of plaintext were there. Plaintext in memory or in a viewed file is
// encrypted where it lies, which spares copying it into the buffer first.
// A view that no longer has the bytes (the file was cut short meanwhile, or
// its pages could not be read in) leaves the file to be read as it is now.
std::error_code encryptStep(const PlainSource& source, std::int64_t offset, std::size_t count,
                            std::uint8_t* buffer, const CCipherSuite& cipher, std::size_t& got) {
    got = static_cast<std::size_t>(
        std::clamp<std::int64_t>(source.length - offset, 0, static_cast<std::int64_t>(count)));
    std::size_t inPlace = got % kBlockSize;  // bytes copied into the buffer, encrypted there
    auto encrypt = [&](const std::uint8_t* bytes, std::size_t n) {
        encryptWholeBlocks(bytes, n, buffer, cipher);
    };
    if (source.bytes != nullptr) {
        encrypt(source.bytes + offset, got);
    } else if (source.view == nullptr || !source.view->read(offset, got, encrypt)) {
        if (std::error_code ec = source.file->readAt(offset, buffer, count, got)) {
            return ec;
        }
        inPlace = got;
    }
    const std::size_t from = got - inPlace;
    const auto padded = static_cast<std::size_t>(roundUpToBlock(static_cast<std::int64_t>(got)));
    std::memset(buffer + got, 0, padded - got);
    cipher.encryptBlocks(buffer + from, buffer + from, (padded - from) / kBlockSize);
    return {};
}

// Whether a viewed file ends before the view does now. Its last page then
// read as zeros past the new end rather than failing.
bool viewCutShort(const PlainSource& source) {
    std::int64_t size = 0;
    return source.view != nullptr && (source.file->size(size) || size < source.view->length());
}

// Writes header and encrypted info block, then the content. Chunks are
// independent, so they are read, encrypted and written by several workers;
// progress and the cancel check still follow chunk order.
TzoResult writeContainer(AtomicFileWriter& out, const PlainSource& source, std::int64_t length,
                         CipherMethod method, TzoInfoBlock info, const KeyBytes& key,
                         CCipherSuite& suite, const TzoChunkObserver& observer) {
    TzoResult result;
    result.destination = out.path();
    result.header = TzoHeaderBlock::forMethod(method);
    info.setLength(length);
    info.clearReservedBytes();
    result.info = info;
    if (!isKnownMethod(method)) {
        // The suite leaves blocks of an unknown method untouched: writing
        // them would store the plaintext under a .tzo name.
        result.status = TzoStatus::unknownMethod;
        return result;
    }

    suite.setMethod(method);
    suite.setKey(key.data());
    std::uint8_t head[kHeaderBytes];
    std::memcpy(head, result.header.bytes.data(), kBlockSize);
    suite.encryptBlock(info.bytes.data(), head + kBlockSize);
    if (std::error_code ec = out.write(head, sizeof(head))) {
        result.status = TzoStatus::writeFailed;
        result.error = ec;
        return result;
    }

    out.reserve(kHeaderBytes + roundUpToBlock(length));
    const CCipherSuite& cipher = suite;
    auto process = [&](std::int64_t index, std::uint8_t* buffer) {
        const std::int64_t offset = index * static_cast<std::int64_t>(kChunkSize);
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kChunkSize), length - offset));
        ChunkOutcome outcome;
        // A chunk is encrypted and written a step at a time, so that the
        // bytes the cipher puts out are still in the core's cache when the
        // kernel copies them out.
        std::size_t got = 0;
        while (got < want) {
            const std::size_t step = std::min(kCacheStep, want - got);
            std::size_t stepGot = 0;
            if (std::error_code ec = encryptStep(source, offset + static_cast<std::int64_t>(got),
                                                 step, buffer + got, cipher, stepGot)) {
                return failedChunk(TzoStatus::sourceReadFailed, ec);
            }
            if (stepGot == 0) {
                break;
            }
            auto padded =
                static_cast<std::size_t>(roundUpToBlock(static_cast<std::int64_t>(stepGot)));
            if (std::error_code ec = out.writeAt(
                    kHeaderBytes + offset + static_cast<std::int64_t>(got), buffer + got, padded)) {
                return failedChunk(TzoStatus::writeFailed, ec);
            }
            outcome.outputBytes += static_cast<std::int64_t>(padded);
            got += stepGot;
            if (stepGot < step) {
                break;
            }
        }
        outcome.inputBytes = static_cast<std::int64_t>(got);
        outcome.last = got < want;
        return outcome;
    };
    std::int64_t done = 0;  // plaintext bytes consumed, in chunk order
    auto completed = [&](std::int64_t index, const ChunkOutcome& outcome) {
        releaseChunks(source.view, 0, index);
        if (outcome.failed) {
            result.status = static_cast<TzoStatus>(outcome.failure);
            result.error = outcome.error;
            return false;
        }
        done += outcome.inputBytes;
        result.written += outcome.outputBytes;
        const bool more = !outcome.last && done < length;
        if (outcome.outputBytes > 0 && observer && !observer(outcome.outputBytes) && more) {
            result.status = TzoStatus::cancelled;
            return false;
        }
        return more;
    };
    ChunkPipeline::run(chunkCount(length), kChunkSize, process, completed);

    if (result.status == TzoStatus::cancelled) {
        // Workers may have written chunks beyond the one cancelled after.
        if (std::error_code ec = out.truncate(kHeaderBytes + result.written)) {
            result.status = TzoStatus::writeFailed;
            result.error = ec;
        }
    } else if (result.status == TzoStatus::ok && (done < length || viewCutShort(source))) {
        // The source became shorter than the size taken before reading it.
        result.status = TzoStatus::sourceReadFailed;
        result.error = changedWhileReading();
    }
    return result;
}

// Decrypts the content of an opened container; `sink` receives the kept
// bytes at their offsets in the content. Only what the file held when it was
// opened is read. With `into` (room for every whole block the file holds),
// each chunk is read and decrypted right where it belongs instead, and no
// sink is called.
using Sink = TzoReader::Sink;

// The bytes of content a file of `fileSize` holds for the recorded length:
// whole blocks, as far as the file reaches.
std::int64_t contentAvailable(std::int64_t fileSize, std::int64_t length) {
    return std::min(roundUpToBlock(std::max<std::int64_t>(length, 0)),
                    std::max<std::int64_t>(0, fileSize - kHeaderBytes));
}

// Reads the `count` bytes of content at `at` and decrypts their whole blocks
// into `buffer`; `got` tells how many bytes were there. Out of the file's
// view where it still holds them all, otherwise read as the file is now.
std::error_code decryptStep(InputFile& file, const FileView* view, std::int64_t at,
                            std::size_t count, std::uint8_t* buffer, const CCipherSuite& suite,
                            std::size_t& got) {
    auto decrypt = [&](const std::uint8_t* bytes, std::size_t n) {
        suite.decryptBlocks(bytes, buffer, n / kBlockSize);
    };
    if (view != nullptr && view->read(kHeaderBytes + at, count, decrypt)) {
        got = count;
        return {};
    }
    if (std::error_code ec = file.readAt(kHeaderBytes + at, buffer, count, got)) {
        return ec;
    }
    // A block cut off by the end of the file cannot be decrypted.
    suite.decryptBlocks(buffer, buffer, got / kBlockSize);
    return {};
}

// Reads and decrypts the `want` bytes of chunk content at `offset` for a
// sink a step at a time, so that what the cipher puts out is still in the
// core's cache when the sink copies it on. (Whole chunks at once left the
// kernel copying them out of memory, and holding the output file's lock
// that much longer while the other workers waited for it.)
ChunkOutcome decryptToSink(InputFile& file, const FileView* view, std::int64_t length,
                           std::int64_t offset, std::size_t want, std::uint8_t* buffer,
                           const CCipherSuite& suite, const Sink& sink) {
    ChunkOutcome outcome;
    std::size_t got = 0;
    while (got < want) {
        const std::int64_t at = offset + static_cast<std::int64_t>(got);
        const std::size_t step = std::min(kCacheStep, want - got);
        std::size_t stepGot = 0;
        if (std::error_code ec = decryptStep(file, view, at, step, buffer, suite, stepGot)) {
            return failedChunk(TzoStatus::sourceReadFailed, ec);
        }
        const auto keep = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(stepGot / kBlockSize * kBlockSize), length - at));
        if (keep > 0) {
            if (std::error_code ec = sink(at, buffer, keep)) {
                return failedChunk(TzoStatus::writeFailed, ec);
            }
        }
        outcome.outputBytes += static_cast<std::int64_t>(keep);
        got += stepGot;
        if (stepGot < step) {
            break;
        }
    }
    outcome.inputBytes = static_cast<std::int64_t>(got);
    outcome.last = got < want;
    return outcome;
}

// The content bytes to keep of a viewed file that another process may have
// cut short while it was read: its last page then read as zeros past the
// new end. Only the whole blocks the file still holds count.
std::int64_t keptOfViewed(const InputFile& file, std::int64_t fileSize, std::int64_t written) {
    std::int64_t now = fileSize;
    if (file.size(now) || now >= fileSize) {
        return written;
    }
    const std::int64_t whole =
        std::max<std::int64_t>(0, now - kHeaderBytes) / kBlockSize * kBlockSize;
    return std::min(written, whole);
}

TzoResult decryptContent(InputFile& file, std::int64_t fileSize, const TzoInfoBlock& info,
                         const CCipherSuite& suite, const Sink& sink,
                         const TzoChunkObserver& observer, std::uint8_t* into = nullptr) {
    TzoResult result;
    result.info = info;
    const std::int64_t length = info.length() > 0 ? info.length() : 0;
    const std::int64_t available = contentAvailable(fileSize, length);
    std::optional<FileView> fileView;
    const FileView* view = viewWorthIt(fileView, file, fileSize, available);

    auto process = [&](std::int64_t index, std::uint8_t* workerBuffer) {
        const std::int64_t offset = index * static_cast<std::int64_t>(kChunkSize);
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kChunkSize), available - offset));
        if (into == nullptr) {
            return decryptToSink(file, view, length, offset, want, workerBuffer, suite, sink);
        }
        ChunkOutcome outcome;
        std::size_t got = 0;
        if (std::error_code ec = decryptStep(file, view, offset, want, into + offset, suite, got)) {
            return failedChunk(TzoStatus::sourceReadFailed, ec);
        }
        outcome.inputBytes = static_cast<std::int64_t>(got);
        outcome.last = got < want;
        const auto keep = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(got / kBlockSize * kBlockSize), length - offset));
        outcome.outputBytes = static_cast<std::int64_t>(keep);
        return outcome;
    };
    auto completed = [&](std::int64_t index, const ChunkOutcome& outcome) {
        releaseChunks(view, kHeaderBytes, index);
        if (outcome.failed) {
            result.status = static_cast<TzoStatus>(outcome.failure);
            result.error = outcome.error;
            return false;
        }
        result.written += outcome.outputBytes;
        const bool more = !outcome.last && result.written < length;
        if (outcome.outputBytes > 0 && observer && !observer(outcome.outputBytes) && more) {
            result.status = TzoStatus::cancelled;
            return false;
        }
        return more;
    };
    ChunkPipeline::run(chunkCount(available), into != nullptr ? kBlockSize : kChunkSize, process,
                       completed);
    if (view != nullptr && result.status == TzoStatus::ok) {
        result.written = keptOfViewed(file, fileSize, result.written);
    }
    if (result.status == TzoStatus::ok && result.written < length) {
        result.status = TzoStatus::truncated;
    }
    return result;
}

// Reads and checks header and info block of an open container.
TzoResult readHead(InputFile& file, const KeyBytes& key, CCipherSuite& suite) {
    TzoResult result;
    std::uint8_t head[kHeaderBytes];
    std::size_t got = 0;
    if (std::error_code ec = file.readAt(0, head, sizeof(head), got)) {
        result.status = TzoStatus::sourceReadFailed;
        result.error = ec;
        return result;
    }
    if (got < sizeof(head)) {
        result.status = TzoStatus::headerMissing;
        return result;
    }
    std::memcpy(result.header.bytes.data(), head, kBlockSize);
    std::memcpy(result.info.bytes.data(), head + kBlockSize, kBlockSize);
    const CipherMethod method = result.header.method();
    if (!isKnownMethod(method)) {
        result.status = TzoStatus::unknownMethod;
        return result;
    }
    suite.setMethod(method);
    suite.setKey(key.data());
    suite.decryptBlock(result.info.bytes.data(), result.info.bytes.data());
    if (!result.info.reservedBytesAreZero()) {
        result.status = TzoStatus::wrongKey;
    } else if (!isPossibleLength(result.info.length())) {
        // Every later step rounds and adds to the length; an impossible one
        // must not get that far.
        result.status = TzoStatus::damagedLength;
    }
    return result;
}

// A source is read only when it is a regular file: a named pipe would block
// the batch (beyond the reach of a cancel), a device may never end.
bool refuseUnlessRegular(const std::string& path, TzoResult& result) {
    const FileKind kind = fileKindOf(path);
    if (kind == FileKind::regular || kind == FileKind::missing) {
        return false;  // a missing file is reported when it is opened
    }
    result.status = TzoStatus::notRegularFile;
    result.error = notRegularFileError(kind);
    return true;
}

bool namesSource(const std::string& destination, const std::string& source) {
    return destination == source || sameFile(destination, source);
}

// Commits or abandons the output according to the result. A partial output
// (cancelled or cut off) takes the name only where no file has it: the file
// that is there may be the complete result of an earlier run. A complete one
// replaces an existing file unless `replace` says otherwise.
void finish(AtomicFileWriter& out, TzoResult& result, mode_t mode, SyncPolicy policy,
            ReplacePolicy replace = ReplacePolicy::replace) {
    if (!result.keptOutput()) {
        out.abandon();
        return;
    }
    const bool partial = result.status != TzoStatus::ok;
    const ReplacePolicy policyUsed = partial ? ReplacePolicy::keepExisting : replace;
    std::error_code ec = out.commit(mode, true, policy, policyUsed);
    if (policyUsed == ReplacePolicy::keepExisting && ec == std::errc::file_exists) {
        switch (result.status) {
            case TzoStatus::cancelled:
                result.status = TzoStatus::cancelledExistingKept;
                break;
            case TzoStatus::truncated:
                result.status = TzoStatus::truncatedExistingKept;
                break;
            default:
                result.status = TzoStatus::destinationExists;
                break;
        }
        result.written = 0;
    } else if (ec) {
        result.status = TzoStatus::writeFailed;
        result.error = ec;
    }
}

}  // namespace

const char* tzoStatusText(TzoStatus status) {
    switch (status) {
        case TzoStatus::ok:
            return "正常に終了しました。";
        case TzoStatus::cancelled:
            return "処理を中止しました。途中まで書き込んだファイルが残っています。";
        case TzoStatus::cancelledExistingKept:
            return "処理を中止しました。同じ名前のファイルが既にあるため、途中まで書き込んだ"
                   "内容は捨て、既存のファイルをそのまま残しました。";
        case TzoStatus::truncated:
            return "暗号化ファイルが途中で切れています。復号化できた部分だけを書き込みました。";
        case TzoStatus::truncatedExistingKept:
            return "暗号化ファイルが途中で切れています。同じ名前のファイルが既にあるため、"
                   "復号化できた部分は書き込まず、既存のファイルをそのまま残しました。";
        case TzoStatus::sourceOpenFailed:
            return "入力ファイルを開けません。";
        case TzoStatus::sourceReadFailed:
            return "入力ファイルの読み込みでエラー発生";
        case TzoStatus::notRegularFile:
            return "通常のファイルではないため処理しません。";
        case TzoStatus::headerMissing:
            return "暗号化ファイルではありません（ヘッダーが足りません）。";
        case TzoStatus::unknownMethod:
            return "暗号化方式が不明です（camellia、aes、tzo のいずれでもありません）。";
        case TzoStatus::wrongKey:
            return "復号化に失敗しました、暗号化鍵を確認して下さい。\n"
                   "または、暗号化されたファイルではありません。";
        case TzoStatus::damagedLength:
            return "暗号化ファイルが壊れています（記録されたファイルの長さが正しくありません）。"
                   "何も書き込みませんでした。";
        case TzoStatus::unrestorableName:
            return "ファイル名の最後の3文字を暗号化ファイルに記録して元どおりに戻すことが"
                   "できません（全角文字、半角カナ以外の記号、絵文字、制御文字、フォルダの"
                   "区切りなどが含まれています）。何も作成しませんでした。\n"
                   "名前の最後に「.txt」「.dat」などの半角英数字の拡張子を付けてから、"
                   "もう一度実行して下さい。";
        case TzoStatus::nameTooShort:
            return "ファイル名が3文字より短いため処理できません。";
        case TzoStatus::destinationIsSource:
            return "出力先が入力ファイルと同じになるため処理できません。";
        case TzoStatus::sameDestination:
            return "同じ出力先になるファイルが他にもあるため、どちらも処理しません。";
        case TzoStatus::destinationIsAnotherSource:
            return "出力先が、一緒に処理する別の入力ファイルと同じになるため処理しません。";
        case TzoStatus::destinationExists:
            return "出力先に同じ名前のファイルが既にあるため処理しません。既存のファイルはそのまま"
                   "残しました。";
        case TzoStatus::destinationOpenFailed:
            return "出力ファイルを作成できません。";
        case TzoStatus::writeFailed:
            return "ファイル出力でエラー発生";
        case TzoStatus::readBackDiffers:
            return "書き込んだファイルを読み返して確かめたところ、保存しようとした内容と"
                   "一致しませんでした。保存は取りやめ、元のファイルはそのまま残しました。";
    }
    return "";
}

TzoResult encryptFile(const std::string& sourcePath, const TzoEncryptParams& params,
                      CCipherSuite& suite, const TzoChunkObserver& observer) {
    TzoResult result;
    std::optional<EncryptedName> name = encryptedNameFor(sourcePath);
    if (!name) {
        result.status = utf8CharacterStarts(fileName(sourcePath)).size() < 3
                            ? TzoStatus::nameTooShort
                            : TzoStatus::unrestorableName;
        return result;
    }
    result.destination = name->path;
    if (namesSource(name->path, sourcePath)) {
        result.status = TzoStatus::destinationIsSource;
        return result;
    }
    if (refuseUnlessRegular(sourcePath, result)) {
        return result;
    }
    InputFile source;
    std::int64_t length = 0;
    std::error_code ec = source.open(sourcePath);
    if (!ec) {
        ec = source.size(length);
    }
    if (ec) {
        result.status = TzoStatus::sourceOpenFailed;
        result.error = ec;
        return result;
    }
    AtomicFileWriter out;
    if (std::error_code openError = out.open(name->path)) {
        result.status = TzoStatus::destinationOpenFailed;
        result.error = openError;
        return result;
    }
    TzoInfoBlock info;
    info.setSourceSuffix(name->suffix);
    info.setEncodingCode(params.encodingCode);
    PlainSource plain;
    plain.file = &source;
    plain.length = length;
    std::optional<FileView> view;
    plain.view = viewWorthIt(view, source, length, length);
    result = writeContainer(out, plain, length, params.method, info, params.key, suite, observer);
    // A new output follows the umask like any new file; one that replaces a
    // file keeps that file's mode.
    finish(out, result, defaultFileMode(), SyncPolicy::whenReplacing, params.replace);
    return result;
}

namespace {

// Opens a .tzo file and names its output; status ok when it may be decrypted.
TzoResult openForDecryption(TzoReader& reader, const std::string& sourcePath, const KeyBytes& key,
                            CCipherSuite& suite) {
    TzoResult head;
    if (refuseUnlessRegular(sourcePath, head)) {
        return head;
    }
    head = reader.open(sourcePath, key, suite);
    if (!head.succeeded()) {
        return head;
    }
    std::optional<std::string> destination = decryptedNameFor(sourcePath, head.info.sourceSuffix());
    if (!destination) {
        head.status = TzoStatus::unrestorableName;
        return head;
    }
    head.destination = *destination;
    if (namesSource(*destination, sourcePath)) {
        head.status = TzoStatus::destinationIsSource;
    }
    return head;
}

}  // namespace

TzoResult decryptedDestination(const std::string& sourcePath, const KeyBytes& key,
                               CCipherSuite& suite) {
    TzoReader reader;
    return openForDecryption(reader, sourcePath, key, suite);
}

TzoResult decryptFile(const std::string& sourcePath, const KeyBytes& key, CCipherSuite& suite,
                      const TzoChunkObserver& observer, ReplacePolicy replace) {
    TzoReader reader;
    TzoResult head = openForDecryption(reader, sourcePath, key, suite);
    if (!head.succeeded()) {
        return head;
    }
    const std::string destination = head.destination;
    AtomicFileWriter out;
    if (std::error_code ec = out.open(destination)) {
        head.status = TzoStatus::destinationOpenFailed;
        head.error = ec;
        return head;
    }
    // No more than the file can give, whatever its length field says.
    out.reserve(std::min<std::int64_t>(reader.info().length(),
                                       static_cast<std::int64_t>(reader.contentRoom())));
    TzoResult result =
        reader.readContent([&out](std::int64_t offset, const std::uint8_t* data,
                                  std::size_t count) { return out.writeAt(offset, data, count); },
                           observer);
    result.destination = destination;
    if (result.status == TzoStatus::cancelled || result.status == TzoStatus::truncated) {
        // Workers may have written chunks beyond the one cancelled after, or
        // blocks of a source that was cut short while it was read.
        if (std::error_code ec = out.truncate(result.written)) {
            result.status = TzoStatus::writeFailed;
            result.error = ec;
        }
    }
    finish(out, result, defaultFileMode(), SyncPolicy::whenReplacing, replace);
    return result;
}

TzoResult encryptBytesToFile(const std::uint8_t* data, std::int64_t length,
                             const std::string& destinationPath, TzoInfoBlock info,
                             CipherMethod method, const KeyBytes& key, CCipherSuite& suite,
                             const TzoChunkObserver& observer) {
    TzoResult result;
    result.destination = destinationPath;
    AtomicFileWriter out;
    if (std::error_code ec = out.open(destinationPath)) {
        result.status = TzoStatus::destinationOpenFailed;
        result.error = ec;
        return result;
    }
    PlainSource plain;
    plain.bytes = data;
    plain.length = length;
    result = writeContainer(out, plain, length, method, info, key, suite, observer);
    if (result.succeeded()) {
        ReadBackResult check =
            readBackMatches(out.descriptor(), result.header, result.info, data, length, suite);
        if (check.outcome == ReadBackOutcome::differs) {
            result.status = TzoStatus::readBackDiffers;
        } else if (check.outcome == ReadBackOutcome::readFailed) {
            result.status = TzoStatus::writeFailed;
            result.error = check.error;
        }
    }
    finish(out, result, 0600, SyncPolicy::always);
    return result;
}

TzoResult TzoReader::open(const std::string& path, const KeyBytes& key, CCipherSuite& suite) {
    TzoResult result;
    std::error_code ec = file_.open(path);
    if (!ec) {
        ec = file_.size(fileSize_);
    }
    if (ec) {
        result.status = TzoStatus::sourceOpenFailed;
        result.error = ec;
        return result;
    }
    result = readHead(file_, key, suite);
    header_ = result.header;
    info_ = result.info;
    suite_ = result.succeeded() ? &suite : nullptr;
    return result;
}

TzoResult TzoReader::readContent(const Sink& sink, const TzoChunkObserver& observer) {
    TzoResult result;
    if (suite_ == nullptr) {
        result.status = TzoStatus::sourceOpenFailed;
        result.error = std::make_error_code(std::errc::bad_file_descriptor);
        return result;
    }
    result = decryptContent(file_, fileSize_, info_, *suite_, sink, observer);
    result.header = header_;
    return result;
}

std::size_t TzoReader::contentRoom() const {
    return static_cast<std::size_t>(contentAvailable(fileSize_, info_.length()));
}

TzoResult TzoReader::readInto(std::uint8_t* room, const TzoChunkObserver& observer) {
    if (suite_ == nullptr) {
        return readContent({}, observer);
    }
    TzoResult result = decryptContent(file_, fileSize_, info_, *suite_, {}, observer, room);
    result.header = header_;
    // The padding of the last block, and what workers decrypted past a
    // cancel, is no part of the content.
    const auto kept = static_cast<std::size_t>(result.written);
    secureZero(room + kept, contentRoom() - kept);
    return result;
}

TzoResult TzoReader::readAll(std::vector<std::uint8_t>& out, const TzoChunkObserver& observer) {
    if (suite_ == nullptr) {
        return readContent({}, observer);
    }
    // Room for no more than the file can hold, whatever the length field says.
    const std::size_t base = out.size();
    out.resize(base + contentRoom());
    TzoResult result = readInto(out.data() + base, observer);
    out.resize(base + static_cast<std::size_t>(result.written));
    return result;
}

}  // namespace tzo
