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

// The help text: this, each method's option but the default's, and the
// other options.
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
    "\n";

// The options after the methods'.
const char* const HELP_OPTIONS =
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

// Says text (lines with their breaks) as the run says everything: to
// hooks.said where it is given, else on the console, standard output or
// the error stream. The console agrees with the files at every moment: a
// run that is ended has said each file it completed.
void tellLines(const RunHooks& hooks, bool error_stream, const std::string& text)
{
    if (text.empty())
        return;
    if (hooks.said) {
        hooks.said(error_stream, text);
    } else if (error_stream) {
        warn(text);
    } else {
        writeText(stdout, text);
        std::fflush(stdout);
    }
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
bool readConfiguration(Files& files, Model& model, RunReport& report, const RunHooks& hooks)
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
    const ParameterFile parameters = readParameterFile(files.config);
    tellLines(hooks, false, echoText(parameters));
    if (parameters.fault == RowFault::read_error)
        return fail(formatText("Unable to read the file: %s\n", CONFIG_NAME), reason(CONFIG_NAME, parameters.error));
    if (parameters.bad_row != 0)
        return fail(unreadableRowMessage(parameters.bad_row), rowNote(parameters));
    model = modelOf(parameters.parameters);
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
        writeText(stdout, HELP);
        // Each method's lines, its bound in "%g" form, the later ones
        // indented under the first.
        for (const MethodRow& row : METHODS) {
            if (row.is_default)
                continue;
            std::string text = formatText(row.help, row.bound), lines;
            for (std::size_t at = 0, line = 0; at < text.size(); ++line) {
                const std::size_t end = std::min(text.find('\n', at), text.size());
                const std::string first = "--" + std::string(row.name);
                lines += formatText("  %-21s%s\n", line == 0 ? first.c_str() : "", text.substr(at, end - at).c_str());
                at = end + 1;
            }
            writeText(stdout, lines);
        }
        writeText(stdout, HELP_OPTIONS);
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
    RunReport report;
    if (files_from_given && !namesFrom(files_from, spectra, report)) {
        tellLines(hooks, false, report.message);
        tellLines(hooks, true, report.reason);
        if (hooks.finished)
            hooks.finished(report);
        waitForKey();
        return 1;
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
    report = correctSpectra(spectra, method, given);
    if (hooks.finished)
        hooks.finished(report);
    waitForKey();
    return report.failed == 0 && report.message.empty() ? 0 : 1;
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

RunReport correctSpectra(const std::vector<std::string>& spectra, Method method, const RunHooks& hooks)
{
    RunReport report;
    // A failure of the whole run: its message and reason said, the files
    // it had open closed.
    auto failed = [&](Files& open) {
        closeAll(open);
        tellLines(hooks, false, report.message);
        tellLines(hooks, true, report.reason);
        return report;
    };
    Files config, first;
    report.message = sameCorrectedFile(spectra, hooks.output_dir);
    report.refused = !report.message.empty();
    if (report.refused)
        return failed(config);
    for (const std::string& spectrum : spectra)
        report.spectra.push_back({spectrum, correctedPath(spectrum, hooks.output_dir), false, "", "", 0, false, {}});
    // On one spectrum, its files are opened before the parameter file.
    const bool one = spectra.size() == 1;
    if (one && !openSpectrum(first, report.spectra[0], hooks)) {
        report.failed = 1;
        report.message = report.spectra[0].message;
        report.reason = report.spectra[0].reason;
        return failed(first);
    }
    Model model;
    if (hooks.model) {
        model = *hooks.model;
    } else if (!readConfiguration(config, model, report, hooks)) {
        closeAll(first);
        return failed(config);
    }
    Gathered domain;
    gather(domain, model);
    report.notes = notesOf(domain, NoteTime::parameters);
    tellLines(hooks, true, notesText(report.notes, false));

    // The spectra share their wavelengths' integrals, a night's grid or the
    // grid a long spectrum repeats; only a night's blocks recur.
    ResponseCache cache;
    cache.keep_blocks = !one;
    RunHooks shared = hooks;
    shared.pass.cache = &cache;
    Gathered one_found;
    for (SpectrumOutcome& outcome : report.spectra) {
        Files files = one ? std::move(first) : Files{};
        CorrectedFile corrected;
        const bool passed = (one || openSpectrum(files, outcome, shared))
                            && passOver(files, outcome, model, method, shared, one, corrected);
        if (outcome.interrupted)
            return report;
        if (one && passed) {
            // The figure comes with the first block; its checks come with
            // the pass's notes, before a note on a file without data.
            report.figure = corrected.pass.suppression;
            report.figure_notes = notesOf(corrected.gathered, NoteTime::figure_check);
            one_found = corrected.gathered;
            std::vector<Note> before_figure;
            for (const Note& note : outcome.notes)
                if (std::string(note.name) != "no data")
                    before_figure.push_back(note);
            before_figure.insert(before_figure.end(), report.figure_notes.begin(), report.figure_notes.end());
            for (const Note& note : outcome.notes)
                if (std::string(note.name) == "no data")
                    before_figure.push_back(note);
            tellLines(hooks, true, notesText(before_figure, false));
        }
        // A run that is ended has said each file it put in place.
        if (hooks.remove_on_signal)
            holdSignals(true);
        const bool closed = passed && closeSpectrum(files, outcome);
        report.failed += !closed;
        if (one) {
            // A close that fails leaves the files after it to the end of
            // the process: the parameter file is closed after the spectrum.
            if (passed && !closed)
                config.config = nullptr;
            if (!closed) {
                report.message = outcome.message;
                report.reason = outcome.reason;
            } else if (config.config) {
                const bool config_closed = std::fclose(config.config) == 0;
                const int error = errno;
                config.config = nullptr;
                if (!config_closed) {
                    report.message = formatText("Unable to close the file: %s\n", CONFIG_NAME);
                    report.reason = reason(CONFIG_NAME, error);
                }
            }
            if (report.message.empty())
                tellLines(hooks, false, successLine(outcome));
        } else {
            tellLines(hooks, true, notesText(outcome.notes, true));
            tellLines(hooks, false, outcome.message.empty() ? successLine(outcome) : outcome.message);
            tellLines(hooks, true, outcome.reason);
        }
        if (hooks.told)
            hooks.told(outcome);
        if (hooks.remove_on_signal)
            holdSignals(false);
        if (!report.message.empty())
            return failed(config);
    }

    if (!one) {
        if (config.config && std::fclose(config.config) != 0) {
            const int error = errno;
            config.config = nullptr;
            report.message = formatText("Unable to close the file: %s\n", CONFIG_NAME);
            report.reason = reason(CONFIG_NAME, error);
            return failed(config);
        }
        config.config = nullptr;
        // The figure depends on the parameters alone: each of its responses
        // has the bits it has with any spectrum's first block.
        Findings figure_findings;
        report.figure =
            suppressionOf(model, method, &figure_findings, &cache, shared.pass.respond, shared.pass.threads);
        Gathered gathered;
        gather(gathered, figure_findings, model);
        gather(gathered, report.figure, model);
        for (NoteTime time : {NoteTime::pass, NoteTime::figure_check})
            for (Note& note : notesOf(gathered, time))
                report.figure_notes.push_back(std::move(note));
        tellLines(hooks, true, notesText(report.figure_notes, false));
        one_found = gathered;
        if (report.failed > 0) {
            std::string names;
            for (const SpectrumOutcome& outcome : report.spectra)
                if (!outcome.message.empty())
                    names += (names.empty() ? "" : ", ") + outcome.spectrum;
            report.summary = formatText("%ld of %ld spectra failed: %s\n", report.failed,
                                        static_cast<long>(spectra.size()), names.c_str());
            tellLines(hooks, false, report.summary);
        }
    }
    report.has_figure = true;
    tellLines(hooks, false, suppressionLine(report.figure.figure));
    const std::vector<Note> figure_notes = notesOf(one_found, NoteTime::figure);
    tellLines(hooks, true, notesText(figure_notes, false));
    report.figure_notes.insert(report.figure_notes.end(), figure_notes.begin(), figure_notes.end());
    return report;
}

} // namespace holvane
