#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "cipher/cipher_suite.h"
#include "cipher/key_bytes.h"
#include "formats/tzo_format.h"
#include "platform/file_io.h"

namespace tzo {

// What became of one container operation.
enum class TzoStatus {
    ok,
    cancelled,              // stopped after a chunk; what was written is kept (a new file)
    cancelledExistingKept,  // stopped; a file of the output's name exists and was kept
    truncated,              // the data part ended before the recorded length
    truncatedExistingKept,  // as truncated, but a file of the output's name was kept
    sourceOpenFailed,       // the source cannot be opened or its size read
    sourceReadFailed,       // a read of the source failed
    notRegularFile,         // the source is a folder, pipe, device…; `error` says which
    headerMissing,          // shorter than the 32 bytes of header and info block
    unknownMethod,          // method other than 0, 1, 2 (in a file, or asked for)
    wrongKey,               // reserved info bytes not zero: wrong key or not a .tzo file
    damagedLength,          // the recorded length is negative or beyond any file
    unrestorableName,       // the last three characters cannot be recorded or restored as a name
    nameTooShort,           // fewer than three characters: the naming rule has nothing to replace
    destinationIsSource,    // the naming rule names the source file itself
    sameDestination,        // another file of the batch has the same output
    destinationIsAnotherSource,  // the output would be another file of the batch
    destinationExists,           // a file of the output's name exists and may not be replaced
    destinationOpenFailed,
    writeFailed,      // a write, flush, sync or the final rename failed
    readBackDiffers,  // the new file, read back, did not decrypt to the data; the old one was kept
};

// The one text per status, in the user interface's language. The system's
// reason, when there is one, is added by the caller.
const char* tzoStatusText(TzoStatus status);

// Called after every chunk with the bytes that chunk added to the output
// (content bytes only, headers excluded). Returning false cancels: the
// operation stops there and keeps what it wrote.
using TzoChunkObserver = std::function<bool(std::int64_t chunkBytes)>;

struct TzoResult {
    TzoStatus status = TzoStatus::ok;
    std::error_code error;     // the system's reason, when the status has one
    std::string destination;   // the output file, when one was named
    std::int64_t written = 0;  // content bytes written (or kept, when decrypting)
    TzoHeaderBlock header;
    TzoInfoBlock info;  // plaintext

    bool succeeded() const { return status == TzoStatus::ok; }
    // Output was created and kept (complete, or a cancelled or truncated
    // run that had no existing file to keep).
    bool keptOutput() const {
        return status == TzoStatus::ok || status == TzoStatus::cancelled ||
               status == TzoStatus::truncated;
    }
};

// Settings of an encryption: method, key and the encoding byte of the info
// block. The suite belongs to the caller, so that a batch and the editor each
// use their own.
struct TzoEncryptParams {
    CipherMethod method = CipherMethod::camellia;
    KeyBytes key;
    std::uint8_t encodingCode = 0;
    // keepExisting: a file that has the output's name by the time the
    // output is complete stays as it is (status destinationExists).
    ReplacePolicy replace = ReplacePolicy::replace;
};

// Encrypts a whole file into the .tzo file that the naming rule gives. The
// output is written through a temporary file and appears only when complete
// (or, on cancel, with the part written so far, but only where no file of
// its name exists: a partial output never replaces a file). Nothing is
// created when the operation is refused: a source that is no regular file,
// or a name whose last three characters the info block cannot give back
// exactly.
TzoResult encryptFile(const std::string& sourcePath, const TzoEncryptParams& params,
                      CCipherSuite& suite, const TzoChunkObserver& observer = {});

// Decrypts a .tzo file back into the file named by its recorded suffix, in
// the same folder. Refuses, before anything is created, a file whose method
// byte is unknown, whose reserved info bytes are not zero (wrong key), whose
// recorded length is impossible, or whose suffix would name a file elsewhere
// or the source itself. A cut-off file or a cancel keeps the part decrypted
// only where no file of the output's name exists; with keepExisting, so
// does a complete output (status destinationExists otherwise).
TzoResult decryptFile(const std::string& sourcePath, const KeyBytes& key, CCipherSuite& suite,
                      const TzoChunkObserver& observer = {},
                      ReplacePolicy replace = ReplacePolicy::replace);

// The output that decryptFile would write, found by reading the header and
// the info block only: status ok and `destination` set, or the status that
// decryptFile would refuse the file with.
TzoResult decryptedDestination(const std::string& sourcePath, const KeyBytes& key,
                               CCipherSuite& suite);

// Encrypts bytes held in memory into `destinationPath` (the text saver's
// path): `info` supplies suffix and encoding byte; its length is set here.
// A new file gets mode 0600; an existing one keeps its permission bits.
// Before the new file takes the place of the old one it is read back and
// decrypted: unless it gives exactly `data`, the old file stays as it was
// (status readBackDiffers, or writeFailed when it could not be read).
TzoResult encryptBytesToFile(const std::uint8_t* data, std::int64_t length,
                             const std::string& destinationPath, TzoInfoBlock info,
                             CipherMethod method, const KeyBytes& key, CCipherSuite& suite,
                             const TzoChunkObserver& observer = {});

// Reads a .tzo file in two steps: open() reads and checks the header and the
// info block; readAll() decrypts the content into memory.
class TzoReader final {
  public:
    TzoResult open(const std::string& path, const KeyBytes& key, CCipherSuite& suite);
    const TzoHeaderBlock& header() const { return header_; }
    const TzoInfoBlock& info() const { return info_; }
    std::int64_t fileSize() const { return fileSize_; }

    // Appends the decrypted content to `out`; status truncated when the file
    // ended early (the complete blocks that were there are kept).
    TzoResult readAll(std::vector<std::uint8_t>& out, const TzoChunkObserver& observer = {});
    // readAll into room the caller holds, which need not be cleared: at least
    // contentRoom() bytes, the most the file can give whatever its length
    // field says. The first `written` bytes of the result are the content;
    // the rest of the room is wiped.
    std::size_t contentRoom() const;
    TzoResult readInto(std::uint8_t* room, const TzoChunkObserver& observer = {});

    // Hands the decrypted content to `sink` chunk by chunk, each at its
    // offset in the content; calls may come from several threads at once.
    using Sink = std::function<std::error_code(std::int64_t offset, const std::uint8_t* data,
                                               std::size_t count)>;
    TzoResult readContent(const Sink& sink, const TzoChunkObserver& observer = {});

  private:
    InputFile file_;
    CCipherSuite* suite_ = nullptr;
    TzoHeaderBlock header_;
    TzoInfoBlock info_;
    std::int64_t fileSize_ = 0;
};

}  // namespace tzo
