#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

namespace tzo {

// Operations of the file layer that a test can make fail.
enum class FileOp { open, read, write, fsync, close, rename };

// Test seam: the hook is asked before each operation of the file layer and
// returns an errno value to fail it with, or 0 to let it run. Not thread-safe
// to change while files are in use; tests set it up front.
using FileFaultHook = std::function<int(FileOp op, const std::string& path)>;
void setFileFaultHook(FileFaultHook hook);

// Test seam: told after every write of an AtomicFileWriter that reached its
// temporary file (descriptor, target path, file offset, byte count), so that
// a test can spoil what arrived, as a faulty disk path would. Set up front.
using FileWrittenHook =
    std::function<void(int fd, const std::string& path, std::int64_t offset, std::size_t count)>;
void setFileWrittenHook(FileWrittenHook hook);

// What a path names, following symbolic links. Only regular files are read
// as sources: a named pipe would block the reader, a device may never end.
enum class FileKind {
    missing,
    regular,
    directory,
    namedPipe,
    socket,
    characterDevice,
    blockDevice,
    danglingLink,  // a symbolic link whose target does not exist
    other,
};
// Looks without opening, so it never blocks.
FileKind fileKindOf(const std::string& path);
// An error whose message says what the path is instead of a regular file.
std::error_code notRegularFileError(FileKind kind);
const std::error_category& fileKindCategory();

// An open file descriptor for reading, closed by the destructor. Opens
// regular files only, without blocking on anything else.
class InputFile final {
  public:
    InputFile() = default;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::error_code open(const std::string& path);
    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }

    std::error_code size(std::int64_t& bytes) const;
    // Reads until `count` bytes arrived or the file ended; `got` tells how many.
    std::error_code read(void* buffer, std::size_t count, std::size_t& got);
    std::error_code readAt(std::int64_t offset, void* buffer, std::size_t count, std::size_t& got);
    void close();

  private:
    int fd_ = -1;
    std::string path_;
};

// When commit() forces the new content to disk. Replacing a file always
// syncs, since the old content is at stake; a file that did not exist before
// may skip it for speed, as a crash can then cost only the new output.
enum class SyncPolicy { always, whenReplacing };

// Whether commit() may put the new file in the place of one that exists.
// A partial output (a cancelled or cut-off run) must never replace a
// complete file: keepExisting then fails with EEXIST and leaves both alone.
enum class ReplacePolicy { replace, keepExisting };

// Why an existing file is not replaced although its folder would allow it.
// Renaming over a file needs no right on the file itself, so without this
// rule a save would silently drop a protection the user set.
enum class ReplaceRefusal {
    readOnly = 1,        // its owner's write bit is off; binds root as well
    ownedByAnotherUser,  // the new file would change hands to us
};
std::error_code replaceRefusalError(ReplaceRefusal why);
const std::error_category& replaceRefusalCategory();

// Whether the existing file at `path` (links followed) may be replaced by
// this process: empty when it may, or when there is no such file; else a
// ReplaceRefusal, or the reason access(W_OK) gives.
std::error_code checkReplaceable(const std::string& path);

// Writes a file through a temporary file in the same folder, so that the
// target is replaced only once the new content is complete and on disk:
// open() creates the temporary file (mode 0600), commit() flushes it, gives it
// its final mode, renames it over the target and syncs the folder. A writer
// that is destroyed or abandoned before commit() removes its temporary file.
//
// A symbolic link is written through: the file it leads to is replaced (its
// temporary file lies beside it) and the link stays; a link that leads
// nowhere is refused. A file that checkReplaceable() refuses is never
// replaced: open() fails with that reason, and so does commit() when the
// file became protected in the meantime.
class AtomicFileWriter final {
  public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    std::error_code open(const std::string& path);
    std::error_code write(const void* data, std::size_t count);
    // Positioned writes may come from several threads at once.
    std::error_code writeAt(std::int64_t offset, const void* data, std::size_t count);
    // Cuts the file being written to `size` bytes.
    std::error_code truncate(std::int64_t size);
    // Sets aside the blocks of a file that will be `size` bytes long before
    // it is written, where the file system can, and makes it that long. The
    // writes then find their blocks allocated instead of allocating them one
    // by one. Only a help: where it fails (not supported, or no room), the
    // writes go on as without it and meet any lack of room themselves. A
    // file kept shorter must be cut to its length.
    void reserve(std::int64_t size);
    // `mode` is applied to the new file; pass keepExistingMode to take the
    // permission bits of the file being replaced when there is one.
    // The new file never carries set-user-ID, set-group-ID or sticky bits.
    std::error_code commit(mode_t mode, bool keepExistingMode,
                           SyncPolicy policy = SyncPolicy::always,
                           ReplacePolicy replace = ReplacePolicy::replace);
    void abandon();

    int descriptor() const { return fd_; }
    // The path given to open(), as the user knows it.
    const std::string& path() const { return path_; }
    // The file that commit() replaces: path(), or the file its link leads to.
    const std::string& targetPath() const { return target_; }

    // After a failed write() or commit(): the step that failed (write, fsync,
    // close or rename; a failed fchmod counts as fsync), so that callers can
    // tell an incomplete temporary file from one that could not take the
    // target's place. replacedTarget() is true once the rename went through;
    // a commit() that fails after it failed only to sync the folder.
    FileOp failedStep() const { return failedStep_.load(); }
    bool replacedTarget() const { return replaced_; }

  private:
    int fd_ = -1;
    std::string path_;
    std::string target_;
    std::string temp_;
    std::atomic<FileOp> failedStep_{FileOp::open};
    bool replaced_ = false;
};

// Permission bits for a new file under the process's umask (0666 & ~umask).
mode_t defaultFileMode();

// Folder part of a path ("." when it has none) and its last component.
std::string parentFolder(const std::string& path);
std::string fileName(const std::string& path);

bool pathExists(const std::string& path);
bool isDirectory(const std::string& path);
// True when both paths name the same existing file (same device and inode).
bool sameFile(const std::string& a, const std::string& b);

std::error_code syncFolder(const std::string& folder);

// Creates `folder` and every missing folder above it, each new one with
// `mode` whatever the umask. On failure `failed` names the folder that could
// not be made (or that is in the way), so that a report can say which one.
std::error_code createFolders(const std::string& folder, mode_t mode, std::string& failed);

// The file that writing `path` through a symbolic link reaches: `path` itself
// when it is no link (or does not exist), otherwise the link's final target.
// A link whose target is missing gives an error; such a link is not written.
std::error_code writeThroughTarget(const std::string& path, std::string& target);

}  // namespace tzo
