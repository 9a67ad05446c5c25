/*
 * Supplies the tests with parameter texts, temporary folders and files, and captured console
 * output. File errors end in fail, which throws with the path and the system's reason. Scratch
 * files share one folder that lasts until the program ends, while a folder from makeTempFolder is
 * left to its caller. Capturing output builds on the rest: a scratch file takes the place of
 * standard output while the function runs, and is then read back from its start.
 */
#include "support.h"
#include "process.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

using namespace holvane;

namespace fs = std::filesystem;

// Row 1 of each text is the zenith angle and row 3 the shielding angle, both in degrees.
const EdgeConfig EDGE_CONFIGS[] = {
    {REFERENCE, "reference: zenith 45, shielding 45"},
    {NARROW, "line of sight beyond the shielding angle"},
    {WIDE, "shielding exactly 90: the last grid point is horizontal"},
    {"60\n8\n90\n0.3\n0.55\n1.3\n0.7\n1.5\n8\n1\n", "shielding 90, other aerosol"},
    {"-89\n8\n90\n0.25\n0.55\n1.3\n0.7\n1.5\n8\n1\n", "zenith -89, shielding 90"},
    {"90\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n", "zenith exactly 90"},
    {"89\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n", "zenith 89, shielding 90"},
    {"0\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n", "zenith 0"},
    {"-20\n8\n30\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n", "negative zenith angle"},
    {"60\n8\n90\n0.4\n0.5\n1\n0\n2\n8\n100000\n", "asymmetry 0"},
    {"60\n8\n90\n0.4\n0.5\n1\n-0.6\n2\n8\n100000\n", "negative asymmetry"},
    {"45\n8\n45\n0\n0.5\n1\n0.9\n2\n8\n100000\n", "no aerosol"},
    {"10\n2.5\n170\n0.05\n0.4\n-0.2\n0\n0.5\n7.5\n1e6\n", "shielding beyond 90"},
    {"75\n30\n120\n1.2\n0.5\n2\n-0.6\n3\n9\n1\n", "far source, thick aerosol, shielding 120"},
    {"60\n8\n33.3\n0.3\n0.55\n1.3\n0.7\n1.5\n8\n1\n", "shielding 33.3"},
    {"45\n8\n0\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n", "shielding 0: the response is 0"},
};
const int EDGE_CONFIG_COUNT = sizeof EDGE_CONFIGS / sizeof EDGE_CONFIGS[0];

const char* const REFERENCE_ECHO =
    "Reading the parameters...\n"
    "Zenith angle of the spectrometer: 45.000000 [deg]\n"
    "Distance to the light source: 8.000000 [km]\n"
    "Shielding zenith angle: 45.000000 [deg]\n"
    "Aerosol optical depth at reference wavelength: 0.400000 [-]\n"
    "Reference wavelength: 0.500000 [mkm]\n"
    "Angstrom exponent: 1.000000 [-]\n"
    "Coefficient of asymmetry: 0.900000 [-]\n"
    "Characteristic height of the aerosol layer: 2.000000 [km]\n"
    "Characteristic height of the molecular atmosphere: 8.000000 [km]\n"
    "Scaling factor of the corrected spectrum: 100000\n";

// Replaces what lies between two line ends, so the row must exist and end in a newline. For
// "45\n8\n", row 2 and value "9", start is 3 and end is 4, which gives "45\n9\n".
std::string withRow(const std::string& config, int row, const std::string& value)
{
    std::size_t start = 0;
    for (int r = 1; r < row; ++r)
        start = config.find('\n', start) + 1;
    const std::size_t end = config.find('\n', start);
    return config.substr(0, start) + value + config.substr(end);
}

namespace {

// The error number comes in as an argument because building the message could change errno.
[[noreturn]] void fail(const std::string& what, const fs::path& path, int error)
{
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(error));
}

// This test program's own folder, made at its first use and removed with
// everything in it when the program ends.
struct ScratchFolder {
    fs::path path = makeTempFolder("holvane-scratch-");
    ~ScratchFolder()
    {
        // The overload with an error code is used because an exception leaving a destructor would
        // end the program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

} // namespace

fs::path makeTempFolder(const std::string& prefix)
{
    std::random_device random;
    const fs::path temporary = fs::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path dir = temporary / (prefix + std::to_string(random()));
        std::error_code failed;
        // True only when this call made the folder. False without an error means the name is
        // taken, and the next attempt draws another number.
        if (fs::create_directory(dir, failed))
            return dir;
        if (failed)
            fail("cannot make the folder", dir, failed.value());
    }
    fail("cannot make a new folder in", temporary, EEXIST);
}

std::string slurp(const fs::path& path)
{
    // Binary mode keeps carriage returns, so tests see the bytes as they are on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot read", path, errno);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing writes out what is still buffered, so the check comes after it to catch a failure
    // there as well.
    out.close();
    if (!out)
        fail("cannot write", path, errno);
}

std::string slurpAndRemove(const fs::path& path)
{
    // When reading throws, the file is not removed.
    std::string text = slurp(path);
    fs::remove(path);
    return text;
}

std::set<std::string> listing(const fs::path& dir)
{
    std::set<std::string> names;
    // Goes into subfolders and lists the folders themselves as well as their files.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(entry.path(), dir).string());
    return names;
}

std::FILE* scratchFile(const std::string& bytes)
{
    // Made on the first call and shared by later ones; the counter keeps the file names in it
    // distinct.
    static ScratchFolder folder;
    static int made = 0;
    const fs::path path = folder.path / ("file-" + std::to_string(++made));
    std::FILE* file = std::fopen(path.string().c_str(), "w+b");
    if (!file)
        fail("cannot make", path, errno);
    // Flushing here makes a failed write show up now and not at some later use of the file.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0) {
        // Closing the file may overwrite errno, so the reason is kept first.
        const int error = errno;
        std::fclose(file);
        fail("cannot write", path, error);
    }
    std::rewind(file);
    // The caller owns the open file and closes it; the file on disk goes with the folder.
    return file;
}

std::string contents(std::FILE* file)
{
    // A stream open for both must be flushed or repositioned between writing and reading.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    // An int keeps the end-of-file value apart from the byte 255.
    for (int c; (c = std::getc(file)) != EOF;)
        text.push_back(static_cast<char>(c));
    return text;
}

std::string captureStdout(void (*f)(void*), void* context)
{
    std::FILE* sink = scratchFile();
    const int saved = divertStdout(sink);
    f(context);
    // Comes before contents, because restoring flushes the last of the printed text into sink.
    restoreStdout(saved);
    const std::string text = contents(sink);
    std::fclose(sink);
    return text;
}
