// holvane <spectrum filename>: corrects one measured night-sky spectrum for
// the scattered-light response of the atmosphere and writes it beside the
// input as <name>_cor.txt.
#include "holvane.h"
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

const char* const HELP =
    "\n"
    "Corrects a measured night-sky spectrum for the way air molecules and aerosol\n"
    "scatter a distant town's light into the line of sight, and prints the\n"
    "suppression figure R(450 nm) / R(600 nm).\n"
    "\n"
    "  <spectrum filename>  the measured spectrum: a line that begins with '#' is a\n"
    "                       comment; a data line begins with the wavelength [nm]\n"
    "                       and the measured value, separated by blanks or tabs\n"
    "  holvaneconfig.txt    ten parameters, one number at the start of each line,\n"
    "                       read from the working directory\n"
    "  <name>_cor.txt       the corrected spectrum, written beside the input: the\n"
    "                       name cut at its first \".txt\", and \"_cor.txt\" appended\n"
    "\n"
    "  -h, --help           print this text\n"
    "  --version            print the version\n"
    "\n"
    "The formats, the parameters and every message: see the README (and on Linux\n"
    "the manual page holvane(1)).\n";

void printUsage()
{
    std::printf("Usage: holvane <spectrum filename>\n"
                "Parameters are stored in 'holvaneconfig.txt'-file\n");
}

// The system's reason for a failure, on the error stream, after the message
// on standard output that names the file.
void printReason(const std::string& name, int error, const std::string& more = "")
{
    std::fflush(stdout);
    std::fprintf(stderr, "holvane: %s: %s%s\n", name.c_str(), std::strerror(error), more.c_str());
}

std::string workingDirectory()
{
    std::error_code failed;
    const std::filesystem::path dir = std::filesystem::current_path(failed);
    return failed ? "the working directory" : dir.string();
}

// One line on the error stream for the lines that were neither data nor
// comments: a file in another format loses them without a trace otherwise.
void printSkipped(const std::string& name, const Spectrum& spectrum)
{
    std::fflush(stdout);
    if (spectrum.skipped == 1)
        std::fprintf(stderr, "holvane: skipped line %ld of %s, which is neither data nor a comment",
                     spectrum.first_skipped, name.c_str());
    else
        std::fprintf(stderr,
                     "holvane: skipped %ld lines of %s that are neither data nor comments, the first"
                     " at line %ld",
                     spectrum.skipped, name.c_str(), spectrum.first_skipped);
    if (spectrum.first_skipped_separated)
        std::fprintf(stderr,
                     "; line %ld holds numbers separated by ',' or ';', which are not read: see"
                     " \"Spectra from other software\" in the README",
                     spectrum.first_skipped);
    std::fprintf(stderr, "\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage();
        std::fputs(HELP, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("holvane %s\n", HOLVANE_VERSION);
        return 0;
    }
    if (argc != 2) {
        printUsage();
        waitForKey();
        return 1;
    }
    const std::string spectrum_name = argv[1];
    const std::string corrected_name = correctedName(spectrum_name);

    std::FILE* corrected = openReplacement(corrected_name);
    if (!corrected) {
        const int error = errno;
        std::printf("Unable to open the file: %s\n", corrected_name.c_str());
        printReason(corrected_name, error);
        return 1;
    }
    std::FILE* spectrum_file = std::fopen(spectrum_name.c_str(), "r");
    if (!spectrum_file) {
        const int error = errno;
        std::printf("Unable to open the file: %s\n", spectrum_name.c_str());
        printReason(spectrum_name, error);
        discardReplacement(corrected);
        return 1;
    }
    std::FILE* config = std::fopen(CONFIG_NAME, "r");
    if (!config) {
        const int error = errno;
        std::printf("Unable to open the file: %s\n", CONFIG_NAME);
        printReason(CONFIG_NAME, error, " (looked for in " + workingDirectory() + ")");
        discardReplacement(corrected);
        std::fclose(spectrum_file);
        return 1;
    }

    if (const int bad_row = readParameters(config)) {
        std::printf("Unable to read parameter %d from the file: %s\n", bad_row, CONFIG_NAME);
        discardReplacement(corrected);
        std::fclose(spectrum_file);
        std::fclose(config);
        return 1;
    }
    writeHeaderBlock(corrected);

    const Spectrum spectrum = readSpectrum(spectrum_file);
    // Lines were there, but none of them could be read as data: reporting
    // success with an empty result would hide that the file was not read.
    if (spectrum.data_lines == 0 && spectrum.skipped > 0) {
        std::printf("Unable to find a data line in the file: %s\n", spectrum_name.c_str());
        printSkipped(spectrum_name, spectrum);
        discardReplacement(corrected);
        std::fclose(spectrum_file);
        std::fclose(config);
        return 1;
    }
    if (spectrum.skipped > 0)
        printSkipped(spectrum_name, spectrum);
    writeCorrected(corrected, spectrum);

    if (!commitReplacement(corrected, corrected_name)) {
        const int error = errno;
        std::printf("Unable to close the file: %s\n", corrected_name.c_str());
        printReason(corrected_name, error);
        return 1;
    }
    if (std::fclose(spectrum_file) != 0) {
        const int error = errno;
        std::printf("Unable to close the file: %s\n", spectrum_name.c_str());
        printReason(spectrum_name, error);
        return 1;
    }
    if (std::fclose(config) != 0) {
        const int error = errno;
        std::printf("Unable to close the file: %s\n", CONFIG_NAME);
        printReason(CONFIG_NAME, error);
        return 1;
    }
    std::printf("'%s'-file successfully written, finishing.\n", corrected_name.c_str());

    printSuppression();

    waitForKey();
    return 0;
}
