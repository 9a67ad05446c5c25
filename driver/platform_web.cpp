// The web page: the program's files are held in memory, in a folder that
// the page fills before a run and reads after it; the corrected file is a
// memory stream that takes its place when it is committed; the page runs
// one thread.
#include "platform.h"
#include "platform_web.h"

#include <cerrno>
#include <cstdlib>
#include <map>

namespace holvane {

namespace {

std::map<std::string, std::string> folder;
std::size_t bytes_read = 0; // of all files, since the folder was filled

// The replacement of the corrected file while it is written.
char* replacement_bytes = nullptr;
std::size_t replacement_size = 0;

// The spectrum as it is read: how far, of how much, for the progress.
struct Reading {
    const std::string* bytes;
    std::size_t at;
};

ssize_t readSome(void* cookie, char* buffer, std::size_t size)
{
    Reading& r = *static_cast<Reading*>(cookie);
    const std::size_t n = std::min(size, r.bytes->size() - r.at);
    r.bytes->copy(buffer, n, r.at);
    r.at += n;
    bytes_read += n;
    return static_cast<ssize_t>(n);
}

int closeReading(void* cookie)
{
    delete static_cast<Reading*>(cookie);
    return 0;
}

} // namespace

void putFile(const std::string& name, const char* bytes, std::size_t size)
{
    folder[name] = std::string(bytes, size);
}

void forgetFiles()
{
    folder.clear();
    bytes_read = 0;
}

std::size_t bytesRead()
{
    return bytes_read;
}

const std::string* fileBytes(const std::string& name)
{
    const auto found = folder.find(name);
    return found == folder.end() ? nullptr : &found->second;
}

std::vector<std::string> commandLine(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void useUtf8Console()
{
    // The page shows the text as UTF-8.
}

int usableCores()
{
    return 1; // a page's WebAssembly runs on one thread
}

std::FILE* openForReading(const std::string& name)
{
    const std::string* bytes = fileBytes(name);
    if (!bytes) {
        errno = ENOENT;
        return nullptr;
    }
    cookie_io_functions_t io = {};
    io.read = readSome;
    io.close = closeReading;
    return fopencookie(new Reading{bytes, 0}, "r", io);
}

Replacement openReplacement(const std::string& final_name)
{
    Replacement r;
    r.target = final_name;
    r.target_exists = folder.count(final_name) > 0;
    r.file = open_memstream(&replacement_bytes, &replacement_size);
    return r;
}

bool commitReplacement(Replacement& r)
{
    const bool ok = std::fclose(r.file) == 0;
    r.file = nullptr;
    if (ok)
        folder[r.target] = std::string(replacement_bytes, replacement_size);
    std::free(replacement_bytes);
    replacement_bytes = nullptr;
    return ok;
}

void discardReplacement(Replacement& r)
{
    std::fclose(r.file);
    r.file = nullptr;
    std::free(replacement_bytes);
    replacement_bytes = nullptr;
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
