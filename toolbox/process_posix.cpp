/*
 * Starts programs in forked children, optionally as another user and with extra environment
 * entries, and collects their exit status, output and peak memory. A Started carries the process
 * id and output paths from startProgram to finishProgram, which must get it once, as it reaps the
 * child and removes the files. The rest serves tests of the process itself: switching its standard
 * output, making a stream that fails, and reading or narrowing the cores it may run on, always
 * relative to one recorded starting set.
 */
#include "process_posix.h"

#include <sched.h>
#include "support.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace holvane;

namespace fs = std::filesystem;

namespace {

const passwd* nobody()
{
    return getpwnam("nobody");
}

// A copy of exe that every user can run, in a world-readable folder of its
// own: the build tree may lie in a folder that only its owner can enter.
std::string reachableCopy(const std::string& exe)
{
    // Made on the first call and shared by later ones, which then find their copy by file name.
    static const fs::path folder = [] {
        const fs::path dir = makeTempFolder("holvane-exe-");
        // Set explicitly, because the umask can strip these bits from a newly created folder.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                 | fs::perms::others_read | fs::perms::others_exec);
        // Removed when the test program ends.
        static struct Remove {
            fs::path dir;
            ~Remove()
            {
                // The error_code overload keeps a failed removal from throwing out of a
                // destructor.
                std::error_code ignored;
                fs::remove_all(dir, ignored);
            }
        } remove{dir};
        return dir;
    }();
    const fs::path copy = folder / fs::path(exe).filename();
    if (!fs::exists(copy))
        fs::copy_file(exe, copy);
    return copy.string();
}

} // namespace

Started startProgram(const std::string& exe, const fs::path& dir, const std::vector<std::string>& args,
                     bool as_nobody, const std::vector<std::string>& environment, Streams streams)
{
    static int runs = 0;
    const fs::path stem = fs::temp_directory_path()
                          / ("holvane-run-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    Started started{-1, stem.string() + ".out", stem.string() + ".err"};
    const passwd* user = as_nobody ? nobody() : nullptr;
    const std::string program = as_nobody ? reachableCopy(exe) : exe;
    // Everything the child needs is made before the fork: after it, in a
    // process with threads, only the system calls are safe.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = environment;
    // True when environment already sets the variable of entry. The comparison includes the '=': a
    // given "LANG=C" is matched on "LANG=", so it replaces an inherited "LANG=de" but leaves
    // "LANGUAGE=de" alone.
    auto named = [&environment](const std::string& entry) {
        for (const std::string& given : environment)
            if (entry.compare(0, given.find('=') + 1, given, 0, given.find('=') + 1) == 0)
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!named(*e))
            env_strings.push_back(*e);
    // Pointers are taken only now that env_strings has stopped growing; a later push_back could
    // move the strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& e : env_strings)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    // The output files exist before the child does, so that a child ended
    // by a signal before it opened them (a loaded machine, a sanitizer's
    // slow fork) leaves them empty rather than missing.
    for (const std::filesystem::path& path : {started.out, started.err})
        if (streams != Streams::together || path == started.out) {
            const int made = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (made >= 0)
                close(made);
        }
    started.pid = fork();
    if (started.pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Sharing one descriptor means sharing one file offset, which keeps both streams in
        // written order. A second open would start at offset 0 and overwrite.
        const int err = streams == Streams::together ? out
                                                     : open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // setuid comes last: once root is given up, the groups can no longer be changed.
        if (as_nobody && (!user || setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0
                          || setuid(user->pw_uid) != 0))
            _exit(127);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        umask(022);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return started;
}

Outcome finishProgram(const Started& started, int* signal)
{
    int wstatus = 0;
    rusage usage = {};
    // wait4 reports the usage of this child alone; a signal that interrupts the wait just repeats
    // it.
    while (wait4(started.pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
    }
    if (signal)
        *signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    // With Streams::together no .err file is made, so err stays empty.
    return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, slurpAndRemove(started.out),
            fs::exists(started.err) ? slurpAndRemove(started.err) : "", usage.ru_maxrss};
}

bool canRunAsNobody()
{
    // Only root may switch groups and user as startProgram does.
    return geteuid() == 0 && nobody() != nullptr;
}

Outcome runProgram(const std::string& exe, const fs::path& dir, const std::vector<std::string>& args,
                   Streams streams)
{
    return finishProgram(startProgram(exe, dir, args, false, {}, streams));
}

int divertStdout(std::FILE* sink)
{
    std::fflush(stdout);
    const int saved = dup(1);
    dup2(fileno(sink), 1);
    return saved;
}

void restoreStdout(int saved)
{
    // Pushes the captured text into the sink before descriptor 1 points back to the old target.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

std::FILE* failingFile(const std::string& bytes)
{
    struct Cookie {
        std::string bytes;
        std::size_t at = 0;
    };
    cookie_io_functions_t io = {};
    // Hands out the bytes in pieces of at most size, then fails. For "abc" and a large buffer the
    // first read returns 3 and the next -1; returning 0 instead would look like a normal end of
    // file. Empty bytes fail on the first read.
    io.read = [](void* c, char* buffer, std::size_t size) -> ssize_t {
        Cookie& cookie = *static_cast<Cookie*>(c);
        if (cookie.at == cookie.bytes.size()) {
            errno = EIO;
            return -1;
        }
        const std::size_t n = std::min(size, cookie.bytes.size() - cookie.at);
        cookie.bytes.copy(buffer, n, cookie.at);
        cookie.at += n;
        return static_cast<ssize_t>(n);
    };
    // Runs at fclose, which thereby frees the Cookie allocated below.
    io.close = [](void* c) {
        delete static_cast<Cookie*>(c);
        return 0;
    };
    return fopencookie(new Cookie{bytes}, "r", io);
}

std::string native(const std::string& text)
{
    return text;
}

bool pinnedToOneCore()
{
    // The kernel's own list, "0" or "0-3,8".
    std::ifstream status("/proc/self/status");
    // A list with neither comma nor dash names a single core: "5" gives true, "0-3" false.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Cpus_allowed_list:", 0) == 0)
            return line.find_first_of(",-") == std::string::npos;
    return false;
}

namespace {

// The affinity mask as it stood at the first call, kept from then on. useCores reads it before
// changing anything, so its own narrowing never enters the record.
const cpu_set_t& coresAtStart()
{
    static const cpu_set_t cores = [] {
        cpu_set_t given;
        sched_getaffinity(0, sizeof given, &given);
        return given;
    }();
    return cores;
}

} // namespace

int startingCores()
{
    return CPU_COUNT(&coresAtStart());
}

// Allows the first n of the starting cores, or all of them when n is 0, negative or too large.
// From cores 2, 3 and 6, n = 2 leaves 2 and 3. Since it picks from the recorded set, a later call
// can widen again.
void useCores(int n)
{
    const cpu_set_t& all = coresAtStart();
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (int cpu = 0, given = 0; cpu < CPU_SETSIZE && (n <= 0 || given < n); ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &cores);
            ++given;
        }
    // Process id 0 means the calling thread; threads it creates afterwards inherit the mask, while
    // those already running keep theirs.
    sched_setaffinity(0, sizeof cores, &cores);
}
