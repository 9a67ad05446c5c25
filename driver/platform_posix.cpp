// POSIX: the corrected file replaced by POSIX calls so that it ends as a
// plain write would leave it, clean-up on signals, no key press; what each
// system does its own way (its cores and CPU quotas, a file without a
// name, which file systems ignore case, the stream over a write function)
// is in a small file of its own (platform_linux.cpp), behind
// platform_posix.h.
//
// A plain write (open with truncation, write, close) writes through symbolic
// links, keeps the file's owner and permissions, works in any directory
// that lets it open the file, and writes straight into FIFOs and devices.
// The replacement does the same, but for regular files it writes a
// temporary file beside the target and renames it into place when it is
// complete, so that a failed or interrupted run leaves the old content.
#include "platform.h"
#include "platform_posix.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <random>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include <pthread.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace holvane {

namespace {

// The temporary file's name of the replacement that signals remove
// (Way::temporary only), kept where a signal handler can reach it, and
// whether there is a file of that name to remove.
std::string temporary_path;
volatile std::sig_atomic_t temporary_open = 0;

// Every signal whose default action ends the process, but SIGKILL, which
// cannot be caught. Signals the process was started with ignored (nohup,
// background jobs) stay ignored.
const int CLEANUP_SIGNALS[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
};
constexpr int CLEANUP_COUNT = sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0];
struct sigaction saved_actions[CLEANUP_COUNT];
#ifdef SIGRTMIN
// Real-time signals end the process too; their numbers are known only at run time.
constexpr int MAX_REALTIME = 64;
struct sigaction saved_realtime[MAX_REALTIME];
#endif

extern "C" void removeTemporaryAndDie(int sig)
{
    if (temporary_open)
        unlink(temporary_path.c_str());
    // The handler was reset to the default on entry; the signal ends the
    // process as it would have without us.
    raise(sig);
}

void catchSignal(int sig, struct sigaction& saved)
{
    if (sigaction(sig, nullptr, &saved) != 0 || saved.sa_handler == SIG_IGN)
        return;
    struct sigaction cleanup = {};
    cleanup.sa_handler = removeTemporaryAndDie;
    cleanup.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&cleanup.sa_mask);
    sigaction(sig, &cleanup, nullptr);
}

void releaseSignal(int sig, const struct sigaction& saved)
{
    if (saved.sa_handler != SIG_IGN)
        sigaction(sig, &saved, nullptr);
}

// The handlers stay from the first replacement to the end of the run: with
// no temporary file they end the process as it would end without them,
// and a night of spectra sets them once, not once a file.
void setCleanupSignals(bool on)
{
    static bool caught = false;
    if (on == caught)
        return;
    caught = on;
    for (int i = 0; i < CLEANUP_COUNT; ++i)
        on ? catchSignal(CLEANUP_SIGNALS[i], saved_actions[i])
           : releaseSignal(CLEANUP_SIGNALS[i], saved_actions[i]);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig - SIGRTMIN < MAX_REALTIME; ++sig)
        on ? catchSignal(sig, saved_realtime[sig - SIGRTMIN])
           : releaseSignal(sig, saved_realtime[sig - SIGRTMIN]);
#endif
}

std::string directoryOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}


// Follows a chain of symbolic links to the name a plain open would write:
// an existing file, or the missing one a dangling link points to.
bool resolveLinks(const std::string& name, std::string& resolved)
{
    resolved = name;
    // As many links as the system itself follows before it gives up.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
        const ssize_t n = readlink(resolved.c_str(), &link[0], link.size());
        if (n < 0)
            return false;
        link.resize(static_cast<std::size_t>(n));
        resolved = link[0] == '/' ? link : directoryOf(resolved) + link;
    }
    errno = ELOOP;
    return false;
}

const char* const LETTERS = "abcdefghijklmnopqrstuvwxyz0123456789";

// The mark in the names of temporary files of the processes whose numbers
// this process can ask about: four letters of a hash of the host's name and
// its namespace of process numbers (where the system names one), so that a
// run on another machine of a network share, or in another container,
// never has its numbers taken for this one's.
const std::string& hostMark()
{
    static const std::string mark = [] {
        char host[256] = {0};
        gethostname(host, sizeof host - 1);
        std::string who = host;
        char text[128] = {0};
        const ssize_t n = readlink("/proc/self/ns/pid", text, sizeof text - 1);
        if (n > 0)
            who.append(text, static_cast<std::size_t>(n));
        std::uint32_t hash = 2166136261u; // FNV-1a
        for (char c : who)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        std::string m;
        for (int i = 0; i < 4; ++i, hash /= 36)
            m += LETTERS[hash % 36];
        return m;
    }();
    return mark;
}

// What every temporary or kept file of this machine's runs begins with:
// ".holvane-MARK-", then the process's number and a dash.
std::string runPrefix()
{
    return ".holvane-" + hostMark() + "-";
}

// A random name beside the target that carries this process's number, so
// that a later run can tell a dead run's leftovers; short, so that it fits
// wherever the target's name fits.
std::string temporaryName(const std::string& target, const char* suffix)
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = runPrefix() + std::to_string(getpid()) + "-";
    for (int i = 0; i < 6; ++i)
        name += LETTERS[random() % 36];
    return directoryOf(target) + name + suffix;
}

// Removes from the target's folder what runs of this machine (and of its
// namespace of process numbers) that have ended left there: a complete
// temporary file that a kill kept from its rename, an old file's kept copy
// that a kill kept from its removal (the new file was either not yet in
// place, and the copy is another name of the target, or in place). Each
// folder once a process.
void removeDeadRunsFiles(const std::string& target)
{
    static std::mutex swept_mutex;
    static std::set<std::string> swept;
    const std::string folder = directoryOf(target);
    {
        const std::lock_guard<std::mutex> lock(swept_mutex);
        if (!swept.insert(folder).second)
            return;
    }
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const std::string prefix = runPrefix();
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 6)
            continue;
        const std::string suffix = name.substr(name.size() - 4);
        if (suffix != ".tmp" && suffix != ".old")
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || *end != '-' || pid == getpid())
            continue;
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

// A new file of a random name beside the target, made with O_EXCL, so that
// neither a stale file nor another run's or thread's can be taken over.
int createTemporary(const std::string& target, std::string& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = temporaryName(target, ".tmp");
        // 0666 less the umask, as any new file gets.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}


} // namespace

// The corrected file's stream writes through this: every write(2) checked,
// a short one continued, and the reason of the first that fails kept, since
// the stream's own error flag keeps no reason and a later flush succeeds
// once the failed bytes have left its buffer.
struct WriteSink {
    int fd = -1;
    int error = 0;
    // The stream's buffer: glibc takes a size only with a buffer given.
    std::vector<char> buffer = std::vector<char>(WRITE_PIECE);
    static constexpr std::size_t WRITE_PIECE = 1 << 16;
};

namespace {

// Writes in pieces of at most 64 KiB, however much the stream hands over
// at once (a block formatted on one core arrives whole): a fault of the
// disk then meets a file of many writes the same on any count of cores.
ssize_t sinkWrite(void* cookie, const char* data, std::size_t size)
{
    WriteSink& sink = *static_cast<WriteSink*>(cookie);
    for (std::size_t done = 0; sink.error == 0 && done < size;) {
        const ssize_t n = write(sink.fd, data + done, std::min(size - done, WriteSink::WRITE_PIECE));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            sink.error = n < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    // A failure is 0 bytes written, never -1: the C library adds what this
    // returns to its buffer's pointers, and -1 there overruns the buffer.
    if (sink.error != 0) {
        errno = sink.error;
        return 0;
    }
    return static_cast<ssize_t>(size);
}

// The stream of the replacement, writing through its sink into fd, in
// pieces of 64 KiB; the descriptor is the replacement's, closed when it is
// placed.
bool openStream(Replacement& r, int fd)
{
    r.sink = std::make_shared<WriteSink>();
    r.sink->fd = fd;
    r.file = streamOver(r.sink.get(), sinkWrite);
    if (!r.file) {
        const int error = errno;
        close(fd);
        r.sink.reset();
        errno = error;
        return false;
    }
    std::setvbuf(r.file, r.sink->buffer.data(), _IOFBF, r.sink->buffer.size());
    return true;
}

// The existing target's owner, group and mode on the new file, as far as
// the process may set them. The writes that follow then clear what a plain
// write would: without privilege, the set-user-ID bit, and the
// set-group-ID bit where the group may execute.
void keepOwnerAndMode(int fd, const struct stat& st)
{
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Someone else's file: the new one is ours, with its permissions.
    }
    fchmod(fd, st.st_mode & 07777);
}

bool writeAll(int to, const char* data, std::size_t n)
{
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = write(to, data + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// Everything in `from`, from its start, into `to` at its position.
bool copyAll(int from, int to)
{
    char block[65536];
    if (lseek(from, 0, SEEK_SET) != 0)
        return false;
    for (;;) {
        const ssize_t n = read(from, block, sizeof block);
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || !writeAll(to, block, static_cast<std::size_t>(n)))
            return false;
    }
}

// Whether the file system has room for `more` bytes beyond what the file
// holds, where it cannot reserve them: a statvfs that cannot be had says
// nothing, and the copy goes on, its old bytes kept.
bool roomFor(int fd, off_t more)
{
    struct statvfs fs;
    if (more <= 0 || fstatvfs(fd, &fs) != 0)
        return true;
    // A block of slack for the file system's own records of the file.
    const unsigned long long free_bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    return free_bytes >= static_cast<unsigned long long>(more) + fs.f_frsize;
}

// Puts the kept old bytes back into the target after a failed copy: the
// file as it was, byte for byte, wherever the disk lets it be written.
void restoreTarget(int kept, int to, const std::string& target, off_t old_size)
{
    const int error = errno;
    int fd = to >= 0 ? to : open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        if (lseek(fd, 0, SEEK_SET) == 0 && copyAll(kept, fd) && ftruncate(fd, old_size) == 0) {
            fsync(fd);
        }
        if (to < 0)
            close(fd);
    }
    errno = error;
}

// Writes everything in `from` into the existing target in place, flushed
// to disk, keeping the target's old bytes aside first. The room it needs is
// reserved before anything is written (or, where the file system reserves
// none, looked for), so that a full disk or a file-size limit refuses it
// while the old content is whole; any later failure (a write, the
// truncation, the flush, the close) puts the old bytes back.
bool copyIntoTarget(int from, const std::string& target)
{
    const off_t size = lseek(from, 0, SEEK_END);
    if (size < 0)
        return false;
    int to = open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (to < 0)
        return false;
    struct stat st;
    std::FILE* aside = std::tmpfile();
    const int kept = aside ? fileno(aside) : -1;
    // The old bytes kept before any is written over; where they cannot be,
    // nothing is.
    bool ok = fstat(to, &st) == 0 && kept >= 0 && copyAll(to, kept);
    if (ok && size > 0 && !reserveRoom(to, size)) {
        ok = errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
        if (ok && !roomFor(to, size - st.st_size)) {
            errno = ENOSPC;
            ok = false;
        }
    }
    if (!ok) {
        const int error = errno;
        close(to);
        if (aside)
            std::fclose(aside);
        errno = error;
        return false;
    }
    ok = lseek(to, 0, SEEK_SET) == 0 && copyAll(from, to) && ftruncate(to, size) == 0 && fsync(to) == 0;
    if (!ok)
        restoreTarget(kept, to, target, st.st_size);
    int error = errno;
    if (close(to) != 0 && ok) {
        // The close says that written bytes may not have reached the disk.
        error = errno;
        ok = false;
        restoreTarget(kept, -1, target, st.st_size);
    }
    std::fclose(aside);
    errno = error;
    return ok;
}

// Whether a failed flush of a folder says that its entries may be lost (a
// disk's fault), rather than that the file system flushes no folders.
bool folderFlushFailed(int error)
{
    return error != EINVAL && error != EOPNOTSUPP && error != ENOSYS && error != EBADF && error != EROFS
           && error != EACCES && error != EPERM && error != EISDIR;
}

// Makes the folder's entries durable; false where the disk failed, or
// the folder cannot be opened to be flushed (then nothing says that the
// new name would survive a crash).
bool flushFolder(const std::string& target)
{
    const std::string dir = directoryOf(target);
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0 || !folderFlushFailed(errno);
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

// Puts the complete, flushed file `named` in place of the target. The old
// target is kept under a hard link until the folder that holds the new one
// has been flushed, and put back where that fails, so that no fault leaves
// it changed. Where the folder refuses the rename (a sticky folder, another
// user's file) but the target can be written, it is written in place.
bool placeNamed(Replacement& r, const std::string& named)
{
    std::string kept;
    // In a sticky folder only the owner of a file may remove a name of it:
    // another user's file is neither renamed over nor kept.
    struct stat file, folder;
    const std::string dir = directoryOf(r.target);
    const bool removable = r.target_exists && stat(r.target.c_str(), &file) == 0
                           && stat(dir.empty() ? "." : dir.c_str(), &folder) == 0
                           && (!(folder.st_mode & S_ISVTX) || file.st_uid == geteuid() || geteuid() == 0);
    if (removable) {
        for (int attempt = 0; attempt < 100 && kept.empty(); ++attempt) {
            kept = temporaryName(r.target, ".old");
            if (link(r.target.c_str(), kept.c_str()) != 0) {
                const bool taken = errno == EEXIST;
                kept.clear();
                if (!taken)
                    break; // no hard links here: the rename alone
            }
        }
    }
    auto drop = [&](const std::string& name) {
        const int error = errno;
        if (!name.empty())
            unlink(name.c_str());
        errno = error;
    };
    if (std::rename(named.c_str(), r.target.c_str()) != 0) {
        bool ok = false;
        if (r.target_exists && (errno == EPERM || errno == EACCES)) {
            const int from = open(named.c_str(), O_RDONLY | O_CLOEXEC);
            ok = from >= 0 && copyIntoTarget(from, r.target);
            const int error = errno;
            if (from >= 0)
                close(from);
            errno = error;
        }
        drop(named);
        drop(kept);
        return ok;
    }
    if (!flushFolder(r.target)) {
        const int error = errno;
        if (!kept.empty() && std::rename(kept.c_str(), r.target.c_str()) != 0) {
            // The old file stays under the name that keeps it: a second
            // fault must not lose it.
            r.kept_old = kept;
            r.kept_error = errno;
        } else if (!r.target_exists) {
            unlink(r.target.c_str());
        }
        errno = error;
        return false;
    }
    if (!kept.empty() && unlink(kept.c_str()) != 0) {
        r.kept_old = kept;
        r.kept_error = errno;
    }
    return true;
}

// Gives the complete, flushed unnamed file a name beside the target;
// where the system will not link it, copies it into a named temporary.
bool nameUnnamed(const Replacement& r, int fd, std::string& named)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        named = temporaryName(r.target, ".tmp");
        if (linkUnnamed(fd, named))
            return true;
        if (errno != EEXIST)
            break;
    }
    // A system that names no unnamed file gets a copy; a disk's fault is
    // the run's.
    if (errno != ENOENT && errno != EPERM && errno != EXDEV && errno != EOPNOTSUPP && errno != ENOSYS
        && errno != EINVAL)
        return false;
    const int copy = createTemporary(r.target, named);
    if (copy < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) == 0)
        keepOwnerAndMode(copy, st);
    bool ok = copyAll(fd, copy) && fsync(copy) == 0;
    int error = errno;
    if (close(copy) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        unlink(named.c_str());
    errno = error;
    return ok;
}

void forgetTemporary(const Replacement& r)
{
    if (r.way == Replacement::Way::temporary && r.remove_on_signal)
        temporary_open = 0;
}

} // namespace

namespace {

// The named temporary file that stands in where the file system makes no
// unnamed one. The handlers are in place, and the signals held back,
// before it exists: whenever a signal comes after that, it finds the
// file's name.
int openNamedTemporary(Replacement& r)
{
    r.way = Replacement::Way::temporary;
    int fd, error;
    if (r.remove_on_signal) {
        setCleanupSignals(true);
        sigset_t all, saved_mask;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved_mask);
        fd = createTemporary(r.target, r.temporary);
        error = errno;
        temporary_path = r.temporary;
        temporary_open = fd >= 0;
        sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    } else {
        fd = createTemporary(r.target, r.temporary);
        error = errno;
    }
    if (fd < 0)
        forgetTemporary(r);
    errno = error;
    return fd;
}

// The content kept aside in the system's temporary folder, to be copied
// into the existing file at the end.
int openAside(Replacement& r)
{
    r.way = Replacement::Way::in_place;
    std::FILE* aside = std::tmpfile();
    const int fd = aside ? dup(fileno(aside)) : -1;
    const int error = errno;
    if (aside)
        std::fclose(aside);
    errno = error;
    return fd;
}

} // namespace

Replacement openReplacement(const std::string& final_name, bool remove_on_signal)
{
    Replacement r;
    r.remove_on_signal = remove_on_signal;
    if (!resolveLinks(final_name, r.target))
        return r;
    struct stat st;
    r.target_exists = stat(r.target.c_str(), &st) == 0;
    if (!r.target_exists && errno != ENOENT)
        return r;
    if (!r.target_exists || S_ISREG(st.st_mode))
        removeDeadRunsFiles(r.target);
    if (r.target_exists && !S_ISREG(st.st_mode)) {
        // A FIFO waits here for its reader, as it would for a plain write.
        r.way = Replacement::Way::direct;
        const int fd = open(final_name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            openStream(r, fd);
        return r;
    }
    if (r.target_exists) {
        // Fails, as a plain open would, when the file cannot be written.
        const int fd = open(r.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return r;
        close(fd);
    }
    r.way = Replacement::Way::unnamed;
    int fd = createUnnamed(directoryOf(r.target));
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS))
        fd = openNamedTemporary(r);
    // A folder that takes no new file, where the file itself can be
    // written; any other failure (a full or failing disk) is the run's.
    if (fd < 0 && r.target_exists && (errno == EACCES || errno == EPERM))
        fd = openAside(r);
    if (fd < 0)
        return r;
    if (r.target_exists && r.way != Replacement::Way::in_place)
        keepOwnerAndMode(fd, st);
    if (!openStream(r, fd) && r.way == Replacement::Way::temporary) {
        const int error = errno;
        unlink(r.temporary.c_str());
        forgetTemporary(r);
        errno = error;
    }
    return r;
}

bool commitReplacement(Replacement& r)
{
    // The reason of the first step that fails is the one errno keeps.
    int error = 0;
    auto step = [&error](bool ok) {
        if (!ok && error == 0)
            error = errno != 0 ? errno : EIO;
        return ok;
    };
    std::FILE* const file = r.file;
    r.file = nullptr;
    const int fd = r.sink->fd;
    errno = 0;
    bool ok = step(std::fflush(file) == 0);
    if (r.sink->error != 0 || std::ferror(file)) {
        // A write failed: whatever the flush did after it, bytes are missing.
        ok = false;
        error = r.sink->error != 0 ? r.sink->error : r.write_error != 0 ? r.write_error : error != 0 ? error : EIO;
    }
    std::fclose(file); // the stream alone: its descriptor is closed below
    switch (r.way) {
    case Replacement::Way::direct:
        // Nothing to flush to disk in a FIFO or a device.
        ok = step(close(fd) == 0) && ok;
        break;
    case Replacement::Way::in_place:
        ok = ok && step(copyIntoTarget(fd, r.target));
        close(fd);
        break;
    case Replacement::Way::unnamed: {
        ok = ok && step(fsync(fd) == 0);
        std::string named;
        ok = ok && step(nameUnnamed(r, fd, named));
        const bool closed = step(close(fd) == 0);
        if (ok && !closed)
            unlink(named.c_str());
        ok = ok && closed && step(placeNamed(r, named));
        break;
    }
    case Replacement::Way::temporary:
        ok = ok && step(fsync(fd) == 0);
        ok = step(close(fd) == 0) && ok;
        ok = ok && step(placeNamed(r, r.temporary));
        if (!ok)
            unlink(r.temporary.c_str());
        forgetTemporary(r);
        break;
    }
    r.sink.reset();
    errno = error;
    return ok;
}

void discardReplacement(Replacement& r)
{
    std::fclose(r.file);
    r.file = nullptr;
    if (r.sink)
        close(r.sink->fd);
    r.sink.reset();
    if (r.way == Replacement::Way::temporary)
        unlink(r.temporary.c_str());
    forgetTemporary(r);
}

bool errorStreamIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void failWritesPastFileSizeLimit()
{
    signal(SIGXFSZ, SIG_IGN);
}

void holdSignals(bool hold)
{
    // Those sent to end a process, not those its own faults raise.
    static sigset_t saved;
    if (!hold) {
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        return;
    }
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                    SIGVTALRM, SIGPROF})
        sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &saved);
}

std::vector<std::string> commandLine(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void useUtf8Console()
{
}

std::string fileNameOf(const std::string& path)
{
    return path.substr(directoryOf(path).size());
}

namespace {

// The code points of a UTF-8 name and back.
std::vector<std::uint32_t> codePoints(const std::string& text)
{
    std::vector<std::uint32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        std::uint32_t point = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

void appendUtf8(std::string& out, std::uint32_t p)
{
    if (p < 0x80) {
        out += static_cast<char>(p);
    } else if (p < 0x800) {
        out += static_cast<char>(0xC0 | (p >> 6));
        out += static_cast<char>(0x80 | (p & 0x3F));
    } else if (p < 0x10000) {
        out += static_cast<char>(0xE0 | (p >> 12));
        out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (p & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (p >> 18));
        out += static_cast<char>(0x80 | ((p >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((p >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (p & 0x3F));
    }
}

// A letter's small form, as case-blind file systems fold names: the
// Latin letters (ASCII, Latin-1, Latin Extended-A), Greek and Cyrillic.
std::uint32_t smallLetter(std::uint32_t p)
{
    if ((p >= 'A' && p <= 'Z') || (p >= 0xC0 && p <= 0xDE && p != 0xD7) || (p >= 0x391 && p <= 0x3A9 && p != 0x3A2)
        || (p >= 0x410 && p <= 0x42F))
        return p + 0x20;
    if (p >= 0x400 && p <= 0x40F)
        return p + 0x50;
    if (p == 0x178)
        return 0xFF;
    // Latin Extended-A pairs its letters: capital, then small.
    const bool even_capital = (p >= 0x100 && p <= 0x137) || (p >= 0x14A && p <= 0x177);
    const bool odd_capital = (p >= 0x139 && p <= 0x148) || (p >= 0x179 && p <= 0x17E);
    if ((even_capital && p % 2 == 0) || (odd_capital && p % 2 == 1))
        return p + 1;
    return p;
}

std::string folded(const std::string& name)
{
    std::string out;
    for (std::uint32_t p : codePoints(name))
        appendUtf8(out, smallLetter(p));
    return out;
}

// The name with the case of its ASCII letters turned round.
std::string otherCase(const std::string& name)
{
    std::string other = name;
    for (char& c : other)
        c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
            : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return other;
}

// Whether the folder finds a name under another case, asked of the folder
// itself (a file system its type does not tell: FUSE, a network share):
// an entry of it with a letter looked up with its case turned round, or,
// in a folder without one, a probe file of this run's that the next run
// removes should this one be killed.
bool findsOtherCase(const std::string& dir)
{
    DIR* folder = opendir(dir.c_str());
    if (!folder)
        return false;
    const int fd = dirfd(folder);
    int answer = -1;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        const std::string other = otherCase(name);
        if (other == name)
            continue;
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        answer = fstatat(fd, other.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        // A folder of a case-sensitive file system may hold both names.
        if (answer == 1) {
            for (const dirent* e = (rewinddir(folder), readdir(folder)); e; e = readdir(folder))
                if (other == e->d_name)
                    answer = 0;
        }
        break;
    }
    if (answer < 0) {
        const std::string probe = runPrefix() + std::to_string(getpid()) + "-case.tmp";
        const int made = openat(fd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made >= 0) {
            close(made);
            struct stat st;
            answer = fstatat(fd, otherCase(probe).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            unlinkat(fd, probe.c_str(), 0);
        }
    }
    closedir(folder);
    return answer == 1;
}

} // namespace

std::vector<std::string> fileKeys(const std::vector<std::string>& names)
{
    std::vector<std::string> keys;
    keys.reserve(names.size());
    struct Folder {
        std::string key; // its device and inode, or its name where it cannot be reached
        bool caseless;
        // Whether its files are told apart by their folded names: where only
        // the folder's answer shows it caseless, as under FUSE, whose file
        // systems may number one file anew for each spelling of its name.
        bool by_name;
    };
    std::unordered_map<std::string, Folder> folders; // by the folder's name
    for (const std::string& name : names) {
        std::string target;
        if (!resolveLinks(name, target))
            target = name;
        const std::string folder = directoryOf(target);
        auto found = folders.find(folder);
        if (found == folders.end()) {
            const std::string dir = folder.empty() ? "." : folder;
            struct stat fs;
            Folder f{"name " + folder, false, false};
            if (stat(dir.c_str(), &fs) == 0) {
                f.key = "in " + std::to_string(fs.st_dev) + " " + std::to_string(fs.st_ino);
                f.caseless = caselessFolder(dir);
                f.by_name = !f.caseless && findsOtherCase(dir);
                f.caseless = f.caseless || f.by_name;
            }
            found = folders.emplace(folder, f).first;
        }
        struct stat st;
        if (!found->second.by_name && stat(target.c_str(), &st) == 0) {
            keys.push_back("file " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino));
            continue;
        }
        // Not there yet: where a write would make it, the folder by its
        // identity (however it is reached: links, bind mounts), the name
        // as that folder compares names.
        const std::string own = target.substr(folder.size());
        keys.push_back(found->second.key + " " + (found->second.caseless ? folded(own) : own));
    }
    return keys;
}

std::FILE* openForReading(const std::string& name)
{
    std::FILE* file = std::fopen(name.c_str(), "r");
    struct stat st;
    if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

void waitForKey()
{
    // A POSIX terminal stays open after the program ends, and its shell has
    // no "pause" of its own: there is never a window to keep open.
}

void writeText(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
}

} // namespace holvane
