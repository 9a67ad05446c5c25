// Linux: the corrected file replaced by POSIX calls so that it ends as a
// plain write would leave it, clean-up on signals, no key press, and the
// cores this process may use from Linux's own sched_getaffinity.
//
// A plain write (open with truncation, write, close) writes through symbolic
// links, keeps the file's owner and permissions, works in any directory
// that lets it open the file, and writes straight into FIFOs and devices.
// The replacement does the same, but for regular files it writes a
// temporary file beside the target and renames it into place when it is
// complete, so that a failed or interrupted run leaves the old content.
#include "platform.h"
#include "platform_linux.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <unordered_map>

#include <pthread.h>
#include <sched.h>

#include <fcntl.h>
#include <sys/stat.h>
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

// A new file of a random name beside the target, made with O_EXCL, so that
// neither a stale file nor another run's or thread's can be taken over.
int createTemporary(const std::string& target, std::string& path)
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    const char* const letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A short name, so that it fits wherever the target's name fits.
        std::string name = ".holvane-";
        for (int i = 0; i < 10; ++i)
            name += letters[random() % 36];
        path = directoryOf(target) + name + ".tmp";
        // 0666 less the umask, as any new file gets.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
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

bool copyAll(int from, int to)
{
    char block[65536];
    for (;;) {
        const ssize_t n = read(from, block, sizeof block);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, block + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno != EINTR)
                return false;
            done += w > 0 ? w : 0;
        }
    }
}

// Writes everything in `from` into the existing target in place: truncate,
// write, flush to disk. Only during this copy is the old content at risk.
bool copyIntoTarget(int from, const std::string& target)
{
    const int to = open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (to < 0)
        return false;
    const bool ok = lseek(from, 0, SEEK_SET) == 0 && copyAll(from, to) && fsync(to) == 0;
    const int error = errno;
    if (close(to) != 0 && ok)
        return false;
    errno = error;
    return ok;
}

// Makes the renamed entry itself durable. The file is complete and in place
// whatever this returns, so a directory that cannot be flushed (some file
// systems refuse) is no failure of the run.
void flushDirectory(const std::string& target)
{
    const std::string dir = directoryOf(target);
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

void forgetTemporary(const Replacement& r)
{
    if (r.way == Replacement::Way::temporary && r.remove_on_signal)
        temporary_open = 0;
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
    if (r.target_exists && !S_ISREG(st.st_mode)) {
        // A FIFO waits here for its reader, as it would for a plain write.
        r.way = Replacement::Way::direct;
        r.file = std::fopen(final_name.c_str(), "w");
        return r;
    }
    if (r.target_exists) {
        // Fails, as a plain open would, when the file cannot be written.
        const int fd = open(r.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return r;
        close(fd);
    }

    // The handlers are in place, and the signals held back, before the file
    // exists: whenever a signal comes after that, it finds the file's name.
    r.way = Replacement::Way::temporary;
    int fd, error;
    if (remove_on_signal) {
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
    if (fd < 0) {
        forgetTemporary(r);
        errno = error;
        if (!r.target_exists)
            return r; // the directory takes no new file: neither would a plain write
        r.way = Replacement::Way::in_place;
        r.file = std::tmpfile();
        return r;
    }
    if (r.target_exists)
        keepOwnerAndMode(fd, st);
    r.file = fdopen(fd, "w");
    if (!r.file) {
        const int saved = errno;
        close(fd);
        unlink(r.temporary.c_str());
        forgetTemporary(r);
        errno = saved;
    }
    return r;
}

bool commitReplacement(Replacement& r)
{
    // The reason of the first step that fails is the one errno keeps.
    int error = 0;
    auto step = [&error](bool ok) {
        if (!ok && error == 0)
            error = errno;
        return ok;
    };
    std::FILE* const file = r.file;
    r.file = nullptr;
    bool ok = step(std::fflush(file) == 0);
    switch (r.way) {
    case Replacement::Way::direct:
        // Nothing to flush to disk in a FIFO or a device; a failed write
        // shows here.
        ok = step(std::fclose(file) == 0) && ok;
        break;
    case Replacement::Way::in_place:
        ok = ok && step(copyIntoTarget(fileno(file), r.target));
        std::fclose(file);
        break;
    case Replacement::Way::temporary:
        ok = ok && step(fsync(fileno(file)) == 0);
        ok = step(std::fclose(file) == 0) && ok;
        if (ok && std::rename(r.temporary.c_str(), r.target.c_str()) == 0) {
            flushDirectory(r.target);
        } else {
            if (ok && r.target_exists) {
                // The directory refuses the rename (a sticky directory, a
                // file of another user) where a plain write still succeeds.
                const int from = open(r.temporary.c_str(), O_RDONLY | O_CLOEXEC);
                ok = step(from >= 0 && copyIntoTarget(from, r.target));
                if (from >= 0)
                    close(from);
            } else {
                ok = step(false);
            }
            unlink(r.temporary.c_str());
        }
        forgetTemporary(r);
        break;
    }
    errno = error;
    return ok;
}

void discardReplacement(Replacement& r)
{
    std::fclose(r.file);
    r.file = nullptr;
    if (r.way == Replacement::Way::temporary)
        unlink(r.temporary.c_str());
    forgetTemporary(r);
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

int quotaCores(const std::string& cgroup_root, const std::string& own_cgroup)
{
    // "0::/user.slice/job": the unified hierarchy's line of /proc/self/cgroup.
    const std::string::size_type at = own_cgroup.find("0::");
    if (at == std::string::npos)
        return 0;
    std::string path = own_cgroup.substr(at + 3);
    path = path.substr(0, path.find('\n'));
    // A quota on the cgroup or on any above it holds: the smallest, in
    // whole cores, rounded up.
    int cores = 0;
    for (;;) {
        std::ifstream max(cgroup_root + path + "/cpu.max");
        std::string quota;
        double period = 0;
        if (max >> quota >> period && quota != "max" && period > 0) {
            const double q = std::strtod(quota.c_str(), nullptr);
            const int whole = static_cast<int>(std::max(1.0, std::ceil(q / period)));
            cores = cores == 0 ? whole : std::min(cores, whole);
        }
        if (path.empty() || path == "/")
            return cores;
        path = path.substr(0, path.rfind('/'));
    }
}

int systemCores()
{
    // Linux's own call: the cores taskset, a container or a job scheduler gave.
    cpu_set_t set;
    int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        cores = CPU_COUNT(&set);
    std::ifstream own("/proc/self/cgroup");
    const std::string own_cgroup((std::istreambuf_iterator<char>(own)), std::istreambuf_iterator<char>());
    const int quota = quotaCores("/sys/fs/cgroup", own_cgroup);
    return quota > 0 ? std::min(cores, quota) : cores;
}

std::string fileNameOf(const std::string& path)
{
    return path.substr(directoryOf(path).size());
}

std::vector<std::string> fileKeys(const std::vector<std::string>& names)
{
    std::vector<std::string> keys;
    keys.reserve(names.size());
    std::unordered_map<std::string, std::string> folders; // as named -> resolved
    for (const std::string& name : names) {
        std::string target;
        if (!resolveLinks(name, target))
            target = name;
        struct stat st;
        if (stat(target.c_str(), &st) == 0) {
            keys.push_back("file " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino));
            continue;
        }
        // Not there yet: where a write would make it.
        const std::string folder = directoryOf(target);
        auto found = folders.find(folder);
        if (found == folders.end()) {
            char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
            found = folders.emplace(folder, real ? std::string(real) + "/" : folder).first;
            std::free(real);
        }
        keys.push_back("name " + found->second + target.substr(folder.size()));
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
