// Preloaded into the program by the tests: one system call of the
// corrected file's write path fails, as on a full disk, a failing one or
// under a file-size limit.
//   HOLVANE_FAULT="CALL N ERRNO": the Nth call of CALL (from 1; 0 for
//   every one) fails with the error number ERRNO; several such, separated
//   by ';', each hold. CALL is one of
//     open     an open for writing (the check that an existing file can be
//              written, the unnamed file, a named temporary one, a device)
//     unnamed  an open of a file without a name (O_TMPFILE)
//     write    a write to a file (not to the standard streams)
//     fsync    a file's flush to disk; dirsync a folder's
//     close    the close of a file opened for writing
//     link     the naming of a file (link, linkat)
//     rename   a rename
//     fallocate, ftruncate  a file's room reserved, its length set
//     unlink   a file's name removed (unlink, unlinkat)
//     diropen  a folder opened (to be flushed)
//   HOLVANE_FAULT_TARGET=NAME: the calls on a file's descriptor (write,
//   fsync, close, fallocate, ftruncate) are counted and failed only for
//   files opened under a path whose last part is NAME.
//   HOLVANE_SIGNAL_AT="CALL N SIGNAL": before the Nth call of CALL, the
//   process sends itself SIGNAL; the call then goes on as it would.
//   HOLVANE_FAULT_COUNTS=FILE: at the end of the process, how many calls
//   of each there were, "CALL N" a line.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum Call { OPEN, UNNAMED, WRITE, FSYNC, DIRSYNC, CLOSE, LINK, RENAME, FALLOCATE, FTRUNCATE, UNLINK, DIROPEN, CALLS };
const char* const NAMES[CALLS] = {"open",      "unnamed",   "write",  "fsync",  "dirsync", "close",
                                  "link",      "rename",    "fallocate", "ftruncate", "unlink", "diropen"};

std::atomic<long> counts[CALLS];
std::atomic<bool> written[65536]; // descriptors opened for writing
std::atomic<bool> targeted[65536]; // descriptors of the file HOLVANE_FAULT_TARGET names

struct Fault {
    int call = -1;
    long nth = 0;
    int error = 0;
};

// One "CALL N NUMBER" at text: the call (-1 where none is named), N and
// the number (an errno, or a signal's).
Fault faultAt(const char* text)
{
    Fault f;
    char name[16];
    if (std::sscanf(text, " %15s %ld %d", name, &f.nth, &f.error) == 3)
        for (int c = 0; c < CALLS; ++c)
            if (std::strcmp(name, NAMES[c]) == 0)
                f.call = c;
    return f;
}

// The faults asked for, "CALL N ERRNO" each, separated by ';'.
const std::vector<Fault>& faults()
{
    static const std::vector<Fault> all = [] {
        std::vector<Fault> parsed;
        for (const char* at = std::getenv("HOLVANE_FAULT"); at && *at;) {
            parsed.push_back(faultAt(at));
            at = std::strchr(at, ';');
            at = at ? at + 1 : nullptr;
        }
        return parsed;
    }();
    return all;
}

// The signal asked for, as a Fault whose error is the signal's number.
const Fault& signalAt()
{
    static const Fault at = [] {
        const char* text = std::getenv("HOLVANE_SIGNAL_AT");
        return text ? faultAt(text) : Fault{};
    }();
    return at;
}

const char* target()
{
    static const char* const name = std::getenv("HOLVANE_FAULT_TARGET");
    return name;
}

bool ofTarget(const char* path)
{
    if (!target() || !path)
        return false;
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, target()) == 0;
}

// Counts the call; true where it is one to fail (errno then set).
bool fails(Call call);

// The same for a call on a descriptor: where a target is named, only its
// files' descriptors count.
bool failsOn(Call call, int fd)
{
    if (target() && !(fd >= 0 && fd < 65536 && targeted[fd]))
        return false;
    return fails(call);
}

bool fails(Call call)
{
    const long n = ++counts[call];
    if (signalAt().call == call && signalAt().nth == n)
        kill(getpid(), signalAt().error);
    for (const Fault& f : faults())
        if (f.call == call && (f.nth == 0 || f.nth == n)) {
            errno = f.error;
            return true;
        }
    return false;
}

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool forWriting(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & O_TMPFILE) == O_TMPFILE;
}

int opened(int fd, int flags, const char* path)
{
    if (fd >= 0 && fd < 65536) {
        written[fd] = forWriting(flags);
        targeted[fd] = ofTarget(path);
    }
    return fd;
}

int openAt(int dirfd, const char* path, int flags, mode_t mode)
{
    if ((flags & O_TMPFILE) == O_TMPFILE && fails(UNNAMED))
        return -1;
    if ((flags & O_TMPFILE) != O_TMPFILE && (flags & O_DIRECTORY) && fails(DIROPEN))
        return -1;
    if (forWriting(flags) && fails(OPEN))
        return -1;
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return opened(real(dirfd, path, flags, mode), flags, path);
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

__attribute__((destructor)) void tellCounts()
{
    const char* path = std::getenv("HOLVANE_FAULT_COUNTS");
    if (!path)
        return;
    if (std::FILE* out = std::fopen(path, "w")) {
        for (int c = 0; c < CALLS; ++c)
            std::fprintf(out, "%s %ld\n", NAMES[c], counts[c].load());
        std::fclose(out);
    }
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openAt(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openAt(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openAt(dirfd, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size)
{
    if (fd > 2 && failsOn(WRITE, fd))
        return -1;
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

int fsync(int fd)
{
    struct stat st;
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (folder ? fails(DIRSYNC) : failsOn(FSYNC, fd))
        return -1;
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int close(int fd)
{
    static const auto real = next<int (*)(int)>("close");
    const bool was_written = fd >= 0 && fd < 65536 && written[fd].exchange(false);
    const bool was_target = fd >= 0 && fd < 65536 && targeted[fd].exchange(false);
    const int closed = real(fd);
    // A failed close has closed the descriptor all the same.
    if (was_written && (!target() || was_target) && fails(CLOSE))
        return -1;
    return closed;
}

int link(const char* from, const char* to)
{
    if (fails(LINK))
        return -1;
    static const auto real = next<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags)
{
    if (fails(LINK))
        return -1;
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(from_dir, from, to_dir, to, flags);
}

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    if (failsOn(FALLOCATE, fd))
        return -1;
    static const auto real = next<int (*)(int, int, off_t, off_t)>("fallocate");
    return real(fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off_t offset, off_t length)
{
    return fallocate(fd, mode, offset, length);
}

int ftruncate(int fd, off_t length)
{
    if (failsOn(FTRUNCATE, fd))
        return -1;
    static const auto real = next<int (*)(int, off_t)>("ftruncate");
    return real(fd, length);
}

int ftruncate64(int fd, off_t length)
{
    return ftruncate(fd, length);
}

int unlink(const char* path)
{
    if (fails(UNLINK))
        return -1;
    static const auto real = next<int (*)(const char*)>("unlink");
    return real(path);
}

int unlinkat(int dirfd, const char* path, int flags)
{
    if (fails(UNLINK))
        return -1;
    static const auto real = next<int (*)(int, const char*, int)>("unlinkat");
    return real(dirfd, path, flags);
}

int rename(const char* from, const char* to)
{
    if (fails(RENAME))
        return -1;
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

} // extern "C"
