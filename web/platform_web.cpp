// The web page: the program's files are held by the page, in a folder that
// it fills before a run. A spectrum stays the page's own file object, read
// through the page a piece at a time, and the corrected file is handed to
// the page a piece at a time as it is written, so that neither is ever
// whole in the program's memory; committed, it becomes a file of the
// folder like the others. The page runs one thread.
#include "platform_web.h"
#include "../driver/platform.h"

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

namespace holvane {

// The page's side of its files (the worker's Module): reads size bytes at
// offset at of file handle into buffer, returning how many it read, 0 at
// the end and -1 where the file cannot be read; takes the next bytes of
// the corrected file; makes what it took a file of the folder, returning
// its handle; forgets what it took.
EM_JS(double, readPageFile, (int handle, double at, char* buffer, int size),
      { return Module.readPageFile(handle, at, buffer, size); });
EM_JS(void, takeWritten, (const char* bytes, int size), { Module.takeWritten(bytes, size); });
EM_JS(int, keepWritten, (const char* name), { return Module.keepWritten(UTF8ToString(name)); });
EM_JS(void, forgetWritten, (), { Module.forgetWritten(); });

namespace {

// A file of the folder: its bytes here, or the page's file of this handle.
struct Entry {
    std::string bytes;
    int handle = -1;
};

std::map<std::string, Entry> folder;
double bytes_read = 0; // of all files, since the folder was filled

// How much of a page's file is fetched at once: large enough that the
// calls into the page cost nothing next to the reading of the lines.
constexpr int PIECE_BYTES = 1 << 20;

// A file as it is read. It keeps its own entry, so that a file of the same
// name written meanwhile (a spectrum that is another's corrected file)
// leaves this reading as it began, as on a disk.
struct Reading {
    Entry entry;
    double at = 0; // the offset of the next byte to fetch
    std::vector<char> piece;
    std::size_t piece_at = 0;
};

ssize_t readSome(void* cookie, char* buffer, std::size_t size)
{
    Reading& r = *static_cast<Reading*>(cookie);
    std::size_t n = 0;
    if (r.entry.handle < 0) {
        const std::size_t at = static_cast<std::size_t>(r.at);
        n = std::min(size, r.entry.bytes.size() - at);
        r.entry.bytes.copy(buffer, n, at);
        r.at += static_cast<double>(n);
    } else {
        if (r.piece_at == r.piece.size()) {
            r.piece.resize(PIECE_BYTES);
            const double got = readPageFile(r.entry.handle, r.at, r.piece.data(), PIECE_BYTES);
            if (got < 0) {
                r.piece.clear();
                errno = EIO;
                return -1;
            }
            r.piece.resize(static_cast<std::size_t>(got));
            r.piece_at = 0;
            r.at += got;
        }
        n = std::min(size, r.piece.size() - r.piece_at);
        std::copy(r.piece.data() + r.piece_at, r.piece.data() + r.piece_at + n, buffer);
        r.piece_at += n;
    }
    bytes_read += static_cast<double>(n);
    return static_cast<ssize_t>(n);
}

int closeReading(void* cookie)
{
    delete static_cast<Reading*>(cookie);
    return 0;
}

// The corrected file while it is written: what has not yet gone to the
// page.
std::string written_piece;

void handOver()
{
    if (!written_piece.empty())
        takeWritten(written_piece.data(), static_cast<int>(written_piece.size()));
    written_piece.clear();
}

ssize_t writeSome(void*, const char* bytes, std::size_t size)
{
    written_piece.append(bytes, size);
    if (written_piece.size() >= static_cast<std::size_t>(PIECE_BYTES))
        handOver();
    return static_cast<ssize_t>(size);
}

int closeWriting(void*)
{
    handOver();
    return 0;
}

} // namespace

void putFile(const std::string& name, const char* bytes, std::size_t size)
{
    Entry entry;
    entry.bytes.assign(bytes, size);
    folder[name] = std::move(entry);
}

void putPageFile(const std::string& name, int handle)
{
    Entry entry;
    entry.handle = handle;
    folder[name] = std::move(entry);
}

void forgetFiles()
{
    folder.clear();
    bytes_read = 0;
}

double bytesRead()
{
    return bytes_read;
}

bool errorStreamIsTerminal()
{
    return false; // the page has a progress bar of its own
}

void failWritesPastFileSizeLimit()
{
}

void holdSignals(bool)
{
    // A page's run has no signals.
}

std::vector<std::string> commandLine(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void useUtf8Console()
{
    // The page shows the text as UTF-8.
}

int systemCores()
{
    return 1; // a page's WebAssembly runs on one thread
}

std::string fileNameOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> fileKeys(const std::vector<std::string>& names)
{
    // The page's folder holds each file under one name.
    std::vector<std::string> keys;
    for (const std::string& name : names)
        keys.push_back(name.compare(0, 2, "./") == 0 ? name.substr(2) : name);
    return keys;
}

std::FILE* openForReading(const std::string& name)
{
    const auto found = folder.find(name);
    if (found == folder.end()) {
        errno = ENOENT;
        return nullptr;
    }
    cookie_io_functions_t io = {};
    io.read = readSome;
    io.close = closeReading;
    Reading* reading = new Reading;
    reading->entry = found->second;
    return fopencookie(reading, "r", io);
}

Replacement openReplacement(const std::string& final_name, bool)
{
    Replacement r;
    r.target = final_name;
    r.target_exists = folder.count(final_name) > 0;
    written_piece.clear();
    cookie_io_functions_t io = {};
    io.write = writeSome;
    io.close = closeWriting;
    r.file = fopencookie(nullptr, "w", io);
    return r;
}

bool commitReplacement(Replacement& r)
{
    // A write that failed (the page out of memory) leaves the file unmade.
    const bool written = !std::ferror(r.file) && std::fflush(r.file) == 0 && !std::ferror(r.file);
    const int error = written ? 0 : (errno != 0 ? errno : EIO);
    const bool ok = std::fclose(r.file) == 0 && written;
    if (!written)
        errno = error;
    r.file = nullptr;
    if (ok)
        putPageFile(r.target, keepWritten(r.target.c_str()));
    else
        forgetWritten();
    return ok;
}

void discardReplacement(Replacement& r)
{
    std::fclose(r.file);
    r.file = nullptr;
    forgetWritten();
}

void waitForKey()
{
    // A page stays open.
}

void writeText(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
}

} // namespace holvane
