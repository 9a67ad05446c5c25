/*
 * Runs a program in a forked child, with its output sent to two temporary files, and hands back
 * its exit status and text once it has ended. startProgram returns without waiting, so each
 * Started must reach finishProgram exactly once: that reaps the child and deletes its files.
 * Standard output of the test process itself is switched at the descriptor, with dup and dup2.
 */
#include "process_posix.h"

#include <cerrno>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string slurpAndRemove(const fs::path& path)
{
    std::string text = slurp(path);
    fs::remove(path);
    return text;
}

const passwd* nobody()
{
    return getpwnam("nobody");
}

} // namespace

Started startProgram(const std::string& exe, const fs::path& dir, const std::vector<std::string>& args,
                     bool as_nobody)
{
    static int runs = 0;
    const fs::path stem = fs::temp_directory_path()
                          / ("holvane-run-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    Started started{-1, stem.string() + ".out", stem.string() + ".err"};
    const passwd* user = as_nobody ? nobody() : nullptr;
    started.pid = fork();
    if (started.pid == 0) {
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed setup step ends the child with 127, so callers see it as an ordinary exit
        // status.
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Groups go first and the user last, since giving up root also gives up the right to
        // change groups. The output files are already open, so their 0600 mode does not stop the
        // new user writing.
        if (as_nobody && (!user || setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0
                          || setuid(user->pw_uid) != 0))
            _exit(127);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        umask(022);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return started;
}

Outcome finishProgram(const Started& started, int* signal)
{
    int wstatus = 0;
    while (waitpid(started.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (signal)
        *signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, slurpAndRemove(started.out),
            slurpAndRemove(started.err)};
}

bool canRunAsNobody()
{
    return geteuid() == 0 && nobody() != nullptr;
}

Outcome runProgram(const std::string& exe, const fs::path& dir, const std::vector<std::string>& args)
{
    return finishProgram(startProgram(exe, dir, args));
}

int divertStdout(std::FILE* sink)
{
    // Text still buffered belongs to the old target; unflushed, it would turn up in sink.
    std::fflush(stdout);
    const int saved = dup(1);
    dup2(fileno(sink), 1);
    return saved;
}

void restoreStdout(int saved)
{
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

std::string native(const std::string& text)
{
    return text;
}
