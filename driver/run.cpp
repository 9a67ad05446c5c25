// The run on a night of spectra, or on one: corrects measured night-sky
// spectra for the scattered-light response of the atmosphere and writes
// each into its corrected file. The run, step by step.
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
                    systemReason(CONFIG_NAME, error, " (looked for in " + workingDirectory() + ")"));
    }
    const ParameterFile parameters = readParameterFile(files.config);
    tellLines(hooks, false, echoText(parameters));
    if (parameters.fault == RowFault::read_error)
        return fail(formatText("Unable to read the file: %s\n", CONFIG_NAME), systemReason(CONFIG_NAME, parameters.error));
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
                              systemReason(outcome.corrected, error), error);
    }
    files.spectrum = openForReading(outcome.spectrum);
    if (!files.spectrum) {
        const int error = errno;
        return spectrumFailed(files, outcome, formatText("Unable to open the file: %s\n", outcome.spectrum.c_str()),
                              systemReason(outcome.spectrum, error), error);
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
                              corrected.error != 0 ? systemReason(outcome.spectrum, corrected.error) : corrected.detail,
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
                              systemReason(outcome.corrected, error), error);
    }
    outcome.written = true;
    const bool closed = std::fclose(files.spectrum) == 0;
    const int error = errno;
    files.corrected = {};
    files.spectrum = nullptr;
    if (!closed)
        return spectrumFailed(files, outcome, formatText("Unable to close the file: %s\n", outcome.spectrum.c_str()),
                              systemReason(outcome.spectrum, error), error);
    return true;
}

std::string successLine(const SpectrumOutcome& outcome)
{
    return formatText("'%s'-file successfully written, finishing.\n", outcome.corrected.c_str());
}

} // namespace

Method defaultMethod()
{
    for (const MethodRow& row : METHODS)
        if (row.is_default)
            return row.method;
    return METHODS[0].method;
}

std::string systemReason(const std::string& name, int error, const std::string& more)
{
    return formatText("holvane: %s: %s%s\n", name.c_str(), std::strerror(error), more.c_str());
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
                    report.reason = systemReason(CONFIG_NAME, error);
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
            report.reason = systemReason(CONFIG_NAME, error);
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
