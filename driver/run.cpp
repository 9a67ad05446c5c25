// holvane [--exact] <spectrum filename>...: corrects measured night-sky
// spectra for the scattered-light response of the atmosphere and writes each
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
    "                       and the measured value, separated by blanks or tabs;\n"
    "                       several may be given, each corrected as alone\n"
    "  holvaneconfig.txt    ten parameters, one number at the start of each line,\n"
    "                       read from the working directory\n"
    "  <name>_cor.txt       the corrected spectrum, written beside the input: the\n"
    "                       name cut at its first \".txt\", and \"_cor.txt\" appended\n"
    "\n"
    "  --exact              integrate every response exactly, by tanh-sinh quadrature\n"
    "                       (relative error %g or less; the same digits on every\n"
    "                       system), instead of by the refining trapezoid rule of the\n"
    "                       reference results\n"
    "  --                   ends the options: the spectra after it may begin with '-'\n"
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
    writeText(stdout, formatText("Usage: holvane %s<spectrum filename>...\n"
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

// A failure: the message on standard output, the detail on the error
// stream, the replacement discarded, so that an earlier corrected file
// stays as it was, and the other open files closed.
void report(Files& files, const std::string& message, const std::string& detail)
{
    writeText(stdout, message);
    warn(detail);
    if (files.corrected.file)
        discardReplacement(files.corrected);
    if (files.spectrum)
        std::fclose(files.spectrum);
    if (files.config)
        std::fclose(files.config);
}

// Ends a failed run, waiting for a key where the console window would
// close with the message.
int failed(Files& files, const std::string& message, const std::string& detail)
{
    report(files, message, detail);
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

// Opens the parameter file, reads and echoes it into model, and names the
// rows outside the model's domain. A failure ends the run as failed() does,
// and returns false.
bool readConfiguration(Files& files, Model& model)
{
    files.config = openForReading(CONFIG_NAME);
    if (!files.config) {
        const int error = errno;
        failed(files, formatText("Unable to open the file: %s\n", CONFIG_NAME),
               reason(CONFIG_NAME, error, " (looked for in " + workingDirectory() + ")"));
        return false;
    }
    const ParameterFile parameters = readParameters(files.config);
    if (parameters.fault == RowFault::read_error) {
        failed(files, formatText("Unable to read the file: %s\n", CONFIG_NAME), reason(CONFIG_NAME, parameters.error));
        return false;
    }
    if (parameters.bad_row != 0) {
        failed(files, unreadableRowMessage(parameters.bad_row), rowNote(parameters));
        return false;
    }
    model = modelOf(parameters.parameters);
    Gathered domain;
    gather(domain, model);
    warn(notesText(domain, NoteTime::parameters));
    return true;
}

// The corrected file's path as the system would find it, for telling two
// arguments' corrected files apart however they are written.
std::filesystem::path whereWritten(const std::string& corrected_name)
{
    std::error_code failed;
    const std::filesystem::path path = std::filesystem::absolute(std::filesystem::u8path(corrected_name), failed);
    if (failed)
        return std::filesystem::u8path(corrected_name).lexically_normal();
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, failed);
    return failed ? path.lexically_normal() : resolved;
}

// The pass over an open spectrum into its open replacement, with the pass's
// notes on the error stream (and the checks of the suppression figure where
// with_figure says so). A failure comes back as the message and the reason
// to fail with, and nothing has been said then.
struct Passed {
    CorrectedFile file;
    std::string detail; // the failure's reason
};

Passed passOver(Files& files, const std::string& spectrum_name, const Model& model, Method method,
                const RunHooks& hooks, bool with_figure)
{
    if (hooks.starting)
        hooks.starting(spectrum_name);
    Passed passed{correctSpectrumFile(files.spectrum, files.corrected.file, spectrum_name, model, method, hooks.pass,
                                      with_figure),
                  ""};
    const CorrectedFile& f = passed.file;
    if (!f.failure.empty()) {
        passed.detail = f.error != 0 ? reason(spectrum_name, f.error) : f.detail;
        return passed;
    }
    const std::string notes = notesText(f.gathered, NoteTime::pass)
                              + (with_figure ? notesText(f.gathered, NoteTime::figure_check) : "");
    const SpectrumReader& read = f.pass.reader;
    warn(skippedNote(spectrum_name, read) + notes + noDataNote(spectrum_name, read));
    return passed;
}

// Corrects one spectrum of a run of several, into its own corrected file,
// exactly as a run on it alone would; its failures are said as such a run
// says them, and leave no corrected file of its own. Returns whether it was
// corrected.
bool correctOne(const std::string& spectrum_name, const Model& model, Method method, const RunHooks& hooks)
{
    const std::string corrected_name = correctedName(spectrum_name);
    Files files;
    auto fail = [&](const std::string& message, const std::string& detail) {
        report(files, message, detail);
        return false;
    };
    files.corrected = openReplacement(corrected_name);
    if (!files.corrected.file) {
        const int error = errno;
        return fail(formatText("Unable to open the file: %s\n", corrected_name.c_str()), reason(corrected_name, error));
    }
    files.spectrum = openForReading(spectrum_name);
    if (!files.spectrum) {
        const int error = errno;
        return fail(formatText("Unable to open the file: %s\n", spectrum_name.c_str()), reason(spectrum_name, error));
    }
    const Passed passed = passOver(files, spectrum_name, model, method, hooks, false);
    if (!passed.file.failure.empty())
        return fail(passed.file.failure, passed.detail);
    if (!commitReplacement(files.corrected)) {
        const int error = errno;
        files.spectrum = nullptr; // a close that fails leaves the spectrum to the end of the process
        return fail(formatText("Unable to close the file: %s\n", corrected_name.c_str()), reason(corrected_name, error));
    }
    if (std::fclose(files.spectrum) != 0) {
        const int error = errno;
        writeText(stdout, formatText("Unable to close the file: %s\n", spectrum_name.c_str()));
        warn(reason(spectrum_name, error));
        return false;
    }
    writeText(stdout, formatText("'%s'-file successfully written, finishing.\n", corrected_name.c_str()));
    return true;
}

// holvane [--exact] <spectrum> <spectrum>...: the parameter file read and
// echoed once; each spectrum corrected as alone, its responses shared with
// the others where they share wavelengths; the spectra that failed counted;
// the suppression figure once at the end. The status is 1 where any failed.
int runSeveral(const std::vector<std::string>& spectra, Method method, const RunHooks& hooks)
{
    // Two arguments whose corrected files are one: the second would replace
    // the first's, so neither is corrected.
    for (std::size_t a = 0; a < spectra.size(); ++a)
        for (std::size_t b = a + 1; b < spectra.size(); ++b)
            if (whereWritten(correctedName(spectra[a])) == whereWritten(correctedName(spectra[b]))) {
                writeText(stdout, formatText("Unable to correct both %s and %s: both would be written to %s\n",
                                             spectra[a].c_str(), spectra[b].c_str(),
                                             correctedName(spectra[b]).c_str()));
                waitForKey();
                return 1;
            }
    Files files;
    Model model;
    if (!readConfiguration(files, model))
        return 1;

    ResponseCache cache;
    RunHooks shared = hooks;
    shared.pass.cache = &cache;
    std::vector<std::string> failures;
    for (const std::string& spectrum : spectra)
        if (!correctOne(spectrum, model, method, shared))
            failures.push_back(spectrum);
    if (std::fclose(files.config) != 0) {
        const int error = errno;
        Files nothing_to_close;
        return failed(nothing_to_close, formatText("Unable to close the file: %s\n", CONFIG_NAME),
                      reason(CONFIG_NAME, error));
    }

    // The figure depends on the parameters alone: each of its responses has
    // the bits it has with any spectrum's first block.
    Findings figure_findings;
    const Suppression suppression = suppressionOf(model, method, &figure_findings, &cache, shared.pass.respond);
    Gathered gathered;
    gather(gathered, figure_findings, model);
    gather(gathered, suppression);
    warn(notesText(gathered, NoteTime::pass) + notesText(gathered, NoteTime::figure_check));
    if (!failures.empty()) {
        std::string names;
        for (const std::string& name : failures)
            names += (names.empty() ? "" : ", ") + name;
        writeText(stdout, formatText("%ld of %ld spectra failed: %s\n", static_cast<long>(failures.size()),
                                     static_cast<long>(spectra.size()), names.c_str()));
    }
    printSuppression(suppression.figure);
    warn(notesText(gathered, NoteTime::figure));
    if (hooks.finished)
        hooks.finished(suppression, gathered);
    waitForKey();
    return failures.empty() ? 0 : 1;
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
    // Options first; "--" ends them. After them, an argument that looks
    // like one is a mistake rather than a file (name it ./-x).
    const MethodRow* option = nullptr;
    std::size_t first = 1;
    bool usage = false;
    for (; first < args.size() && args[first].compare(0, 1, "-") == 0; ++first) {
        if (args[first] == "--") {
            ++first;
            break;
        }
        const MethodRow* named = methodOption(args[first]);
        usage = usage || !named || option;
        option = named;
    }
    std::vector<std::string> spectra(args.begin() + static_cast<std::ptrdiff_t>(std::min(first, args.size())),
                                     args.end());
    const bool after_dashes = first >= 2 && args[first - 1] == "--";
    for (const std::string& spectrum : spectra)
        usage = usage || (spectrum.compare(0, 1, "-") == 0 && !after_dashes);
    if (usage || spectra.empty()) {
        printUsage();
        waitForKey();
        return 1;
    }
    const Method method = option ? option->method : defaultMethod();
    if (spectra.size() > 1)
        return runSeveral(spectra, method, hooks);
    const std::string& spectrum_name = spectra[0];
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
    Model model;
    if (!readConfiguration(files, model))
        return 1;
    const Passed passed = passOver(files, spectrum_name, model, method, hooks, true);
    if (!passed.file.failure.empty())
        return failed(files, passed.file.failure, passed.detail);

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

    printSuppression(passed.file.pass.suppression.figure);
    warn(notesText(passed.file.gathered, NoteTime::figure));
    if (hooks.finished)
        hooks.finished(passed.file.pass.suppression, passed.file.gathered);

    waitForKey();
    return 0;
}

} // namespace holvane
