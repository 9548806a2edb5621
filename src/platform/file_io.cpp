/*
 * Reads regular files, and writes new ones through a temporary file that is renamed over its
 * target, reporting failures as std::error_code. Reads and writes go through transferAll(), which
 * asks the fault hook before each attempt and joins short transfers into whole ones. A writer goes
 * from open() through its writes to commit(); until the rename succeeds, abandon() can still
 * remove the temporary file and the target stays as it was. The two hooks are state shared by the
 * whole process.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tzo {

namespace {

// Held in a function-local static, so it exists from its first use whatever the order of static
// initialisation. An empty hook means that no faults are injected.
FileFaultHook& faultHook() {
    static FileFaultHook hook;
    return hook;
}

int injectedFault(FileOp op, const std::string& path) {
    const FileFaultHook& hook = faultHook();
    return hook ? hook(op, path) : 0;
}

std::error_code errnoCode(int value) {
    return {value, std::system_category()};
}
// Has to run before a clean-up call such as close() can overwrite errno.
std::error_code lastErrno() {
    return errnoCode(errno);
}

// Largest single transfer: Linux moves at most about 2 GiB per call anyway.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// Repeats a read or write until `count` bytes moved, the file ended (a read
// of 0 bytes), or a real error; `step` moves up to the given bytes at the
// given position and returns what the system call returned. A write that
// moves nothing is an error, never a silent short write.
template <typename Step>
std::error_code transferAll(FileOp op, const std::string& path, std::size_t count,
                            std::size_t& done, Step step) {
    // With `count` at 0 the loop never runs: no hook is asked and the result is success.
    done = 0;
    while (done < count) {
        // Asked on every round, so a hook can also fail a transfer halfway; `done` then still
        // tells how much had moved.
        if (int fault = injectedFault(op, path)) {
            return errnoCode(fault);
        }
        // 2.5 GiB take at least three steps, of 1 GiB, 1 GiB and 0.5 GiB. The system may move less
        // each time, and `done` tells the next step where to go on.
        ssize_t n = step(done, std::min(count - done, kMaxTransfer));
        if (n < 0) {
            // A signal came before any byte moved, so the same step is tried again with `done`
            // unchanged.
            if (errno == EINTR) {
                continue;
            }
            return lastErrno();
        }
        if (n == 0) {
            if (op == FileOp::write) {
                return errnoCode(EIO);
            }
            // The end of the file is no error; the caller recognises it by `done` being below
            // `count`.
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

void setFileFaultHook(FileFaultHook hook) {
    faultHook() = std::move(hook);
}

namespace {

FileWrittenHook& writtenHook() {
    static FileWrittenHook hook;
    return hook;
}

void reportWritten(int fd, const std::string& path, std::int64_t offset, std::size_t count) {
    if (const FileWrittenHook& hook = writtenHook()) {
        hook(fd, path, offset, count);
    }
}

}  // namespace

void setFileWrittenHook(FileWrittenHook hook) {
    writtenHook() = std::move(hook);
}

// ------------------------------------------------------------- file kinds

namespace {

// Never gives missing or danglingLink, which no mode can show; fileKindOf() finds those two.
FileKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::directory;
    }
    if (S_ISFIFO(mode)) {
        return FileKind::namedPipe;
    }
    if (S_ISSOCK(mode)) {
        return FileKind::socket;
    }
    if (S_ISCHR(mode)) {
        return FileKind::characterDevice;
    }
    if (S_ISBLK(mode)) {
        return FileKind::blockDevice;
    }
    return FileKind::other;
}

class FileKindCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "tzo.file-kind"; }
    std::string message(int value) const override {
        // There is no default label, so a compiler that checks switches over enums can point out a
        // kind without a text. Values outside the enum get the general message at the end.
        switch (static_cast<FileKind>(value)) {
            case FileKind::missing:
                return "ファイルがありません";
            case FileKind::regular:
                return "通常のファイルです";
            case FileKind::directory:
                return "フォルダです";
            case FileKind::namedPipe:
                return "名前付きパイプ（FIFO）です";
            case FileKind::socket:
                return "ソケットです";
            case FileKind::characterDevice:
                return "キャラクタデバイスです";
            case FileKind::blockDevice:
                return "ブロックデバイスです";
            case FileKind::danglingLink:
                return "リンク先のないシンボリックリンクです";
            case FileKind::other:
                break;
        }
        return "特殊なファイルです";
    }
};

}  // namespace

// Error codes compare their categories by address, so there must be exactly one object, which the
// static provides.
const std::error_category& fileKindCategory() {
    static const FileKindCategory category;
    return category;
}

std::error_code notRegularFileError(FileKind kind) {
    return {static_cast<int>(kind), fileKindCategory()};
}

// stat() follows links and so fails with ENOENT both for a missing name and for a link that leads
// nowhere; lstat() then looks at the link itself to tell the two apart.
FileKind fileKindOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return kindOfMode(st.st_mode);
    }
    if (errno == ENOENT && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        return FileKind::danglingLink;
    }
    return FileKind::missing;
}

// -------------------------------------------------------- replace refusals

namespace {

// A category apart from errno lets callers tell these rules from a refusal by the system, such as
// EACCES.
class ReplaceRefusalCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "tzo.replace-refusal"; }
    std::string message(int value) const override {
        switch (static_cast<ReplaceRefusal>(value)) {
            case ReplaceRefusal::readOnly:
                return "書き込みが禁止されたファイル（読み取り専用）です";
            case ReplaceRefusal::ownedByAnotherUser:
                return "ほかのユーザーが所有するファイルです";
        }
        return "置き換えられないファイルです";
    }
};

}  // namespace

const std::error_category& replaceRefusalCategory() {
    static const ReplaceRefusalCategory category;
    return category;
}

// ReplaceRefusal starts at 1, so the value is never 0, which std::error_code would take as
// success.
std::error_code replaceRefusalError(ReplaceRefusal why) {
    return {static_cast<int>(why), replaceRefusalCategory()};
}

// The order of the checks decides which reason is given: a file of another user with mode 0444 is
// reported as read-only, one with mode 0644 as owned by another user.
std::error_code checkReplaceable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Nothing to protect: a new file is the folder's business, and a
        // folder or device in the way is refused by the rename itself.
        return {};
    }
    // Judged by the bits, not by access(): root passes every access check,
    // yet a read-only file is the owner's word that it stays as it is.
    if ((st.st_mode & S_IWUSR) == 0) {
        return replaceRefusalError(ReplaceRefusal::readOnly);
    }
    // Root is held to this as well: effective user 0 is refused a file of user 1000.
    if (st.st_uid != ::geteuid()) {
        return replaceRefusalError(ReplaceRefusal::ownedByAnotherUser);
    }
    // Group and other bits, access lists, a read-only mount.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return lastErrno();
    }
    return {};
}

// ---------------------------------------------------------------- InputFile

InputFile::~InputFile() {
    close();
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    // Without this test a self-move would close the descriptor and lose it.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

// Works on a local descriptor and sets the members only at the end, so a failed open leaves the
// object closed. The kind is checked with fstat() on the open descriptor rather than on the path,
// so the file examined is the one that will be read.
std::error_code InputFile::open(const std::string& path) {
    close();
    if (int fault = injectedFault(FileOp::open, path)) {
        return errnoCode(fault);
    }
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer,
    // beyond the reach of any cancel. It is cleared again for a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return lastErrno();
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        std::error_code ec = lastErrno();
        ::close(fd);
        return ec;
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return errnoCode(EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return notRegularFileError(kindOfMode(st.st_mode));
    }
    // Only O_NONBLOCK is taken out; the other status flags are put back as they were read.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        std::error_code ec = lastErrno();
        ::close(fd);
        return ec;
    }
    fd_ = fd;
    path_ = path;
    return {};
}

std::error_code InputFile::size(std::int64_t& bytes) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return lastErrno();
    }
    bytes = static_cast<std::int64_t>(st.st_size);
    return {};
}

// Goes on from the descriptor's own position, which each step moves, so only the buffer address
// needs `done`.
std::error_code InputFile::read(void* buffer, std::size_t count, std::size_t& got) {
    auto* out = static_cast<unsigned char*>(buffer);
    return transferAll(FileOp::read, path_, count, got,
                       [&](std::size_t done, std::size_t n) { return ::read(fd_, out + done, n); });
}

// pread() leaves the descriptor's position alone, so this does not disturb read(). The offset has
// to move along with `done`: from offset 4096, with 1000 bytes already in, the next step reads at
// 5096.
std::error_code InputFile::readAt(std::int64_t offset, void* buffer, std::size_t count,
                                  std::size_t& got) {
    auto* out = static_cast<unsigned char*>(buffer);
    return transferAll(FileOp::read, path_, count, got, [&](std::size_t done, std::size_t n) {
        return ::pread(fd_, out + done, n,
                       static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
}

// May be repeated, since fd_ at -1 marks the file as closed.
void InputFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// --------------------------------------------------------- AtomicFileWriter

AtomicFileWriter::~AtomicFileWriter() {
    abandon();
}

// Settles the real target before creating anything: the temporary file must lie in that target's
// folder, because rename() does not work across file systems. The members are set only once the
// file exists, so after a failure abandon() has nothing to remove.
std::error_code AtomicFileWriter::open(const std::string& path) {
    abandon();
    failedStep_ = FileOp::open;
    replaced_ = false;
    std::string targetPath;
    if (std::error_code ec = writeThroughTarget(path, targetPath)) {
        return ec;
    }
    if (std::error_code ec = checkReplaceable(targetPath)) {
        return ec;
    }
    // Keep the temporary name within NAME_MAX even for the longest targets.
    std::string stem = fileName(targetPath).substr(0, 200);
    // For /data/a.txt this gives /data/.a.txt.XXXXXX.tmp. The last component has at most 1 + 200 +
    // 11 = 212 bytes.
    std::string pattern = parentFolder(targetPath) + "/." + stem + ".XXXXXX.tmp";
    // mkostemps() writes the chosen letters over the six X's, so it needs a writable array ending
    // in a zero byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (int fault = injectedFault(FileOp::open, targetPath)) {
        return errnoCode(fault);
    }
    // mkostemps creates the file with mode 0600.
    int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        return lastErrno();
    }
    fd_ = fd;
    path_ = path;
    target_ = targetPath;
    temp_ = name.data();
    return {};
}

std::error_code AtomicFileWriter::write(const void* data, std::size_t count) {
    const auto* in = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    std::error_code ec =
        transferAll(FileOp::write, target_, count, done,
                    [&](std::size_t at, std::size_t n) { return ::write(fd_, in + at, n); });
    if (ec) {
        failedStep_ = FileOp::write;
    } else {
        // The position already stands behind the new data, so taking off `count` gives its start:
        // 100 bytes that end at 500 began at 400.
        reportWritten(fd_, target_, ::lseek(fd_, 0, SEEK_CUR) - static_cast<off_t>(count), count);
    }
    return ec;
}

// pwrite() neither uses nor moves the shared position, and failedStep_, the one member set here,
// is atomic; that is what lets threads write side by side. The written hook is then called from
// those threads too.
std::error_code AtomicFileWriter::writeAt(std::int64_t offset, const void* data,
                                          std::size_t count) {
    const auto* in = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    std::error_code ec =
        transferAll(FileOp::write, target_, count, done, [&](std::size_t at, std::size_t n) {
            return ::pwrite(fd_, in + at, n,
                            static_cast<off_t>(offset + static_cast<std::int64_t>(at)));
        });
    if (ec) {
        failedStep_ = FileOp::write;
    } else {
        reportWritten(fd_, target_, offset, count);
    }
    return ec;
}

namespace {

// Renames `from` to `to` unless `to` exists (EEXIST then). Where the file
// system cannot rename that way, a hard link does the same job.
int renameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // These two say that the file system or the kernel does not know the flag. Other errors,
    // EEXIST among them, are final.
    if (errno != EINVAL && errno != ENOSYS) {
        return -1;
    }
    // link() itself fails with EEXIST when `to` exists, so no file can slip in between a check and
    // the renaming.
    if (::link(from, to) != 0) {
        return -1;
    }
    ::unlink(from);
    return 0;
}

}  // namespace

// Syncs the data, sets the mode, closes, renames and syncs the folder, in this order, so that the
// target's name never leads to a file still being written. failedStep_ is set ahead of each step,
// so an error leaves the right one named. Once a file is open, a failure up to the rename ends in
// abandon().
std::error_code AtomicFileWriter::commit(mode_t mode, bool keepExistingMode, SyncPolicy policy,
                                         ReplacePolicy replace) {
    if (fd_ < 0) {
        failedStep_ = FileOp::write;
        return errnoCode(EBADF);
    }
    struct stat st {};
    // Looked up now rather than in open(), so a file that turned up during the writing counts as
    // replaced and forces the sync below.
    const bool replacing = ::lstat(target_.c_str(), &st) == 0;
    if (keepExistingMode && replacing && S_ISREG(st.st_mode)) {
        // st_mode holds the file type as well: 0104755 for a set-user-ID program, of which the
        // mask below leaves 0755.
        mode = st.st_mode;
    }
    // A copy is never privileged: no set-user-ID, set-group-ID or sticky bit.
    mode &= 0777;
    // An early answer that spares the sync; a file that appears after this check is still caught
    // by renameNoReplace().
    if (replace == ReplacePolicy::keepExisting && replacing) {
        abandon();
        failedStep_ = FileOp::rename;
        return errnoCode(EEXIST);
    }
    // The file may have been protected while this one was being written.
    if (std::error_code refusal = replacing ? checkReplaceable(target_) : std::error_code{}) {
        abandon();
        failedStep_ = FileOp::rename;
        return refusal;
    }
    std::error_code ec;
    failedStep_ = FileOp::fsync;
    if (policy == SyncPolicy::always || replacing) {
        if (int fault = injectedFault(FileOp::fsync, target_)) {
            ec = errnoCode(fault);
        } else if (::fsync(fd_) != 0) {
            ec = lastErrno();
        }
    }
    // Until here the file had mode 0600, so other users could not open it half written. Unlike a
    // mode given at creation, this one is not cut by the umask.
    if (!ec && ::fchmod(fd_, mode) != 0) {
        ec = lastErrno();
    }
    if (!ec) {
        failedStep_ = FileOp::close;
        // The descriptor is closed even when a fault is injected, and fd_ is cleared whatever
        // close() returns: Linux frees the number even then, and a second close in abandon() could
        // hit a file that another thread has just opened.
        int fault = injectedFault(FileOp::close, target_);
        int rc = ::close(fd_);
        fd_ = -1;
        if (fault != 0) {
            ec = errnoCode(fault);
        } else if (rc != 0) {
            ec = lastErrno();
        }
    }
    if (!ec) {
        failedStep_ = FileOp::rename;
        if (int fault = injectedFault(FileOp::rename, target_)) {
            ec = errnoCode(fault);
        } else if ((replace == ReplacePolicy::keepExisting
                        ? renameNoReplace(temp_.c_str(), target_.c_str())
                        : ::rename(temp_.c_str(), target_.c_str())) != 0) {
            ec = lastErrno();
        }
    }
    if (ec) {
        abandon();
        return ec;
    }
    // The temporary name no longer exists, so abandon() must not try to remove it. An error from
    // here on leaves the new file in place.
    temp_.clear();
    replaced_ = true;
    failedStep_ = FileOp::fsync;
    if (policy == SyncPolicy::whenReplacing && !replacing) {
        // Nothing was forced to disk for a new file; syncing its folder
        // would make only the name durable.
        return {};
    }
    // The rename is durable only once the folder itself is on disk.
    return syncFolder(parentFolder(target_));
}

// The position does not move, so a following write() still starts where it would have.
void AtomicFileWriter::reserve(std::int64_t size) {
    if (fd_ >= 0 && size > 0) {
        // fallocate rather than posix_fallocate: that one writes zeros where
        // the file system has no such call.
        (void)::fallocate(fd_, 0, 0, static_cast<off_t>(size));
    }
}

// A failure counts as one of the write step, since the content then does not have the wanted
// length. The write position stays where it was.
std::error_code AtomicFileWriter::truncate(std::int64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        failedStep_ = FileOp::write;
        return lastErrno();
    }
    return {};
}

// Works in any state and may be repeated. The descriptor and the name are tested separately
// because commit() closes before it renames, so a failed rename leaves only the name to remove.
// failedStep_ is left alone for the caller to read.
void AtomicFileWriter::abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

// ------------------------------------------------------------------ helpers

mode_t defaultFileMode() {
    // umask can only be read by setting it; put the old value straight back.
    static const mode_t mask = [] {
        // Runs on the first call only, so a later change of the umask is not seen.
        mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    // A umask of 022 gives 0644, one of 077 gives 0600.
    return static_cast<mode_t>(0666 & ~mask);
}

std::string parentFolder(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // Cutting at position 0 would leave an empty string instead of the root folder.
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// A path that ends in a slash gives an empty name.
std::string fileName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// lstat() does not follow links, so a link that leads nowhere exists too.
bool pathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Links are followed, so a link and its target are the same file. If either path cannot be looked
// up, the answer is false.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) {
        return false;
    }
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::error_code writeThroughTarget(const std::string& path, std::string& target) {
    struct stat st {};
    // A path that cannot be looked up is passed on unchanged, as a new file has no entry yet.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        target = path;
        return {};
    }
    // Follows a whole chain of links to the last file, and returns memory from malloc() that has
    // to be freed here.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return errno == ENOENT ? notRegularFileError(FileKind::danglingLink) : lastErrno();
    }
    target = resolved;
    std::free(resolved);
    return {};
}

std::error_code syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return lastErrno();
    }
    std::error_code ec;
    // EINVAL means that the file system cannot sync a folder, which is not taken as a failure.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        ec = lastErrno();
    }
    ::close(fd);
    return ec;
}

// Walks the path from the top: /a/b is tried as /a, then as /a/b. The search starts at 1 so that
// the root is not tried, and parts ending in a slash, as from a//b, are skipped.
std::error_code createFolders(const std::string& folder, mode_t mode, std::string& failed) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && !part.ends_with('/')) {
            // Creating first and asking afterwards means that a folder made by another process in
            // the meantime is accepted through EEXIST. mkdir() takes the umask off the mode, hence
            // the chmod() for a new folder; one that existed keeps its own mode.
            if (::mkdir(part.c_str(), mode) == 0) {
                ::chmod(part.c_str(), mode);
            } else if (errno != EEXIST) {
                failed = part;
                return lastErrno();
            } else if (!isDirectory(part)) {
                failed = part;
                return errnoCode(ENOTDIR);
            }
        }
        if (slash == std::string::npos) {
            return {};
        }
    }
}

}  // namespace tzo
