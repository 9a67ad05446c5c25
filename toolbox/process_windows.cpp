#include "process.h"
#include "support.h"


#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <windows.h>

using namespace holvane;

namespace fs = std::filesystem;

namespace {

std::wstring wide(const std::string& text)
{
    // The length of -1 makes the count include the closing null, so "ab" gives 3 and the resize
    // below leaves 2. A failed conversion gives 0 and ends as an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &w[0], n);
    w.resize(w.size() - 1);
    return w;
}

// One argument as the C runtime's command-line parser splits it back out.
std::wstring quoted(const std::wstring& arg)
{
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring q = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes double only where a quote follows them.
        q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        q.push_back(c);
    }
    q.append(backslashes * 2, L'\\');
    q.push_back(L'"');
    return q;
}

HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Says that a program that did not start was started once more.
void noteStartedAgain(const std::string& exe, DWORD error)
{
    const std::string said = "(the test started " + exe + " once more: CreateProcessW error " + std::to_string(error)
                             + " the first time)\n";
    std::fputs(said.c_str(), stderr);
    // A Unix path names the file through Wine's drive of the whole system.
    if (const char* log = std::getenv("HOLVANE_WINE_LOG")) {
        const std::string path = log[0] == '/' ? std::string("Z:") + log : log;
        if (std::FILE* out = std::fopen(path.c_str(), "a")) {
            std::fputs(said.c_str(), out);
            std::fclose(out);
        }
    }
}

} // namespace

Outcome runProgram(const std::string& exe, const fs::path& dir, const std::vector<std::string>& args,
                   Streams streams)
{
    static int runs = 0;
    const fs::path stem = fs::temp_directory_path()
                          / ("holvane-run-" + std::to_string(GetCurrentProcessId()) + "-"
                             + std::to_string(++runs));
    const fs::path out_path = stem.string() + ".out", err_path = stem.string() + ".err";
    // A path without a drive (as the build names its programs) is on the
    // drive of this process's working directory, not the child's.
    const std::wstring program = fs::absolute(exe).wstring();
    std::wstring command = quoted(program);
    for (const std::string& a : args)
        command += L" " + quoted(wide(a));

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = streams == Streams::together ? startup.hStdOutput
                                                     : inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process = {};
    DWORD status = static_cast<DWORD>(-1);
    DWORD not_started = 0; // the system's error where the program did not start
    // Where the emulator fails to start the program at all (Wine, now and
    // then, on a loaded machine), it is started once more, and that is
    // said: on the error stream, and in the log CI prints.
    bool started = CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                  dir.wstring().c_str(), &startup, &process);
    if (!started) {
        const DWORD first = GetLastError();
        Sleep(100);
        started = CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                 dir.wstring().c_str(), &startup, &process);
        noteStartedAgain(exe, first);
    }
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        not_started = GetLastError();
    }
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    if (streams == Streams::apart)
        CloseHandle(startup.hStdError);
    Outcome outcome = {static_cast<int>(status), slurpAndRemove(out_path),
                       streams == Streams::apart ? slurpAndRemove(err_path) : ""};
    if (not_started != 0)
        outcome.err += "(the test could not start the program: CreateProcessW error " + std::to_string(not_started) + ")";
    return outcome;
}

int divertStdout(std::FILE* sink)
{
    // Text printed earlier must leave the buffer first, or it would land in sink.
    std::fflush(stdout);
    const int saved = _dup(1);
    _dup2(_fileno(sink), 1);
    return saved;
}

void restoreStdout(int saved)
{
    // What was printed while diverted must reach the sink before descriptor 1 points back.
    std::fflush(stdout);
    _dup2(saved, 1);
    _close(saved);
}

std::FILE* failingFile(const std::string&)
{
    return nullptr; // the C runtime has no streams of the program's own making
}

std::string native(const std::string& text)
{
    std::string crlf;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line end that already has its carriage return is kept: "a\nb\r\n" becomes
        // "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            crlf.push_back('\r');
        crlf.push_back(text[i]);
    }
    return crlf;
}

bool pinnedToOneCore()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return false;
    // Clearing the lowest set bit leaves nothing only when one bit was set: 4 & 3 is 0, but 6 & 5
    // is 4.
    return process != 0 && (process & (process - 1)) == 0;
}
