// The web page's entry points into the program: a run on files held in
// memory, exactly as the console program runs on files on disk, and what
// the page shows of it. Everything the run prints comes through the page's
// standard output and error stream, in the order it is written.
#include "../driver/config.h"
#include "../driver/files.h"
#include "../driver/notes.h"
#include "../driver/pass.h"
#include "platform_web.h"
#include "../driver/run.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

using namespace holvane;

// Posts the progress of a run to the page, from the worker it runs in:
// the share of its work done, from 0 to 1.
EM_JS(void, reportProgress, (double share), { if (Module.onProgress) Module.onProgress(share); });

// Tells the worker that the run has taken all the memory it may have:
// the program cannot go on, and the worker says why it stopped.
EM_JS(void, reportOutOfMemory, (), { Module.outOfMemory = true; });

namespace {

void outOfMemory()
{
    reportOutOfMemory();
    std::abort();
}

double folder_bytes = 0; // of every file put in the folder, for the progress
std::string rows_text;
std::string config_text;
std::string methods_text;

// One data line as the plots show it: its wavelength [nm], measured
// value, response and corrected value.
struct ShownLine {
    double wavelength_nm, measured, response, corrected;
};

// The lines of a stretch of wavelengths [origin + k width, origin + (k+1)
// width): the first and the last by wavelength, and those of the least and
// the largest measured value, so that a plot keeps every peak and trough.
struct Bucket {
    ShownLine first, last, least, largest;
};

// The data lines of the first spectrum as they stream past, in bounded
// memory: in buckets of one width over the whole range of wavelengths,
// each line taken into its bucket the moment it arrives, so that the
// points are the same whatever the blocks; where the buckets would span
// more than SHOWN_BUCKETS widths, neighbours are merged pairwise and the
// width doubles. Lines without a finite wavelength have no place on the
// plots. The first wavelength is the origin, and the first width 2^-10 nm,
// finer than any spectrometer's grid. The buckets lie in a window of
// SHOWN_BUCKETS cells, cells[k - low] for bucket k, so that a line finds
// its bucket at once in whatever order the wavelengths come.
constexpr long long SHOWN_BUCKETS = 2048; // about one per pixel column of a wide plot
struct Thinned {
    double origin_nm = 0, width_nm = 1.0 / 1024;
    bool started = false;
    long long low = 0;                  // the bucket of cells[0]
    long long first = 0, last = -1;     // the buckets in use, from first to last
    std::vector<Bucket> cells = std::vector<Bucket>(SHOWN_BUCKETS);
    std::vector<char> used = std::vector<char>(SHOWN_BUCKETS, 0);
    long long lines = 0; // data lines taken
};

// k / 2 rounded down, for bucket numbers of either sign.
long long halfDown(long long k)
{
    return k >= 0 ? k / 2 : -((-k + 1) / 2);
}

void mergeInto(Bucket& into, const Bucket& b)
{
    if (b.first.wavelength_nm < into.first.wavelength_nm)
        into.first = b.first;
    if (!(b.last.wavelength_nm < into.last.wavelength_nm))
        into.last = b.last;
    if (b.least.measured < into.least.measured)
        into.least = b.least;
    if (b.largest.measured > into.largest.measured)
        into.largest = b.largest;
}

// The buckets of the window moved so that cells[0] is bucket low, or, with
// wider, merged pairwise into buckets of twice the width first.
void rebase(Thinned& t, long long low, bool wider)
{
    std::vector<Bucket> cells(SHOWN_BUCKETS);
    std::vector<char> used(SHOWN_BUCKETS, 0);
    long long first = 0, last = -1;
    for (long long k = t.first; k <= t.last; ++k) {
        if (!t.used[k - t.low])
            continue;
        const long long to = wider ? halfDown(k) : k;
        const long long at = to - low;
        if (used[at])
            mergeInto(cells[at], t.cells[k - t.low]);
        else
            cells[at] = t.cells[k - t.low];
        used[at] = 1;
        if (last < first)
            first = to;
        last = to;
    }
    t.cells.swap(cells);
    t.used.swap(used);
    t.low = low;
    t.first = first;
    t.last = last;
    if (wider)
        t.width_nm *= 2;
}

void take(Thinned& t, const ShownLine& line)
{
    if (!std::isfinite(line.wavelength_nm))
        return;
    ++t.lines;
    if (!t.started) {
        t.origin_nm = line.wavelength_nm;
        t.started = true;
    }
    const double offset_nm = line.wavelength_nm - t.origin_nm;
    if (!std::isfinite(offset_nm))
        return; // beyond any scale that holds the first line too
    for (;;) {
        const double k = std::floor(offset_nm / t.width_nm);
        if (std::fabs(k) < 0x1p52) {
            const long long key = static_cast<long long>(k);
            const bool empty = t.last < t.first;
            const long long first = empty ? key : std::min(key, t.first);
            const long long last = empty ? key : std::max(key, t.last);
            if (last - first < SHOWN_BUCKETS) {
                if (first < t.low || last >= t.low + SHOWN_BUCKETS)
                    rebase(t, first, false);
                const long long at = key - t.low;
                if (t.used[at])
                    mergeInto(t.cells[at], Bucket{line, line, line, line});
                else
                    t.cells[at] = Bucket{line, line, line, line};
                t.used[at] = 1;
                t.first = first;
                t.last = last;
                return;
            }
        }
        rebase(t, halfDown(t.first), true);
    }
}

// What the page is shown of the last run: the first spectrum's lines,
// thinned (its points: each bucket's lines in order of wavelength, each
// once), and what the run reported: its suppression figure, its failure,
// and its notes and its spectra's failures.
// The spectra of a run whose lines the page can plot: the first this many,
// each thinned as its lines stream past (some 300 KB each).
constexpr int PLOTTABLE_SPECTRA = 16;
struct Shown {
    std::vector<Thinned> each; // the plottable spectra's lines, thinned
    int plotted = 0;           // the one whose points these are
    std::vector<double> wavelength_nm, measured, response, corrected;
    std::string figure;  // the line the program prints; "" where the run did not get that far
    std::string failure; // the run's own failure: its message, then its reason
    std::string notes;
};
Shown shown;

// The points of the k-th spectrum of the run (from 0), where it is one the
// page can plot; none where it is not.
void pointsOf(Shown& s, int k = 0)
{
    s.wavelength_nm.clear();
    s.measured.clear();
    s.response.clear();
    s.corrected.clear();
    s.plotted = k;
    if (k < 0 || k >= static_cast<int>(s.each.size()))
        return;
    const Thinned& t = s.each[static_cast<std::size_t>(k)];
    for (long long k = t.first; k <= t.last; ++k) {
        if (!t.used[k - t.low])
            continue;
        const Bucket& b = t.cells[k - t.low];
        ShownLine lines[] = {b.first, b.least, b.largest, b.last};
        std::stable_sort(std::begin(lines), std::end(lines), [](const ShownLine& x, const ShownLine& y) {
            return x.wavelength_nm < y.wavelength_nm;
        });
        for (std::size_t i = 0; i < 4; ++i) {
            const ShownLine& l = lines[i];
            if (i > 0 && std::memcmp(&l, &lines[i - 1], sizeof l) == 0)
                continue;
            s.wavelength_nm.push_back(l.wavelength_nm);
            s.measured.push_back(l.measured);
            s.response.push_back(l.response);
            s.corrected.push_back(l.corrected);
        }
    }
}

// A block of the run's spectrum number `spectrum` (from 0), taken into its
// plot where it is one the page can plot.
void showBlock(const CorrectedBlock& block, int spectrum)
{
    if (spectrum >= PLOTTABLE_SPECTRA)
        return;
    if (static_cast<int>(shown.each.size()) <= spectrum)
        shown.each.resize(static_cast<std::size_t>(spectrum) + 1);
    Thinned& thinned = shown.each[static_cast<std::size_t>(spectrum)];
    std::size_t k = 0;
    for (const SpectrumLine& line : block.lines) {
        if (!line.text.empty())
            continue;
        take(thinned, {line.wavelength_nm, line.measured, block.responses[k], block.corrected[k]});
        ++k;
    }
}

// A failure as "failure<TAB>message" and a "reason<TAB>line" for each line
// of its reason.
std::string failureLines(const std::string& message, const std::string& reason)
{
    std::string lines;
    auto add = [&lines](const char* kind, const std::string& text) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            lines += std::string(kind) + "\t" + text.substr(at, end - at) + "\n";
            at = end + 1;
        }
    };
    add("failure", message);
    add("reason", reason);
    return lines;
}

// The report of the run: each note as a "kind<TAB>text" line (kind model,
// accuracy or file), with its spectrum's name where there are several, and
// each spectrum's failure where it had one, in the order the run gave them.
void showFinished(const RunReport& report)
{
    if (report.has_figure) {
        shown.figure = suppressionLine(report.figure.figure);
        shown.figure.pop_back();
    }
    if (!report.message.empty())
        shown.failure = failureLines(report.message, report.reason);
    // With one spectrum, its failure is the run's.
    const bool named = report.spectra.size() > 1;
    auto show = [&](const std::vector<Note>& notes) {
        for (const Note& note : notes) {
            const std::string line = noteLine(note, named);
            shown.notes += std::string(namesOf(note.kind).page) + "\t" + line;
        }
    };
    // The run's own count of the spectra that failed, beside the figure.
    if (!report.summary.empty())
        shown.notes += "summary\t" + report.summary;
    show(report.notes);
    for (const SpectrumOutcome& outcome : report.spectra) {
        show(outcome.notes);
        if (named && !outcome.message.empty())
            shown.notes += failureLines(outcome.message, outcome.reason);
    }
    show(report.figure_notes);
}

} // namespace

extern "C" {

// The parameter file's rows as the program has them, for the page's form:
// one line "key<TAB>label<TAB>unit" per row.
EMSCRIPTEN_KEEPALIVE const char* holvane_rows()
{
    rows_text.clear();
    for (const ParameterRow& r : PARAMETER_TABLE)
        rows_text += std::string(r.key) + "\t" + r.label + "\t" + r.unit + "\n";
    return rows_text.c_str();
}

// A parameter file's ten numbers as the program reads them, each as the
// row writes it, one to a line; or, where a row cannot be read, "row <n>"
// and the program's message and note on it.
EMSCRIPTEN_KEEPALIVE const char* holvane_read_config(const char* bytes, int size)
{
    const std::size_t n = static_cast<std::size_t>(size);
    std::FILE* in = n > 0 ? fmemopen(const_cast<char*>(bytes), n, "r") : nullptr;
    ParameterFile file;
    if (in) {
        file = readParameterFile(in);
    } else {
        file.bad_row = 1;
        file.fault = RowFault::missing;
    }
    if (in)
        std::fclose(in);
    if (file.bad_row != 0) {
        config_text = formatText("row %d\n", file.bad_row) + unreadableRowMessage(file.bad_row) + rowNote(file);
        return config_text.c_str();
    }
    config_text.clear();
    for (const std::string& number : file.written)
        config_text += number + "\n";
    return config_text.c_str();
}

// The parameter file the program writes of ten numbers, one to a line,
// each as typed.
EMSCRIPTEN_KEEPALIVE const char* holvane_config_text(const char* numbers_text)
{
    std::string numbers[PARAMETER_ROWS];
    const std::string text = numbers_text;
    std::size_t at = 0;
    for (int row = 0; row < PARAMETER_ROWS && at <= text.size(); ++row) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        numbers[row] = text.substr(at, end - at);
        at = end + 1;
    }
    config_text = parameterFileText(numbers);
    return config_text.c_str();
}

// Runs the program's hot paths once on lines of its own (the integrations
// by both methods, the corrected lines written), so that the browser has
// compiled them to its faster code before the first spectrum comes: a
// fresh page's first run is then as fast as its next. Returns a figure of
// the responses, so that nothing of it is left out as unused.
EMSCRIPTEN_KEEPALIVE double holvane_warm()
{
    Parameters p;
    p.z_deg = 60;
    p.z_max_deg = 85;
    const Model model = modelOf(p);
    std::vector<double> nm(700), responses(nm.size()), exact(nm.size()), corrected;
    std::vector<SpectrumLine> block;
    for (std::size_t i = 0; i < nm.size(); ++i) {
        nm[i] = 350 + 0.8 * static_cast<double>(i);
        block.push_back({"", nm[i], 1000});
    }
    double sum = 0;
    for (const MethodRow& row : METHODS) {
        responsesAt(model, row.method, nm.data(), nm.size(), responses.data(), exact.data(), nullptr, nm.size(), 1);
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        writeCorrectedLines(out, block, responses, corrected, 1);
        std::fclose(out);
        std::free(text);
        sum += responses[0];
    }
    return sum;
}

// The methods of integration as the program has them, for the page's
// list: one line "name<TAB>1<TAB>label" for the default, "name<TAB>0<TAB>
// label" for the others, in the table's order.
EMSCRIPTEN_KEEPALIVE const char* holvane_methods()
{
    methods_text.clear();
    for (const MethodRow& row : METHODS)
        methods_text += std::string(row.name) + (row.is_default ? "\t1\t" : "\t0\t") + row.label + "\n";
    return methods_text.c_str();
}

// Empties the folder of the program's files, and puts in it a spectrum of
// this name (UTF-8) that is the page's file number handle, of size bytes,
// for the next run.
EMSCRIPTEN_KEEPALIVE void holvane_forget()
{
    forgetFiles();
    folder_bytes = 0;
}

EMSCRIPTEN_KEEPALIVE void holvane_put_file(const char* name, int handle, double size)
{
    putPageFile(name, handle);
    folder_bytes += size;
}

// Runs the program as "holvane [--<method>] -- <spectrum>..." on the
// spectra put in the folder (their names one to a line) and this parameter
// file (the default method without an option). Returns its exit status;
// each corrected file written has been handed to the page as it was
// written. The plots show the first spectrum's lines.
EMSCRIPTEN_KEEPALIVE int holvane_run(const char* config, int config_size, const char* spectrum_names,
                                     const char* method)
{
    std::set_new_handler(outOfMemory);
    shown = {};
    putFile(CONFIG_NAME, config, static_cast<std::size_t>(config_size));
    folder_bytes += config_size;
    // The spectra as the console program would take them after "--".
    std::vector<std::string> spectra;
    const std::string names = spectrum_names;
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find('\n', at), names.size());
        spectra.push_back(names.substr(at, end - at));
        at = end + 1;
    }
    const MethodRow* row = methodNamed(method);
    int spectra_started = 0;
    RunHooks hooks;
    hooks.starting = [&](const std::string&) { ++spectra_started; };
    // The progress of the whole run, one bar forward: what has been read
    // of all the files, each block counted once it is corrected and written.
    hooks.pass.observe = [&](const CorrectedBlock& block) {
        showBlock(block, spectra_started - 1);
        if (folder_bytes > 0)
            reportProgress(bytesRead() / folder_bytes);
    };
    const RunReport report = correctSpectra(spectra, row ? row->method : defaultMethod(), hooks);
    showFinished(report);
    const int status = exitStatus(report);
    pointsOf(shown);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

// The corrected file's name for a spectrum of this name.
EMSCRIPTEN_KEEPALIVE const char* holvane_corrected_name(const char* spectrum_name)
{
    static std::string name;
    name = correctedName(spectrum_name);
    return name.c_str();
}

// The points of the last run's first spectrum (its data lines thinned,
// in order of wavelength): how many, and the arrays of
// wavelengths [nm], measured values, responses and corrected values; its
// suppression figure's line as the program prints it ("" where the run did
// not get that far), and the figure's name; its notes, one "kind<TAB>text" line each, with each
// spectrum's failure as "failure<TAB>message" and "reason<TAB>line" lines;
// and the run's own failure in such lines ("" where it had none).
EMSCRIPTEN_KEEPALIVE int holvane_shown_count()
{
    return static_cast<int>(shown.wavelength_nm.size());
}
// How many data lines the points stand for.
EMSCRIPTEN_KEEPALIVE double holvane_shown_lines()
{
    const std::size_t k = static_cast<std::size_t>(shown.plotted);
    return k < shown.each.size() ? static_cast<double>(shown.each[k].lines) : 0;
}
// Makes the shown points those of the last run's spectrum number k (from
// 0; the first PLOTTABLE_SPECTRA can be plotted), and returns how many
// there are.
EMSCRIPTEN_KEEPALIVE int holvane_plot(int k)
{
    pointsOf(shown, k);
    return static_cast<int>(shown.wavelength_nm.size());
}
// How many of the last run's spectra can be plotted.
EMSCRIPTEN_KEEPALIVE int holvane_plottable()
{
    return static_cast<int>(shown.each.size());
}
EMSCRIPTEN_KEEPALIVE const double* holvane_shown_wavelengths()
{
    return shown.wavelength_nm.data();
}
EMSCRIPTEN_KEEPALIVE const double* holvane_shown_measured()
{
    return shown.measured.data();
}
EMSCRIPTEN_KEEPALIVE const double* holvane_shown_responses()
{
    return shown.response.data();
}
EMSCRIPTEN_KEEPALIVE const double* holvane_shown_corrected()
{
    return shown.corrected.data();
}
EMSCRIPTEN_KEEPALIVE const char* holvane_shown_figure()
{
    return shown.figure.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* holvane_shown_notes()
{
    return shown.notes.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* holvane_figure_name()
{
    static std::string name;
    name = figureName();
    return name.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* holvane_shown_failure()
{
    return shown.failure.c_str();
}

} // extern "C"
