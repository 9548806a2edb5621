// LD_PRELOAD library that makes the file system calls of a process fail on
// request, so that the real programs can be run through every failure they
// may meet. Only calls on paths under TZO_FAULT_ROOT (and on descriptors
// opened there) take part; each of them is counted, and the call with the
// chosen number fails.
//
//   TZO_FAULT_ROOT    absolute folder whose files take part (required)
//   TZO_FAULT_AT      number of the call to fail, from 1 (unset: none)
//   TZO_FAULT_MODE    "once" (that call alone) or "from" (that call and
//                     every later one)
//   TZO_FAULT_ERRNO   errno value to fail with, or "kill" for SIGKILL just
//                     before the call runs
//   TZO_FAULT_REPORT  file that receives, at exit, the number of calls and
//                     one line per injected failure ("op path")
//   TZO_FAULT_TRACE   file that receives one line per counted call
//   TZO_FAULT_SLOW_US microseconds to wait before each counted call, to keep
//                     a run in the middle of its files for a while
//
// The calls themselves go straight to the kernel, so the library works the
// same in front of a sanitizer runtime (run those with
// ASAN_OPTIONS=verify_asan_link_order=0).

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxFds = 4096;
constexpr int kMaxInjected = 64;

struct Injected {
    char op[16];
    char path[256];
};

struct State {
    bool ready = false;
    char root[1024] = {};
    std::size_t rootLength = 0;
    long faultAt = 0;
    bool fromThere = false;
    bool kill = false;
    int error = EIO;
    char report[1024] = {};
    int traceFd = -1;
    long slowMicroseconds = 0;
    std::atomic<long> calls{0};
    std::atomic<int> injectedCount{0};
    Injected injected[kMaxInjected] = {};
    // Path of each descriptor opened under the root (empty when not ours).
    char* fdPaths[kMaxFds] = {};
};

State& state() {
    static State s;
    return s;
}

long rawWrite(int fd, const void* data, std::size_t count) {
    return syscall(SYS_write, fd, data, count);
}

__attribute__((constructor)) void setUp() {
    State& s = state();
    const char* root = std::getenv("TZO_FAULT_ROOT");
    if (root == nullptr || root[0] != '/') {
        return;
    }
    std::snprintf(s.root, sizeof(s.root), "%s", root);
    s.rootLength = std::strlen(s.root);
    if (const char* at = std::getenv("TZO_FAULT_AT")) {
        s.faultAt = std::strtol(at, nullptr, 10);
    }
    if (const char* mode = std::getenv("TZO_FAULT_MODE")) {
        s.fromThere = std::strcmp(mode, "from") == 0;
    }
    if (const char* error = std::getenv("TZO_FAULT_ERRNO")) {
        if (std::strcmp(error, "kill") == 0) {
            s.kill = true;
        } else {
            s.error = static_cast<int>(std::strtol(error, nullptr, 10));
        }
    }
    if (const char* report = std::getenv("TZO_FAULT_REPORT")) {
        std::snprintf(s.report, sizeof(s.report), "%s", report);
    }
    if (const char* slow = std::getenv("TZO_FAULT_SLOW_US")) {
        s.slowMicroseconds = std::strtol(slow, nullptr, 10);
    }
    if (const char* trace = std::getenv("TZO_FAULT_TRACE")) {
        s.traceFd = static_cast<int>(
            syscall(SYS_openat, AT_FDCWD, trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    }
    s.ready = true;
}

__attribute__((destructor)) void writeReport() {
    State& s = state();
    if (!s.ready || s.report[0] == '\0') {
        return;
    }
    int fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, s.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd < 0) {
        return;
    }
    char line[512];
    int n = std::snprintf(line, sizeof(line), "calls %ld\n", s.calls.load());
    rawWrite(fd, line, static_cast<std::size_t>(n));
    const int count = std::min(s.injectedCount.load(), kMaxInjected);
    for (int i = 0; i < count; ++i) {
        n = std::snprintf(line, sizeof(line), "injected %s %s\n", s.injected[i].op,
                          s.injected[i].path);
        rawWrite(fd, line, static_cast<std::size_t>(n));
    }
    syscall(SYS_close, fd);
}

bool underRoot(const char* path) {
    const State& s = state();
    return s.ready && path != nullptr && std::strncmp(path, s.root, s.rootLength) == 0 &&
           (path[s.rootLength] == '/' || path[s.rootLength] == '\0');
}

const char* pathOf(int fd) {
    const State& s = state();
    return s.ready && fd >= 0 && fd < kMaxFds ? s.fdPaths[fd] : nullptr;
}

void remember(int fd, const char* path) {
    if (fd >= 0 && fd < kMaxFds) {
        State& s = state();
        char* old = s.fdPaths[fd];
        s.fdPaths[fd] = path != nullptr ? strdup(path) : nullptr;
        std::free(old);
    }
}

// Counts a call on `path` and tells whether it must fail: 0 to run it, an
// errno value to fail it with. Does not return when the process is to die.
int decide(const char* op, const char* path) {
    State& s = state();
    const long number = s.calls.fetch_add(1) + 1;
    if (s.traceFd >= 0) {
        char line[600];
        int n = std::snprintf(line, sizeof(line), "%ld %s %s\n", number, op, path);
        rawWrite(s.traceFd, line, static_cast<std::size_t>(n));
    }
    if (s.slowMicroseconds > 0) {
        struct timespec pause {
            s.slowMicroseconds / 1000000, (s.slowMicroseconds % 1000000) * 1000
        };
        syscall(SYS_nanosleep, &pause, nullptr);
    }
    if (s.faultAt <= 0 || number < s.faultAt || (number > s.faultAt && !s.fromThere)) {
        return 0;
    }
    if (s.kill) {
        syscall(SYS_kill, getpid(), SIGKILL);
    }
    int slot = s.injectedCount.fetch_add(1);
    if (slot < kMaxInjected) {
        std::snprintf(s.injected[slot].op, sizeof(s.injected[slot].op), "%s", op);
        std::snprintf(s.injected[slot].path, sizeof(s.injected[slot].path), "%s", path);
    }
    return s.error;
}

// Decision for a call on a descriptor: only descriptors opened under the root
// take part.
int decideFd(const char* op, int fd) {
    const char* path = pathOf(fd);
    return path != nullptr ? decide(op, path) : 0;
}

long failWith(int error) {
    errno = error;
    return -1;
}

long result(long value) {
    if (value < 0) {
        errno = static_cast<int>(-value);
        return -1;
    }
    return value;
}

long doOpenAt(int dirfd, const char* path, int flags, mode_t mode) {
    if (underRoot(path)) {
        if (int error = decide("openat", path)) {
            return failWith(error);
        }
    }
    long fd = syscall(SYS_openat, dirfd, path, flags, mode);
    if (fd >= 0) {
        remember(static_cast<int>(fd), underRoot(path) ? path : nullptr);
    }
    return fd;
}

mode_t modeArgument(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = modeArgument(flags, args);
    va_end(args);
    return static_cast<int>(doOpenAt(AT_FDCWD, path, flags, mode));
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = modeArgument(flags, args);
    va_end(args);
    return static_cast<int>(doOpenAt(AT_FDCWD, path, flags, mode));
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = modeArgument(flags, args);
    va_end(args);
    return static_cast<int>(doOpenAt(dirfd, path, flags, mode));
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = modeArgument(flags, args);
    va_end(args);
    return static_cast<int>(doOpenAt(dirfd, path, flags, mode));
}

int __open_2(const char* path, int flags) {
    return static_cast<int>(doOpenAt(AT_FDCWD, path, flags, 0));
}

int __open64_2(const char* path, int flags) {
    return static_cast<int>(doOpenAt(AT_FDCWD, path, flags, 0));
}

// The temporary files of the program come from mkostemps, whose own open
// inside the C library cannot be reached from here: count it as an open.
int mkostemps(char* pattern, int suffixLength, int flags) {
    using Real = int (*)(char*, int, int);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkostemps"));
    const bool ours = underRoot(pattern);
    if (ours) {
        if (int error = decide("openat", pattern)) {
            return static_cast<int>(failWith(error));
        }
    }
    int fd = real(pattern, suffixLength, flags);
    if (fd >= 0) {
        remember(fd, ours ? pattern : nullptr);
    }
    return fd;
}

ssize_t read(int fd, void* buffer, size_t count) {
    if (int error = decideFd("read", fd)) {
        return failWith(error);
    }
    return result(syscall(SYS_read, fd, buffer, count));
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    if (int error = decideFd("pread64", fd)) {
        return failWith(error);
    }
    return result(syscall(SYS_pread64, fd, buffer, count, offset));
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    return pread(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* data, size_t count) {
    if (int error = decideFd("write", fd)) {
        return failWith(error);
    }
    return result(syscall(SYS_write, fd, data, count));
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
    if (int error = decideFd("pwrite64", fd)) {
        return failWith(error);
    }
    return result(syscall(SYS_pwrite64, fd, data, count, offset));
}

ssize_t pwrite64(int fd, const void* data, size_t count, off_t offset) {
    return pwrite(fd, data, count, offset);
}

int fsync(int fd) {
    if (int error = decideFd("fsync", fd)) {
        return static_cast<int>(failWith(error));
    }
    return static_cast<int>(result(syscall(SYS_fsync, fd)));
}

int fdatasync(int fd) {
    if (int error = decideFd("fdatasync", fd)) {
        return static_cast<int>(failWith(error));
    }
    return static_cast<int>(result(syscall(SYS_fdatasync, fd)));
}

int ftruncate(int fd, off_t length) {
    if (int error = decideFd("ftruncate", fd)) {
        return static_cast<int>(failWith(error));
    }
    return static_cast<int>(result(syscall(SYS_ftruncate, fd, length)));
}

int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

// Linux frees the descriptor even when close reports an error: so does a
// failed close here.
int close(int fd) {
    int error = decideFd("close", fd);
    remember(fd, nullptr);
    long rc = result(syscall(SYS_close, fd));
    if (error != 0) {
        return static_cast<int>(failWith(error));
    }
    return static_cast<int>(rc);
}

int renameat2(int olddirfd, const char* from, int newdirfd, const char* to, unsigned flags) {
    if (underRoot(from) || underRoot(to)) {
        if (int error = decide("rename", to)) {
            return static_cast<int>(failWith(error));
        }
    }
    return static_cast<int>(result(syscall(SYS_renameat2, olddirfd, from, newdirfd, to, flags)));
}

int renameat(int olddirfd, const char* from, int newdirfd, const char* to) {
    return renameat2(olddirfd, from, newdirfd, to, 0);
}

int rename(const char* from, const char* to) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

}  // extern "C"
