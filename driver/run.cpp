// holvane [--exact] <spectrum filename>: corrects one measured night-sky
// spectrum for the scattered-light response of the atmosphere and writes it
// beside the input as <name>_cor.txt. The run, step by step.
#include "run.h"
#include "config.h"
#include "pass.h"
#include "platform.h"
#include "spectrum.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace holvane {

namespace {

// The help text, its bound in "%g" form.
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
    "  --exact              integrate every response exactly, by tanh-sinh quadrature\n"
    "                       (relative error %g or less; the same digits on every\n"
    "                       system), instead of by the refining trapezoid rule of the\n"
    "                       reference results\n"
    "  -h, --help           print this text\n"
    "  --version            print the version\n"
    "\n"
    "The formats, the parameters and every message: see the README (and on Linux\n"
    "the manual page holvane(1)).\n";

// "[--exact]": the options of the methods other than the default.
std::string methodOptions()
{
    std::string options;
    for (const MethodRow& row : METHODS)
        if (!row.is_default)
            options += formatText("[--%s] ", row.name);
    return options;
}

void printUsage()
{
    writeText(stdout, formatText("Usage: holvane %s<spectrum filename>\n"
                                 "Parameters are stored in 'holvaneconfig.txt'-file\n",
                                 methodOptions().c_str()));
}

// The method an option names ("--exact"), or null.
const MethodRow* methodOption(const std::string& arg)
{
    const MethodRow* row = arg.compare(0, 2, "--") == 0 ? methodNamed(arg.substr(2)) : nullptr;
    return row && !row->is_default ? row : nullptr;
}

Method defaultMethod()
{
    for (const MethodRow& row : METHODS)
        if (row.is_default)
            return row.method;
    return METHODS[0].method;
}

// The files of the run that are open.
struct Files {
    Replacement corrected; // the corrected spectrum file's
    std::FILE* spectrum = nullptr;
    std::FILE* config = nullptr;
};

// Ends a failed run: the message on standard output, the detail on the
// error stream, the replacement discarded, so that an earlier corrected
// file stays as it was, and the other open files closed. Waits for a key
// where the console window would close with the message.
int failed(Files& files, const std::string& message, const std::string& detail)
{
    writeText(stdout, message);
    warn(detail);
    if (files.corrected.file)
        discardReplacement(files.corrected);
    if (files.spectrum)
        std::fclose(files.spectrum);
    if (files.config)
        std::fclose(files.config);
    waitForKey();
    return 1;
}

// The system's reason for a failure with the file of this name.
std::string reason(const std::string& name, int error, const std::string& more = "")
{
    return formatText("holvane: %s: %s%s\n", name.c_str(), std::strerror(error), more.c_str());
}

std::string workingDirectory()
{
    std::error_code failed;
    const std::filesystem::path dir = std::filesystem::current_path(failed);
    return failed ? "the working directory" : dir.u8string();
}

} // namespace

int run(int argc, char** argv, const RunHooks& hooks)
{
    useUtf8Console();
    const std::vector<std::string> args = commandLine(argc, argv);
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        printUsage();
        writeText(stdout, formatText(HELP, methodRow(Method::exact).bound));
        return 0;
    }
    if (args.size() == 2 && args[1] == "--version") {
        writeText(stdout, formatText("holvane %s\n", HOLVANE_VERSION));
        return 0;
    }
    const MethodRow* option = args.size() == 3 ? methodOption(args[1]) : nullptr;
    if ((args.size() != 2 && !option) || (args.size() == 2 && methodOption(args[1]))) {
        printUsage();
        waitForKey();
        return 1;
    }
    const Method method = option ? option->method : defaultMethod();
    const std::string& spectrum_name = args.back();
    const std::string corrected_name = correctedName(spectrum_name);
    Files files;

    files.corrected = openReplacement(corrected_name);
    if (!files.corrected.file) {
        const int error = errno;
        return failed(files, formatText("Unable to open the file: %s\n", corrected_name.c_str()),
                      reason(corrected_name, error));
    }
    files.spectrum = openForReading(spectrum_name);
    if (!files.spectrum) {
        const int error = errno;
        return failed(files, formatText("Unable to open the file: %s\n", spectrum_name.c_str()),
                      reason(spectrum_name, error));
    }
    files.config = openForReading(CONFIG_NAME);
    if (!files.config) {
        const int error = errno;
        return failed(files, formatText("Unable to open the file: %s\n", CONFIG_NAME),
                      reason(CONFIG_NAME, error, " (looked for in " + workingDirectory() + ")"));
    }

    const ParameterFile parameters = readParameters(files.config);
    if (parameters.fault == RowFault::read_error)
        return failed(files, formatText("Unable to read the file: %s\n", CONFIG_NAME),
                      reason(CONFIG_NAME, parameters.error));
    if (parameters.bad_row != 0)
        return failed(files, unreadableRowMessage(parameters.bad_row), rowNote(parameters));
    const Model model = modelOf(parameters.parameters);
    Gathered gathered;
    gather(gathered, model);
    warn(notesText(gathered, NoteTime::parameters));
    writeHeaderBlock(files.corrected.file, model, method);

    const PassResult pass = correctSpectrum(files.spectrum, files.corrected.file, model, method, hooks.pass);
    const SpectrumReader& read = pass.reader;
    if (read.lines.error != 0)
        return failed(files, formatText("Unable to read the file: %s\n", spectrum_name.c_str()),
                      reason(spectrum_name, read.lines.error));
    // Lines were there, but none of them could be read as data: reporting
    // success with an empty result would hide that the file was not read.
    if (read.data_lines == 0 && read.skipped > 0)
        return failed(files, formatText("Unable to find a data line in the file: %s\n", spectrum_name.c_str()),
                      skippedNote(spectrum_name, read) + utf16Note(spectrum_name, read.lines.encoding));
    gathered = {};
    gather(gathered, pass.findings, model);
    gather(gathered, pass.suppression);
    warn(skippedNote(spectrum_name, read) + notesText(gathered, NoteTime::pass));
    if (read.data_lines == 0)
        warn(formatText("holvane: %s holds no data line\n", spectrum_name.c_str()));

    // A close that fails leaves the files after it to the end of the process.
    Files nothing_to_close;
    if (!commitReplacement(files.corrected)) {
        const int error = errno;
        return failed(nothing_to_close, formatText("Unable to close the file: %s\n", corrected_name.c_str()),
                      reason(corrected_name, error));
    }
    if (std::fclose(files.spectrum) != 0) {
        const int error = errno;
        return failed(nothing_to_close, formatText("Unable to close the file: %s\n", spectrum_name.c_str()),
                      reason(spectrum_name, error));
    }
    if (std::fclose(files.config) != 0) {
        const int error = errno;
        return failed(nothing_to_close, formatText("Unable to close the file: %s\n", CONFIG_NAME),
                      reason(CONFIG_NAME, error));
    }
    writeText(stdout, formatText("'%s'-file successfully written, finishing.\n", corrected_name.c_str()));

    printSuppression(pass.suppression.figure);
    warn(notesText(gathered, NoteTime::figure));
    if (hooks.finished)
        hooks.finished(pass.suppression, gathered);

    waitForKey();
    return 0;
}

} // namespace holvane
