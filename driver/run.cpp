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
#include <unordered_map>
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
    "  --output-dir DIR     write each corrected file into the folder DIR, under its\n"
    "                       usual name (night/a.txt gives DIR/a_cor.txt), instead\n"
    "                       of beside its spectrum\n"
    "  --files-from LIST    correct the spectra named in the file LIST as well, one\n"
    "                       a line (- reads them from the standard input), as one\n"
    "                       run: a night of more names than a command line holds\n"
    "  --                   ends the options: the spectra after it may begin with '-'\n"
    "  -h, --help           print this text\n"
    "  --version            print the version\n"
    "\n"
    "The formats, the parameters and every message: see the manual page\n"
    "holvane(1), or on Windows README.txt beside holvane.exe. The whole guide is\n"
    "README.md, in /usr/share/doc/holvane where the package installed it.\n";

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

// Discards the replacement, so that an earlier corrected file stays as it
// was, and closes the other open files.
void closeAll(Files& files)
{
    if (files.corrected.file)
        discardReplacement(files.corrected);
    if (files.spectrum)
        std::fclose(files.spectrum);
    if (files.config)
        std::fclose(files.config);
    files = {};
}

// A failure: the message on standard output, the reason on the error
// stream.
void say(const std::string& message, const std::string& reason)
{
    writeText(stdout, message);
    warn(reason);
}

// Ends a failed run, waiting for a key where the console window would
// close with the message; the report of it goes to hooks.finished.
int failed(RunReport& report, const RunHooks& hooks)
{
    say(report.message, report.reason);
    if (hooks.finished)
        hooks.finished(report);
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
// rows outside the model's domain (report.notes). A failure closes the
// files and is the report's, and returns false.
bool readConfiguration(Files& files, Model& model, RunReport& report)
{
    auto fail = [&](const std::string& message, const std::string& why) {
        closeAll(files);
        report.message = message;
        report.reason = why;
        return false;
    };
    files.config = openForReading(CONFIG_NAME);
    if (!files.config) {
        const int error = errno;
        return fail(formatText("Unable to open the file: %s\n", CONFIG_NAME),
                    reason(CONFIG_NAME, error, " (looked for in " + workingDirectory() + ")"));
    }
    const ParameterFile parameters = readParameters(files.config);
    if (parameters.fault == RowFault::read_error)
        return fail(formatText("Unable to read the file: %s\n", CONFIG_NAME), reason(CONFIG_NAME, parameters.error));
    if (parameters.bad_row != 0)
        return fail(unreadableRowMessage(parameters.bad_row), rowNote(parameters));
    model = modelOf(parameters.parameters);
    Gathered domain;
    gather(domain, model);
    report.notes = notesOf(domain, NoteTime::parameters);
    warn(notesText(report.notes, false));
    return true;
}

// A failure of one spectrum, with the files it had open closed.
bool spectrumFailed(Files& files, SpectrumOutcome& outcome, const std::string& message, const std::string& why,
                    int error = 0)
{
    closeAll(files);
    outcome.message = message;
    outcome.reason = why;
    outcome.error = error;
    return false;
}

// Opens the spectrum's corrected file, then the spectrum.
bool openSpectrum(Files& files, SpectrumOutcome& outcome, const RunHooks& hooks)
{
    files.corrected = openReplacement(outcome.corrected, hooks.remove_on_signal);
    if (!files.corrected.file) {
        const int error = errno;
        return spectrumFailed(files, outcome, formatText("Unable to open the file: %s\n", outcome.corrected.c_str()),
                              reason(outcome.corrected, error), error);
    }
    files.spectrum = openForReading(outcome.spectrum);
    if (!files.spectrum) {
        const int error = errno;
        return spectrumFailed(files, outcome, formatText("Unable to open the file: %s\n", outcome.spectrum.c_str()),
                              reason(outcome.spectrum, error), error);
    }
    return true;
}

bool closeSpectrum(Files& files, SpectrumOutcome& outcome);

// The pass over the open spectrum into its open replacement (with the
// suppression figure's checks where with_figure says so), and its notes:
// the reading's, the integrations', and a file without data last.
bool passOver(Files& files, SpectrumOutcome& outcome, const Model& model, Method method, const RunHooks& hooks,
              bool with_figure, CorrectedFile& corrected)
{
    if (hooks.starting)
        hooks.starting(outcome.spectrum);
    corrected = correctSpectrumFile(files.spectrum, files.corrected.file, outcome.spectrum, model, method, hooks.pass,
                                    with_figure);
    if (corrected.pass.interrupted) {
        outcome.interrupted = true;
        closeAll(files);
        return false;
    }
    // A write that failed is the corrected file's failure, said as its close.
    if (corrected.pass.write_failed) {
        files.corrected.write_error = corrected.pass.write_error;
        closeSpectrum(files, outcome);
        return false;
    }
    if (!corrected.failure.empty())
        return spectrumFailed(files, outcome, corrected.failure,
                              corrected.error != 0 ? reason(outcome.spectrum, corrected.error) : corrected.detail,
                              corrected.error);
    const SpectrumReader& read = corrected.pass.reader;
    outcome.notes = readingNotes(correctedAgainNote(outcome.spectrum, read) + skippedNote(outcome.spectrum, read),
                                 outcome.spectrum);
    for (Note& note : notesOf(corrected.gathered, NoteTime::pass, outcome.spectrum))
        outcome.notes.push_back(std::move(note));
    for (Note& note : readingNotes(noDataNote(outcome.spectrum, read), outcome.spectrum, "no data"))
        outcome.notes.push_back(std::move(note));
    return true;
}

// Puts the corrected file in place, then closes the spectrum. A close that
// fails leaves the files after it to the end of the process.
bool closeSpectrum(Files& files, SpectrumOutcome& outcome)
{
    if (!commitReplacement(files.corrected)) {
        const int error = errno;
        files.corrected = {};
        files.spectrum = nullptr;
        return spectrumFailed(files, outcome, formatText("Unable to close the file: %s\n", outcome.corrected.c_str()),
                              reason(outcome.corrected, error), error);
    }
    outcome.written = true;
    const bool closed = std::fclose(files.spectrum) == 0;
    const int error = errno;
    files.corrected = {};
    files.spectrum = nullptr;
    if (!closed)
        return spectrumFailed(files, outcome, formatText("Unable to close the file: %s\n", outcome.spectrum.c_str()),
                              reason(outcome.spectrum, error), error);
    return true;
}

std::string successLine(const SpectrumOutcome& outcome)
{
    return formatText("'%s'-file successfully written, finishing.\n", outcome.corrected.c_str());
}

// holvane [--exact] <spectrum> <spectrum>...: the parameter file read and
// echoed once; each spectrum corrected as alone, its notes naming it; the
// spectra that failed counted; the suppression figure once at the end.
// The status is 1 where any failed.
int runSeveral(const std::vector<std::string>& spectra, Method method, const RunHooks& hooks)
{
    RunReport report;
    report.message = sameCorrectedFile(spectra, hooks.output_dir);
    if (!report.message.empty())
        return failed(report, hooks);
    Files files;
    Model model;
    if (!readConfiguration(files, model, report))
        return failed(report, hooks);

    RunHooks telling = hooks;
    telling.told = [&hooks](const SpectrumOutcome& outcome) {
        tell(outcome);
        if (hooks.told)
            hooks.told(outcome);
    };
    const std::vector<Note> parameter_notes = std::move(report.notes);
    report = correctSpectra(spectra, model, method, telling);
    report.notes = parameter_notes;
    if (std::fclose(files.config) != 0) {
        const int error = errno;
        report.has_figure = false;
        report.message = formatText("Unable to close the file: %s\n", CONFIG_NAME);
        report.reason = reason(CONFIG_NAME, error);
        return failed(report, hooks);
    }
    std::vector<Note> before_figure, after_figure;
    for (const Note& note : report.figure_notes)
        (note.time == NoteTime::figure ? after_figure : before_figure).push_back(note);
    warn(notesText(before_figure, false));
    if (report.failed > 0) {
        std::string names;
        for (const SpectrumOutcome& outcome : report.spectra)
            if (!outcome.message.empty())
                names += (names.empty() ? "" : ", ") + outcome.spectrum;
        writeText(stdout, formatText("%ld of %ld spectra failed: %s\n", report.failed,
                                     static_cast<long>(spectra.size()), names.c_str()));
    }
    printSuppression(report.figure.figure);
    warn(notesText(after_figure, false));
    if (hooks.finished)
        hooks.finished(report);
    waitForKey();
    return report.failed == 0 ? 0 : 1;
}

// holvane [--exact] <spectrum>: the run on one spectrum, its files opened
// before the parameter file is read.
int runOne(const std::string& spectrum_name, Method method, const RunHooks& hooks)
{
    RunReport report;
    report.message = sameCorrectedFile({spectrum_name}, hooks.output_dir);
    if (!report.message.empty())
        return failed(report, hooks);
    report.spectra.push_back({spectrum_name, correctedPath(spectrum_name, hooks.output_dir), false, "", "", 0, false, {}});
    SpectrumOutcome& outcome = report.spectra.back();
    auto spectrum_failed = [&] {
        report.failed = 1;
        report.message = outcome.message;
        report.reason = outcome.reason;
        return failed(report, hooks);
    };
    Files files;
    if (!openSpectrum(files, outcome, hooks))
        return spectrum_failed();
    Model model;
    if (!readConfiguration(files, model, report))
        return failed(report, hooks);
    // A long spectrum's blocks share their wavelengths' integrals, as the
    // spectra of a night do (a grid repeated through the file): each is
    // integrated once. Its blocks themselves do not recur.
    ResponseCache cache;
    cache.keep_blocks = false;
    RunHooks shared = hooks;
    shared.pass.cache = &cache;
    CorrectedFile corrected;
    if (!passOver(files, outcome, model, method, shared, true, corrected))
        return spectrum_failed();
    report.figure = corrected.pass.suppression;
    report.figure_notes = notesOf(corrected.gathered, NoteTime::figure_check);
    // The figure's checks come with the pass's notes, before a note on a
    // file without data.
    std::vector<Note> before_figure;
    for (const Note& note : outcome.notes)
        if (std::string(note.name) != "no data")
            before_figure.push_back(note);
    for (const Note& note : report.figure_notes)
        before_figure.push_back(note);
    for (const Note& note : outcome.notes)
        if (std::string(note.name) == "no data")
            before_figure.push_back(note);
    warn(notesText(before_figure, false));

    std::FILE* config = files.config;
    files.config = nullptr;
    // A run that is ended has said the file it put in place.
    if (hooks.remove_on_signal)
        holdSignals(true);
    auto release = [&] {
        if (hooks.remove_on_signal)
            holdSignals(false);
    };
    if (!closeSpectrum(files, outcome)) {
        release();
        return spectrum_failed();
    }
    if (std::fclose(config) != 0) {
        const int error = errno;
        release();
        report.message = formatText("Unable to close the file: %s\n", CONFIG_NAME);
        report.reason = reason(CONFIG_NAME, error);
        return failed(report, hooks);
    }
    writeText(stdout, successLine(outcome));
    std::fflush(stdout);
    release();

    report.has_figure = true;
    printSuppression(report.figure.figure);
    const std::vector<Note> figure_notes = notesOf(corrected.gathered, NoteTime::figure);
    warn(notesText(figure_notes, false));
    report.figure_notes.insert(report.figure_notes.end(), figure_notes.begin(), figure_notes.end());
    if (hooks.finished)
        hooks.finished(report);
    waitForKey();
    return 0;
}

// "--NAME VALUE" or "--NAME=VALUE", once, with a value that is not empty:
// whether args[at] is that option (at then on its value). Another such
// option, or one without its value, is a mistake (usage).
bool valueOption(const std::vector<std::string>& args, std::size_t& at, const std::string& name, std::string& value,
                 bool& given, bool& usage)
{
    const std::string& arg = args[at];
    const bool joined = arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=';
    if (!joined && arg != name)
        return false;
    if (!joined && at + 1 >= args.size()) {
        usage = true;
        return true;
    }
    value = joined ? arg.substr(name.size() + 1) : args[++at];
    usage = usage || given || value.empty();
    given = true;
    return true;
}

// Adds the spectra named in the file list (or "-": the standard input),
// one a line, blank lines aside, to names: a night larger than the command
// line is one run all the same. A list that cannot be read, or names
// none, is the report's failure, and returns false.
bool namesFrom(const std::string& list, std::vector<std::string>& names, RunReport& report)
{
    const bool standard_input = list == "-";
    std::FILE* in = standard_input ? stdin : openForReading(list);
    const std::string shown = standard_input ? "the standard input" : list;
    if (!in) {
        const int error = errno;
        report.message = formatText("Unable to open the file: %s\n", list.c_str());
        report.reason = reason(list, error);
        return false;
    }
    LineReader reader(in);
    const std::size_t before = names.size();
    for (std::string line; readLine(reader, line);) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty())
            names.push_back(line);
    }
    if (!standard_input)
        std::fclose(in);
    if (reader.error != 0) {
        report.message = formatText("Unable to read the file: %s\n", shown.c_str());
        report.reason = reason(shown, reader.error);
        return false;
    }
    if (names.size() == before) {
        report.message = formatText("Unable to find a spectrum filename in the file: %s\n", shown.c_str());
        return false;
    }
    return true;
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
    std::string output_dir, files_from;
    bool output_dir_given = false, files_from_given = false;
    std::size_t first = 1;
    bool usage = false;
    for (; first < args.size() && args[first].compare(0, 1, "-") == 0; ++first) {
        if (args[first] == "--") {
            ++first;
            break;
        }
        if (valueOption(args, first, "--output-dir", output_dir, output_dir_given, usage)
            || valueOption(args, first, "--files-from", files_from, files_from_given, usage))
            continue;
        const MethodRow* named = methodOption(args[first]);
        usage = usage || !named || option;
        option = named;
    }
    std::vector<std::string> spectra(args.begin() + static_cast<std::ptrdiff_t>(std::min(first, args.size())),
                                     args.end());
    const bool after_dashes = first >= 2 && first <= args.size() && args[first - 1] == "--";
    for (const std::string& spectrum : spectra)
        usage = usage || (spectrum.compare(0, 1, "-") == 0 && !after_dashes);
    if (usage || (spectra.empty() && !files_from_given)) {
        printUsage();
        waitForKey();
        return 1;
    }
    // The names in the list follow those on the command line, as one run.
    if (files_from_given) {
        RunReport report;
        if (!namesFrom(files_from, spectra, report))
            return failed(report, hooks);
    }
    // A thread count the user set that is no count refuses the run; one
    // above the cores is capped, and said.
    const ThreadRequest threads = threadRequest();
    if (!threads.refusal.empty()) {
        writeText(stdout, threads.refusal);
        waitForKey();
        return 1;
    }
    warn(threads.note);
    const Method method = option ? option->method : defaultMethod();
    RunHooks given = hooks;
    given.output_dir = output_dir;
    if (spectra.size() > 1)
        return runSeveral(spectra, method, given);
    return runOne(spectra[0], method, given);
}

std::string sameCorrectedFile(const std::vector<std::string>& spectra, const std::string& output_dir)
{
    // The spectra first, then their corrected files, each resolved once.
    std::vector<std::string> names = spectra;
    for (const std::string& spectrum : spectra)
        names.push_back(correctedPath(spectrum, output_dir));
    const std::vector<std::string> keys = fileKeys(names);
    const std::size_t n = spectra.size();
    std::unordered_map<std::string, std::size_t> spectrum_of;
    for (std::size_t a = 0; a < n; ++a)
        spectrum_of.emplace(keys[a], a);
    std::unordered_map<std::string, std::size_t> first;
    for (std::size_t b = 0; b < n; ++b) {
        const std::string& corrected = names[n + b];
        // A corrected file that is a spectrum of the run would overwrite the
        // measurement, or correct it twice.
        const auto input = spectrum_of.find(keys[n + b]);
        if (input != spectrum_of.end())
            return formatText("Unable to correct %s: its corrected file %s is the spectrum %s\n", spectra[b].c_str(),
                              corrected.c_str(), spectra[input->second].c_str());
        // Two spectra whose corrected files are one: the second would
        // replace the first's, so neither is corrected.
        const auto found = first.emplace(keys[n + b], b);
        if (!found.second)
            return formatText("Unable to correct both %s and %s: both would be written to %s\n",
                              spectra[found.first->second].c_str(), spectra[b].c_str(), corrected.c_str());
    }
    return "";
}

RunReport correctSpectra(const std::vector<std::string>& spectra, const Model& model, Method method,
                         const RunHooks& hooks)
{
    RunReport report;
    ResponseCache cache;
    RunHooks shared = hooks;
    shared.pass.cache = &cache;
    for (const std::string& spectrum : spectra) {
        report.spectra.push_back({spectrum, correctedPath(spectrum, hooks.output_dir), false, "", "", 0, false, {}});
        SpectrumOutcome& outcome = report.spectra.back();
        Files files;
        CorrectedFile corrected;
        bool done = openSpectrum(files, outcome, shared)
                    && passOver(files, outcome, model, method, shared, false, corrected);
        if (outcome.interrupted)
            return report;
        // A run that is ended has said each file it put in place.
        if (hooks.remove_on_signal)
            holdSignals(true);
        done = done && closeSpectrum(files, outcome);
        report.failed += !done;
        if (hooks.told)
            hooks.told(outcome);
        if (hooks.remove_on_signal)
            holdSignals(false);
    }

    // The figure depends on the parameters alone: each of its responses has
    // the bits it has with any spectrum's first block.
    Findings figure_findings;
    report.figure = suppressionOf(model, method, &figure_findings, &cache, shared.pass.respond, shared.pass.threads);
    report.has_figure = true;
    Gathered gathered;
    gather(gathered, figure_findings, model);
    gather(gathered, report.figure, model);
    for (NoteTime time : {NoteTime::pass, NoteTime::figure_check, NoteTime::figure})
        for (Note& note : notesOf(gathered, time))
            report.figure_notes.push_back(std::move(note));
    return report;
}

void tell(const SpectrumOutcome& outcome)
{
    warn(notesText(outcome.notes, true));
    if (outcome.message.empty())
        writeText(stdout, successLine(outcome));
    else
        say(outcome.message, outcome.reason);
    // The console agrees with the files at every moment: a run that is
    // ended has said each file it completed.
    std::fflush(stdout);
}

} // namespace holvane
