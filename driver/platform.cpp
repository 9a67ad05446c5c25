// POSIX: replacement files, signal clean-up and the key press.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The replacement's path, kept where a signal handler can reach it.
std::string replacement_path;
volatile std::sig_atomic_t replacement_open = 0;

extern "C" void removeReplacementAndDie(int sig)
{
    if (replacement_open)
        unlink(replacement_path.c_str());
    // With the default action restored first, the raise ends the process by this same signal
    // instead of leading back to this handler.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void setCleanupSignals(bool on)
{
    for (int sig : CLEANUP_SIGNALS)
        std::signal(sig, on ? removeReplacementAndDie : SIG_DFL);
}

// Whether opening the file for writing would succeed, without truncating it.
bool writableOrAbsent(const std::string& name)
{
    // Without O_CREAT a missing file stays missing, and O_NONBLOCK keeps a FIFO that has no reader
    // from blocking the open.
    const int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    return errno == ENOENT;
}

} // namespace

std::FILE* openReplacement(const std::string& final_name)
{
    if (!writableOrAbsent(final_name))
        return nullptr;
    const std::string::size_type slash = final_name.rfind('/');
    // "out/a.txt" gives "out/" and a bare "a.txt" gives "", so the temporary file lies beside the
    // target and the later rename need not cross file systems.
    const std::string dir = slash == std::string::npos ? "" : final_name.substr(0, slash + 1);
    // A short name of its own, so that it fits wherever final_name fits.
    const std::string stem = dir + ".holvane-" + std::to_string(getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        replacement_path = stem + std::to_string(attempt) + ".tmp";
        // 0666 less the umask, as any new file gets.
        const int fd = open(replacement_path.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // A taken name moves on to the next number, up to 99; any other error ends the search at
        // once.
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return nullptr;
        }
        std::FILE* file = fdopen(fd, "w");
        if (!file) {
            close(fd);
            unlink(replacement_path.c_str());
            return nullptr;
        }
        // Set before the handlers go in, so that a handler finds the file marked for removal.
        replacement_open = 1;
        setCleanupSignals(true);
        return file;
    }
    return nullptr;
}

bool commitReplacement(std::FILE* file, const std::string& final_name)
{
    bool ok = std::fflush(file) == 0;
    // With ok on the right of &&, the flush to disk and the close run even after an earlier
    // failure, which still keeps the result false.
    ok = fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok) {
        std::error_code error;
        // The error_code form doesn't throw on failure, so the clean-up below still runs.
        std::filesystem::rename(replacement_path, final_name, error);
        ok = !error;
    }
    if (!ok)
        unlink(replacement_path.c_str());
    // Cleared only once the temporary name has been renamed or unlinked.
    replacement_open = 0;
    setCleanupSignals(false);
    return ok;
}

void discardReplacement(std::FILE* file)
{
    std::fclose(file);
    unlink(replacement_path.c_str());
    replacement_open = 0;
    setCleanupSignals(false);
}

void waitForKey()
{
    if (!isatty(STDIN_FILENO))
        return;
    std::printf("Press any key to continue . . .");
    std::fflush(stdout);
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios raw = saved;
        // Without ICANON a key arrives without Enter; VMIN 1 and VTIME 0 wait for one byte without
        // a time limit.
        raw.c_lflag &= ~(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        char key;
        // Only an interrupted read is repeated; end of input or another error goes on to restore
        // the terminal.
        while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
        }
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    std::printf("\n");
}
