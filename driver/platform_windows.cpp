// Windows: the corrected file replaced in one move, clean-up when the
// console is interrupted or closed, and the key press that keeps a console
// window of the program's own open.
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <random>

#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

namespace holvane {

namespace {

// The temporary file's name, and whether there is a file of that name to
// remove. The console's handler runs in a thread of its own; the lock makes
// creating the file and marking it one step for it.
std::wstring temporary_path;
bool temporary_open = false;
SRWLOCK temporary_lock = SRWLOCK_INIT;

// Names are UTF-8 inside the program, UTF-16 for the system.
std::wstring wide(const std::string& name)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<std::size_t>(n) : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, &w[0], n);
    w.resize(w.size() - 1);
    return w;
}

std::string utf8(const wchar_t* text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, &s[0], n, nullptr, nullptr);
    s.resize(s.size() - 1);
    return s;
}

UINT saved_output_cp;

void restoreConsole()
{
    SetConsoleOutputCP(saved_output_cp);
}

// The reason for a failed system call, as the C library reports its own.
void setErrno(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_WRITE_PROTECT:
        errno = EROFS;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    default:
        errno = EIO;
        break;
    }
}

// Ctrl+C, Ctrl+Break and closing the console window end the process; the
// temporary file goes first. It is open with FILE_SHARE_DELETE, so deleting
// it here takes effect when the process ends and closes it.
BOOL WINAPI removeTemporary(DWORD /*event*/)
{
    AcquireSRWLockExclusive(&temporary_lock);
    if (temporary_open)
        DeleteFileW(temporary_path.c_str());
    temporary_open = false;
    ReleaseSRWLockExclusive(&temporary_lock);
    return FALSE; // the default handler then ends the process
}

std::wstring directoryOf(const std::wstring& path)
{
    const std::wstring::size_type slash = path.find_last_of(L"\\/:");
    return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

// A new file of a random name beside final_name, made with CREATE_NEW, so
// that neither a stale file nor another run's can be taken over.
HANDLE createTemporary(const std::wstring& final_name)
{
    std::random_device random;
    const wchar_t* const letters = L"abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name = L".holvane-";
        for (int i = 0; i < 10; ++i)
            name += letters[random() % 36];
        temporary_path = directoryOf(final_name) + name + L".tmp";
        const HANDLE h = CreateFileW(temporary_path.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return h;
    }
    return INVALID_HANDLE_VALUE;
}

void forgetTemporary()
{
    AcquireSRWLockExclusive(&temporary_lock);
    temporary_open = false;
    ReleaseSRWLockExclusive(&temporary_lock);
    SetConsoleCtrlHandler(removeTemporary, FALSE);
}

} // namespace

Replacement openReplacement(const std::string& final_name, bool)
{
    // The Windows program is the console's alone: its one replacement at a
    // time is always removed when the console ends the process.
    Replacement r;
    r.target = final_name;
    const std::wstring final_w = wide(final_name);
    const DWORD attributes = GetFileAttributesW(final_w.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            errno = EISDIR;
            return r;
        }
        r.target_exists = true;
        // Fails, as a plain open would, when the file cannot be written.
        const HANDLE h = CreateFileW(final_w.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            setErrno(GetLastError());
            return r;
        }
        CloseHandle(h);
    }
    // The handler is in place before the file exists: whenever Ctrl+C
    // comes after that, it finds the file's name.
    SetConsoleCtrlHandler(removeTemporary, TRUE);
    AcquireSRWLockExclusive(&temporary_lock);
    const HANDLE h = createTemporary(final_w);
    const DWORD error = GetLastError();
    temporary_open = h != INVALID_HANDLE_VALUE;
    ReleaseSRWLockExclusive(&temporary_lock);
    if (h == INVALID_HANDLE_VALUE) {
        forgetTemporary();
        setErrno(error);
        return r;
    }
    // Text mode, as every file of the program: line breaks become CRLF.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_TEXT);
    r.file = fd >= 0 ? _fdopen(fd, "wt") : nullptr;
    if (!r.file) {
        fd >= 0 ? _close(fd) : CloseHandle(h);
        DeleteFileW(temporary_path.c_str());
        forgetTemporary();
        errno = ENOMEM;
    }
    return r;
}

namespace {

// A write's reason as the C runtime gives it, where it says EINVAL: Wine's
// and some of Windows' runtimes say so for a disk that filled, so the
// drive is asked for its free space, and a full one is called full.
int writeReason(int error, const std::string& target)
{
    if (error != EINVAL)
        return error;
    std::wstring folder = wide(target);
    const std::wstring::size_type slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash + 1);
    ULARGE_INTEGER free_bytes;
    if (GetDiskFreeSpaceExW(folder.c_str(), &free_bytes, nullptr, nullptr) && free_bytes.QuadPart < (1u << 16))
        return ENOSPC;
    return error;
}

} // namespace

bool commitReplacement(Replacement& r)
{
    std::FILE* const file = r.file;
    r.file = nullptr;
    // A write that failed has set the stream's error flag; the flush after
    // it may succeed once the failed bytes have left the buffer. Its reason
    // is the one its writer saw.
    const bool written = !std::ferror(file);
    int error = written ? 0 : (r.write_error != 0 ? r.write_error : errno != 0 ? errno : EIO);
    bool ok = written && std::fflush(file) == 0 && !std::ferror(file) && _commit(_fileno(file)) == 0;
    if (!ok && error == 0)
        error = errno != 0 ? errno : EIO;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !MoveFileExW(temporary_path.c_str(), wide(r.target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        setErrno(GetLastError());
        error = errno;
    }
    // Asked while the temporary file still takes its room.
    if (!ok)
        error = writeReason(error, r.target);
    if (!ok)
        DeleteFileW(temporary_path.c_str());
    forgetTemporary();
    errno = error;
    return ok;
}

void discardReplacement(Replacement& r)
{
    std::fclose(r.file);
    r.file = nullptr;
    DeleteFileW(temporary_path.c_str());
    forgetTemporary();
}

bool errorStreamIsTerminal()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void failWritesPastFileSizeLimit()
{
}

void holdSignals(bool)
{
    // Ctrl+C and the console's closing come to a handler thread of their
    // own, which removes only the temporary file.
}

std::vector<std::string> commandLine(int argc, char** argv)
{
    // The C runtime's argv holds the names in the ANSI code page, where
    // most scripts have no place: "????.txt".
    int n = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!args)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> utf8_args;
    for (int i = 0; i < n; ++i)
        utf8_args.push_back(utf8(args[i]));
    LocalFree(args);
    return utf8_args;
}

void useUtf8Console()
{
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)
        && !GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
        return; // a file or a pipe takes the UTF-8 bytes as they are
    saved_output_cp = GetConsoleOutputCP();
    if (saved_output_cp != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(restoreConsole);
}

std::string fileNameOf(const std::string& path)
{
    const std::string::size_type end = path.find_last_of("\\/:");
    return end == std::string::npos ? path : path.substr(end + 1);
}

std::vector<std::string> fileKeys(const std::vector<std::string>& names)
{
    std::vector<std::string> keys;
    keys.reserve(names.size());
    for (const std::string& name : names) {
        const std::wstring name_w = wide(name);
        // An existing file (through its links) is itself, by its volume and
        // its index there.
        const HANDLE h = CreateFileW(name_w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION info;
        if (h != INVALID_HANDLE_VALUE) {
            const bool known = GetFileInformationByHandle(h, &info);
            CloseHandle(h);
            if (known) {
                keys.push_back("file " + std::to_string(info.dwVolumeSerialNumber) + " "
                               + std::to_string(info.nFileIndexHigh) + " " + std::to_string(info.nFileIndexLow));
                continue;
            }
        }
        // Not there yet: its full path, as the file system compares names,
        // without regard to case.
        const DWORD n = GetFullPathNameW(name_w.c_str(), 0, nullptr, nullptr);
        std::wstring full(n > 0 ? n : 1, L'\0');
        const DWORD got = n > 0 ? GetFullPathNameW(name_w.c_str(), n, &full[0], nullptr) : 0;
        full = got > 0 && got < n ? full.substr(0, got) : name_w;
        for (wchar_t& c : full)
            if (c == L'/')
                c = L'\\';
        CharUpperBuffW(&full[0], static_cast<DWORD>(full.size()));
        keys.push_back("name " + utf8(full.c_str()));
    }
    return keys;
}

int systemCores()
{
    DWORD_PTR process = 0, system = 0;
    int cores = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1)
            ++cores;
    return cores > 0 ? cores : 1;
}

std::FILE* openForReading(const std::string& name)
{
    const std::wstring name_w = wide(name);
    const DWORD attributes = GetFileAttributesW(name_w.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return nullptr;
    }
    return _wfopen(name_w.c_str(), L"r");
}

void waitForKey()
{
    // Only a console window opened for this program alone (from Explorer or
    // a shortcut) closes with it; one shared with cmd, PowerShell or a
    // script stays. _isatty cannot tell: it is true for NUL as well.
    DWORD mode;
    DWORD processes[2];
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)
        || GetConsoleProcessList(processes, 2) != 1)
        return;
    std::printf("Press any key to continue . . .");
    std::fflush(stdout);
    _getch();
    std::printf("\n");
}

void writeText(std::FILE* stream, const std::string& text)
{
    const HANDLE h = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode;
    if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &mode)) {
        std::fputs(text.c_str(), stream);
        return;
    }
    // Bytes written to a console are taken in its output code page, which
    // Wine's console does not take from SetConsoleOutputCP: UTF-16 needs no
    // code page.
    std::fflush(stream);
    const std::wstring w = wide(text);
    DWORD written = 0;
    WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
}

} // namespace holvane
