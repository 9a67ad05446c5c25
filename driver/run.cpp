// The run on a night of spectra, or on one: corrects measured night-sky
// spectra for the scattered-light response of the atmosphere and writes
// each into its corrected file. The run, step by step.
#include "run.h"
#include "config.h"
#include "pass.h"
#include "platform.h"
#include "spectrum.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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
        flushOutput();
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
    model = modelOf(parameters);
    for (Note& note : readingNotes(laterRowsNote(parameters), "", "later rows")) {
        note.time = NoteTime::parameters;
        report.notes.push_back(std::move(note));
    }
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
    outcome.notes = readingNotes(readingNote(outcome.spectrum, read) + correctedAgainNote(outcome.spectrum, read)
                                     + skippedNote(outcome.spectrum, read),
                                 outcome.spectrum);
    for (Note& note : notesOf(corrected.gathered, NoteTime::pass, outcome.spectrum))
        outcome.notes.push_back(std::move(note));
    for (Note& note : readingNotes(noDataNote(outcome.spectrum, read), outcome.spectrum, "no data"))
        outcome.notes.push_back(std::move(note));
    return true;
}

// Where the earlier result's kept copy was left behind (it could be
// neither put back after a fault nor removed): the note that names it.
std::string keptNote(const std::string& corrected, const Replacement& r, bool placed)
{
    return r.kept_old.empty()
               ? ""
               : formatText("holvane: %s: the earlier result is kept as %s, which could not be %s: %s\n",
                            corrected.c_str(), r.kept_old.c_str(), placed ? "removed" : "put back",
                            std::strerror(r.kept_error));
}

// Puts the corrected file in place, then closes the spectrum; where that
// fails, the spectrum is closed all the same.
bool closeSpectrum(Files& files, SpectrumOutcome& outcome)
{
    if (!commitReplacement(files.corrected)) {
        const int error = errno;
        const std::string kept = keptNote(outcome.corrected, files.corrected, false);
        files.corrected = {};
        // The spectrum is closed all the same: a run from Python goes on.
        std::fclose(files.spectrum);
        files.spectrum = nullptr;
        return spectrumFailed(files, outcome, formatText("Unable to close the file: %s\n", outcome.corrected.c_str()),
                              systemReason(outcome.corrected, error) + kept, error);
    }
    for (Note& note : readingNotes(keptNote(outcome.corrected, files.corrected, true), outcome.spectrum))
        outcome.notes.push_back(std::move(note));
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

std::string failedSummary(const std::vector<std::string>& failed, std::size_t spectra)
{
    std::string names;
    for (const std::string& name : failed)
        names += (names.empty() ? "" : ", ") + name;
    return formatText("%ld of %ld spectra failed: %s\n", static_cast<long>(failed.size()), static_cast<long>(spectra),
                      names.c_str());
}

std::string systemReason(const std::string& name, int error, const std::string& more)
{
    return formatText("holvane: %s: %s%s\n", name.c_str(), std::strerror(error), more.c_str());
}

namespace {

// The names of a night's check: the spectra, then their corrected files.
struct CheckedNames {
    const std::vector<std::string>& spectra;
    const std::string& output_dir;
    std::string operator()(std::size_t i) const
    {
        const std::size_t n = spectra.size();
        return i < n ? spectra[i] : correctedPath(spectra[i - n], output_dir);
    }
};

// The keys of the names at these indices, as fileKeys resolves them.
std::vector<std::string> keysOf(const CheckedNames& names, const std::vector<std::uint32_t>& indices)
{
    std::vector<std::string> some;
    some.reserve(indices.size());
    for (std::uint32_t i : indices)
        some.push_back(names(i));
    return fileKeys(some);
}

// Among names whose keys' hashes meet ([at, end) of hashed, in order of
// their indices), the first corrected file b (before b_found) that a check
// in order stops at: one whose key is a spectrum's (a, the first such), or
// that of an earlier corrected file (first).
void firstClash(const CheckedNames& names, const std::vector<std::pair<std::uint64_t, std::uint32_t>>& hashed,
                std::size_t at, std::size_t end, std::size_t& b_found, std::size_t& a_found, std::size_t& first_found)
{
    const std::size_t n = names.spectra.size();
    std::vector<std::uint32_t> indices;
    for (std::size_t k = at; k < end; ++k)
        indices.push_back(hashed[k].second);
    const std::vector<std::string> keys = keysOf(names, indices);
    // By key, and in order within one: a spectrum before every corrected
    // file, the first of each first.
    std::vector<std::pair<std::string, std::uint32_t>> exact;
    for (std::size_t k = 0; k < indices.size(); ++k)
        exact.emplace_back(keys[k], indices[k]);
    std::sort(exact.begin(), exact.end());
    for (std::size_t k = 0; k < exact.size();) {
        std::size_t last = k + 1;
        while (last < exact.size() && exact[last].first == exact[k].first)
            ++last;
        std::size_t corrected = k;
        while (corrected < last && exact[corrected].second < n)
            ++corrected;
        const bool spectrum = corrected > k;
        // The first where the key is a spectrum's, else the second.
        const std::size_t stop = spectrum ? corrected : corrected + 1;
        if (stop < last && exact[stop].second - n < b_found) {
            b_found = exact[stop].second - n;
            a_found = spectrum ? exact[k].second : n;
            first_found = spectrum ? n : exact[corrected].second - n;
        }
        k = last;
    }
}

} // namespace

std::string sameCorrectedFile(const std::vector<std::string>& spectra, const std::string& output_dir)
{
    // Each name's key is resolved once and kept only as its hash (a night
    // of 10^6 spectra holds 16 bytes a name, not its keys and tables of
    // them); names whose hashes meet are resolved again and compared whole.
    const std::size_t n = spectra.size();
    const CheckedNames names{spectra, output_dir};
    const std::size_t piece = 1 << 16;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> hashed;
    hashed.reserve(2 * n);
    for (std::size_t from = 0; from < 2 * n; from += piece) {
        std::vector<std::uint32_t> indices;
        for (std::size_t i = from; i < std::min(2 * n, from + piece); ++i)
            indices.push_back(static_cast<std::uint32_t>(i));
        const std::vector<std::string> keys = keysOf(names, indices);
        for (std::size_t k = 0; k < keys.size(); ++k)
            hashed.emplace_back(std::hash<std::string>{}(keys[k]), indices[k]);
    }
    std::sort(hashed.begin(), hashed.end());
    std::size_t b_found = n, a_found = n, first_found = n;
    for (std::size_t at = 0; at < hashed.size();) {
        std::size_t end = at + 1;
        while (end < hashed.size() && hashed[end].first == hashed[at].first)
            ++end;
        if (end - at > 1)
            firstClash(names, hashed, at, end, b_found, a_found, first_found);
        at = end;
    }
    if (b_found == n)
        return "";
    const std::string corrected = names(n + b_found);
    // A corrected file that is a spectrum of the run would overwrite the
    // measurement, or correct it twice.
    if (a_found < n)
        return formatText("Unable to correct %s: its corrected file %s is the spectrum %s\n", spectra[b_found].c_str(),
                          corrected.c_str(), spectra[a_found].c_str());
    // Two spectra whose corrected files are one: the second would replace
    // the first's, so neither is corrected.
    return formatText("Unable to correct both %s and %s: both would be written to %s\n",
                      spectra[first_found].c_str(), spectra[b_found].c_str(), corrected.c_str());
}

namespace {

// A run as it goes: its report, what it was given, its open files, the
// parameter set, the integrals its spectra share, and what the figure's
// notes are made of.
struct Run {
    RunReport report;
    const RunHooks& hooks;
    RunHooks shared;   // hooks, the pass given the shared integrals
    bool one;          // a run on one spectrum: its files opened first, its figure with its first block
    Files config, first;
    Model model;
    ResponseCache cache;
    Gathered figure_found;
};

// Ends the run as failed: its message and reason said, the files it had
// open closed.
RunReport failedRun(Run& run)
{
    closeAll(run.first);
    closeAll(run.config);
    tellLines(run.hooks, false, run.report.message);
    tellLines(run.hooks, true, run.report.reason);
    return run.report;
}

// The same-file check; on one spectrum, its files opened; the parameter
// file read and echoed (or the caller's set taken), and its notes said.
bool startRun(Run& run, const std::vector<std::string>& spectra)
{
    RunReport& report = run.report;
    report.message = sameCorrectedFile(spectra, run.hooks.output_dir);
    report.refused = !report.message.empty();
    if (report.refused)
        return false;
    for (const std::string& spectrum : spectra)
        report.spectra.push_back(
            {spectrum, correctedPath(spectrum, run.hooks.output_dir), false, "", "", 0, false, {}});
    if (run.one && !openSpectrum(run.first, report.spectra[0], run.hooks)) {
        report.failed = 1;
        report.message = report.spectra[0].message;
        report.reason = report.spectra[0].reason;
        return false;
    }
    if (run.hooks.model)
        run.model = *run.hooks.model;
    else if (!readConfiguration(run.config, run.model, report, run.hooks))
        return false;
    Gathered domain;
    gather(domain, run.model);
    for (Note& note : notesOf(domain, NoteTime::parameters))
        report.notes.push_back(std::move(note));
    tellLines(run.hooks, true, notesText(report.notes, false));
    return true;
}

// On one spectrum, the figure comes with its first block, and its checks
// with the pass's notes, before a note on a file without data.
void sayOneSpectrumsNotes(Run& run, const SpectrumOutcome& outcome, const CorrectedFile& corrected)
{
    run.report.figure = corrected.pass.suppression;
    run.report.figure_notes = notesOf(corrected.gathered, NoteTime::figure_check);
    run.figure_found = corrected.gathered;
    std::vector<Note> before_figure;
    for (const Note& note : outcome.notes)
        if (std::string(note.name) != "no data")
            before_figure.push_back(note);
    before_figure.insert(before_figure.end(), run.report.figure_notes.begin(), run.report.figure_notes.end());
    for (const Note& note : outcome.notes)
        if (std::string(note.name) == "no data")
            before_figure.push_back(note);
    tellLines(run.hooks, true, notesText(before_figure, false));
}

// Closes the parameter file where it is open; a close that fails is the
// run's failure (false, the report's message and reason).
bool closeConfig(Run& run)
{
    if (!run.config.config)
        return true;
    const bool closed = std::fclose(run.config.config) == 0;
    const int error = errno;
    run.config.config = nullptr;
    if (!closed) {
        run.report.message = formatText("Unable to close the file: %s\n", CONFIG_NAME);
        run.report.reason = systemReason(CONFIG_NAME, error);
    }
    return closed;
}

// On one spectrum: the parameter file closed after the spectrum, and the
// success line, or the failure that is then the run's. A close that fails
// leaves the files after it to the end of the process.
void closeOneSpectrum(Run& run, const SpectrumOutcome& outcome, bool passed, bool closed)
{
    RunReport& report = run.report;
    if (passed && !closed)
        run.config.config = nullptr;
    if (!closed) {
        report.message = outcome.message;
        report.reason = outcome.reason;
    } else {
        closeConfig(run);
    }
    if (report.message.empty())
        tellLines(run.hooks, false, successLine(outcome));
}

// One spectrum of the run: opened (unless it was before), corrected,
// closed, and said. False where the run ends with it: interrupted, or the
// failure of a run on one spectrum.
bool correctOne(Run& run, SpectrumOutcome& outcome, Method method)
{
    Files files = run.one ? run.first : Files{};
    run.first = {}; // they are this spectrum's now
    CorrectedFile corrected;
    const bool passed = (run.one || openSpectrum(files, outcome, run.shared))
                        && passOver(files, outcome, run.model, method, run.shared, run.one, corrected);
    if (outcome.interrupted)
        return false;
    if (run.one && passed)
        sayOneSpectrumsNotes(run, outcome, corrected);
    // A run that is ended has said each file it put in place.
    if (run.hooks.remove_on_signal)
        holdSignals(true);
    const std::size_t noted = outcome.notes.size();
    const bool closed = passed && closeSpectrum(files, outcome);
    // On one spectrum its notes went before the figure: one that its
    // placing made (a kept copy left behind) goes now.
    if (run.one && outcome.notes.size() > noted)
        tellLines(run.hooks, true,
                  notesText(std::vector<Note>(outcome.notes.begin() + static_cast<std::ptrdiff_t>(noted),
                                              outcome.notes.end()),
                            false));
    run.report.failed += !closed;
    if (run.one) {
        closeOneSpectrum(run, outcome, passed, closed);
    } else {
        tellLines(run.hooks, true, notesText(outcome.notes, true));
        tellLines(run.hooks, false, outcome.message.empty() ? successLine(outcome) : outcome.message);
        tellLines(run.hooks, true, outcome.reason);
    }
    if (run.hooks.told)
        run.hooks.told(outcome);
    if (run.hooks.remove_on_signal)
        holdSignals(false);
    return run.report.message.empty();
}

// After a night of spectra: the parameter file closed, the figure
// integrated (its responses have the bits they have with any spectrum's
// first block), its checks said, and the spectra that failed counted.
bool endNight(Run& run, Method method)
{
    RunReport& report = run.report;
    if (!closeConfig(run))
        return false;
    Findings figure_findings;
    report.figure = suppressionOf(run.model, method, &figure_findings, &run.cache, run.shared.pass.respond,
                                  run.shared.pass.threads);
    gather(run.figure_found, figure_findings, run.model);
    gather(run.figure_found, report.figure, run.model);
    for (NoteTime time : {NoteTime::pass, NoteTime::figure_check})
        for (Note& note : notesOf(run.figure_found, time))
            report.figure_notes.push_back(std::move(note));
    tellLines(run.hooks, true, notesText(report.figure_notes, false));
    if (report.failed > 0) {
        std::vector<std::string> failed;
        for (const SpectrumOutcome& outcome : report.spectra)
            if (!outcome.message.empty())
                failed.push_back(outcome.spectrum);
        report.summary = failedSummary(failed, report.spectra.size());
        tellLines(run.hooks, false, report.summary);
    }
    return true;
}

} // namespace

RunReport correctSpectra(const std::vector<std::string>& spectra, Method method, const RunHooks& hooks)
{
    Run run{{}, hooks, hooks, spectra.size() == 1, {}, {}, {}, {}, {}};
    if (!startRun(run, spectra))
        return failedRun(run);
    // The spectra share their wavelengths' integrals, a night's grid or the
    // grid a long spectrum repeats; only a night's blocks recur.
    run.cache.keep_blocks = !run.one;
    run.shared.pass.cache = &run.cache;
    for (SpectrumOutcome& outcome : run.report.spectra)
        if (!correctOne(run, outcome, method))
            return outcome.interrupted ? run.report : failedRun(run);
    if (!run.one && !endNight(run, method))
        return failedRun(run);
    run.report.has_figure = true;
    tellLines(hooks, false, suppressionLine(run.report.figure.figure));
    const std::vector<Note> figure_notes = notesOf(run.figure_found, NoteTime::figure);
    tellLines(hooks, true, notesText(figure_notes, false));
    run.report.figure_notes.insert(run.report.figure_notes.end(), figure_notes.begin(), figure_notes.end());
    return run.report;
}

} // namespace holvane
