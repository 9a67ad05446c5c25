// The web page's entry points into the program: a run on files held in
// memory, exactly as the console program runs on files on disk, and what
// the page shows of it. Everything the run prints comes through the page's
// standard output and error stream, in the order it is written.
#include "../driver/config.h"
#include "../driver/files.h"
#include "../driver/notes.h"
#include "../driver/platform_web.h"
#include "../driver/run.h"

#include <emscripten.h>

#include <algorithm>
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

// The data lines of the last run as it corrected them, block after block,
// thinned to what a screen shows: the wavelengths [nm], the measured
// values, the responses and the corrected values; and what the run
// reported: its suppression figure, its failure, and its notes and its
// spectra's failures.
struct Shown {
    std::vector<double> wavelength_nm, measured, response, corrected;
    std::size_t stride = 1;   // how many lines each point shown stands for
    std::size_t in_group = 0; // lines taken into the last point so far
    std::string figure;  // the line the program prints; "" where the run did not get that far
    std::string failure; // the run's own failure: its message, then its reason
    std::string notes;
};
Shown shown;

// What a screen shows of a series: past twice this many points, each two
// neighbours become one, the one whose measured value is the larger, so
// that the peaks of the spectrum stay; from then on each point stands for
// twice as many lines, the first lines as the last.
constexpr std::size_t SHOWN_POINTS = 4096;

void thinShown()
{
    std::vector<double>* series[] = {&shown.wavelength_nm, &shown.measured, &shown.response, &shown.corrected};
    const std::size_t n = shown.measured.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; i += 2) {
        const std::size_t pick = i + 1 < n && !(shown.measured[i] >= shown.measured[i + 1]) ? i + 1 : i;
        for (std::vector<double>* s : series)
            (*s)[kept] = (*s)[pick];
        ++kept;
    }
    for (std::vector<double>* s : series)
        s->resize(kept);
    // The last point now stands for the lines of the last pair, and takes
    // more until it stands for the new stride's.
    shown.in_group = n % 2 == 0 ? shown.stride + shown.in_group : shown.in_group;
    shown.stride *= 2;
}

void showLine(double wavelength_nm, double measured, double response, double corrected)
{
    if (shown.in_group > 0 && shown.in_group < shown.stride) {
        // The line joins the last point, which becomes it where its measured
        // value is the larger.
        ++shown.in_group;
        if (!(shown.measured.back() >= measured)) {
            shown.wavelength_nm.back() = wavelength_nm;
            shown.measured.back() = measured;
            shown.response.back() = response;
            shown.corrected.back() = corrected;
        }
        return;
    }
    shown.wavelength_nm.push_back(wavelength_nm);
    shown.measured.push_back(measured);
    shown.response.push_back(response);
    shown.corrected.push_back(corrected);
    shown.in_group = 1;
    if (shown.measured.size() >= 2 * SHOWN_POINTS)
        thinShown();
}

void showBlock(const CorrectedBlock& block)
{
    std::size_t k = 0;
    for (const SpectrumLine& line : block.lines) {
        if (!line.text.empty())
            continue;
        showLine(line.wavelength_nm, line.measured, block.responses[k], block.corrected[k]);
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
    const char* const kinds[] = {"model", "accuracy", "file"};
    auto show = [&](const std::vector<Note>& notes) {
        for (const Note& note : notes) {
            const std::string line = noteLine(note, named);
            shown.notes += std::string(kinds[static_cast<int>(note.kind)]) + "\t" + line;
        }
    };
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
    in = fmemopen(const_cast<char*>(bytes), n, "r");
    LineReader lines{in};
    std::string line;
    for (int row = 1; row <= PARAMETER_ROWS && readLine(lines, line); ++row) {
        double value;
        const int end = numberAt(line, 0, value);
        const std::size_t start = line.find_first_not_of(" \t\r\n\f\v");
        config_text += line.substr(start, static_cast<std::size_t>(end) - start) + "\n";
    }
    std::fclose(in);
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

// The methods of integration as the program has them, for the page's
// switch: one line "name<TAB>1" for the default, "name<TAB>0" for others.
EMSCRIPTEN_KEEPALIVE const char* holvane_methods()
{
    methods_text.clear();
    for (const MethodRow& row : METHODS)
        methods_text += std::string(row.name) + (row.is_default ? "\t1\n" : "\t0\n");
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
    const MethodRow* row = methodNamed(method);
    std::vector<std::string> args = {"holvane"};
    if (row && !row->is_default)
        args.push_back(std::string("--") + method);
    args.push_back("--");
    const std::string names = spectrum_names;
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find('\n', at), names.size());
        args.push_back(names.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(&arg[0]);
    int spectra_started = 0;
    RunHooks hooks;
    hooks.starting = [&](const std::string&) { ++spectra_started; };
    // The progress of the whole run, one bar forward: what has been read
    // of all the files, each block counted once it is corrected and written.
    hooks.pass.observe = [&](const CorrectedBlock& block) {
        if (spectra_started == 1)
            showBlock(block);
        if (folder_bytes > 0)
            reportProgress(bytesRead() / folder_bytes);
    };
    hooks.finished = showFinished;
    const int status = run(static_cast<int>(argv.size()), argv.data(), hooks);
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

// The data lines of the last run as corrected: how many, and the arrays of
// wavelengths [nm], measured values, responses and corrected values; its
// suppression figure's line as the program prints it ("" where the run did
// not get that far), and the figure's name; its notes, one "kind<TAB>text" line each, with each
// spectrum's failure as "failure<TAB>message" and "reason<TAB>line" lines;
// and the run's own failure in such lines ("" where it had none).
EMSCRIPTEN_KEEPALIVE int holvane_shown_count()
{
    return static_cast<int>(shown.wavelength_nm.size());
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
