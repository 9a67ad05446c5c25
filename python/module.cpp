// holvane._core: the program's own reading and writing of its files and its
// responses, for the holvane package. Each call converts its parameter sets
// into models of its own and lets the interpreter go while it integrates,
// so that calls from many Python threads integrate at the same time.
#include "../driver/config.h"
#include "../driver/files.h"
#include "../driver/notes.h"
#include "../driver/pass.h"
#include "../driver/platform.h"
#include "../driver/spectrum.h"
#include "../model/parameters.h"
#include "../model/response.h"
#include "../numeric/bits.h"
#include "../numeric/threads.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace py = pybind11;

using namespace holvane;

namespace {

using Values = std::array<double, PARAMETER_ROWS>;

// The system's reason as Python's OSError of that errno (FileNotFoundError,
// IsADirectoryError, ...), naming the file.
[[noreturn]] void raiseOSError(int error, const std::string& path)
{
    errno = error;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
}

std::FILE* openOrRaise(const std::string& path)
{
    std::FILE* in = openForReading(path);
    if (!in)
        raiseOSError(errno, path);
    return in;
}

// A note of the program's without its line break.
std::string line(const std::string& note)
{
    return note.empty() || note.back() != '\n' ? note : note.substr(0, note.size() - 1);
}

Values readParameterValues(const std::string& path)
{
    std::FILE* in = openOrRaise(path);
    const ParameterFile file = readParameterFile(in);
    std::fclose(in);
    if (file.fault == RowFault::read_error)
        raiseOSError(file.error, path);
    if (file.bad_row != 0) {
        std::string message = line(unreadableRowMessage(file.bad_row, path));
        const std::string detail = rowNote(file, path);
        if (!detail.empty())
            message += "\n" + line(detail);
        throw py::value_error(message);
    }
    Values values;
    for (int row = 0; row < PARAMETER_ROWS; ++row)
        values[row] = file.parameters.*PARAMETER_TABLE[row].given;
    return values;
}

// The models of these parameter sets (rows of ten values in the file's
// units), each as the program converts such a file.
std::vector<Model> modelsOf(const std::vector<Values>& sets)
{
    std::vector<Model> models;
    models.reserve(sets.size());
    for (const Values& values : sets) {
        Parameters p;
        for (int row = 0; row < PARAMETER_ROWS; ++row)
            p.*PARAMETER_TABLE[row].given = values[row];
        models.push_back(modelOf(p));
    }
    return models;
}

// "\"trapezoid\" or \"exact\""
std::string methodNames()
{
    std::string names;
    for (int k = 0; k < METHOD_COUNT; ++k)
        names += std::string(k == 0 ? "" : k + 1 == METHOD_COUNT ? " or " : ", ") + "\"" + METHODS[k].name + "\"";
    return names;
}

Method methodOf(const std::string& name)
{
    if (const MethodRow* row = methodNamed(name))
        return row->method;
    throw py::value_error("method must be " + methodNames() + ", not \"" + name + "\"");
}

// Runs work(i) for i in [0, n) on as many threads as the process may use,
// each taking the next i until none is left; work itself may use
// threads_each threads.
template <class Work>
void onAllCores(std::size_t n, const Work& work, int& threads_each)
{
    const int cores = usableCores();
    const int workers = static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(cores)));
    threads_each = std::max(1, cores / std::max(1, workers));
    std::atomic<std::size_t> next{0};
    onThreads(workers, [&] {
        for (std::size_t i; (i = next++) < n;)
            work(i);
    });
}

// The notes of what the integrations of many parameter sets found, as
// warnings: the program's notes of all sets together, each saying in how
// many of the sets it holds where there were several.
std::vector<std::pair<std::string, std::string>> warningsOf(const Gathered& gathered)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const NoteRow& note : NOTES) {
        const std::string text = note.text(gathered);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            out.push_back({note.kind == NoteKind::accuracy ? "accuracy" : "not positive", text.substr(at, end - at)});
            at = end + 1;
        }
    }
    return out;
}

// Elements that share a parameter set (told apart by the bits of its ten
// values): the sets, and for each the elements that have it.
struct Grouped {
    std::vector<Values> sets;
    std::vector<std::vector<std::size_t>> elements;
};

Grouped groupBySet(const double* values, std::size_t n)
{
    Grouped grouped;
    std::map<std::array<std::uint64_t, PARAMETER_ROWS>, std::size_t> known;
    for (std::size_t i = 0; i < n; ++i) {
        std::array<std::uint64_t, PARAMETER_ROWS> key;
        Values set;
        for (int r = 0; r < PARAMETER_ROWS; ++r) {
            set[r] = values[i * PARAMETER_ROWS + r];
            key[r] = bits(set[r]);
        }
        const auto found = known.emplace(key, grouped.sets.size());
        if (found.second) {
            grouped.sets.push_back(set);
            grouped.elements.emplace_back();
        }
        grouped.elements[found.first->second].push_back(i);
    }
    return grouped;
}

// The responses at n wavelengths [nm], element i with the parameter set in
// row i of values (n x 10), by the method; and the warnings of what the
// integrations found.
py::tuple responses(py::array_t<double, py::array::c_style | py::array::forcecast> wavelengths_nm,
                    py::array_t<double, py::array::c_style | py::array::forcecast> values,
                    const std::string& method_name)
{
    const Method method = methodOf(method_name);
    const std::size_t n = static_cast<std::size_t>(wavelengths_nm.size());
    // One row for all the wavelengths, or one for each.
    const bool one_set = values.size() == PARAMETER_ROWS;
    if (!one_set && static_cast<std::size_t>(values.size()) != n * PARAMETER_ROWS)
        throw py::value_error("one row of ten parameter values, or one for each wavelength");
    py::array_t<double> result(static_cast<py::ssize_t>(n));
    double* out = result.mutable_data();
    const double* nm = wavelengths_nm.data();
    const double* rows = values.data();
    Gathered gathered;
    {
        py::gil_scoped_release integrating;
        Grouped grouped;
        if (one_set) {
            grouped.sets.push_back({});
            std::copy(rows, rows + PARAMETER_ROWS, grouped.sets[0].begin());
            grouped.elements.emplace_back(n);
            for (std::size_t i = 0; i < n; ++i)
                grouped.elements[0][i] = i;
        } else {
            grouped = groupBySet(rows, n);
        }
        const std::vector<Model> models = modelsOf(grouped.sets);
        std::vector<Findings> findings(grouped.sets.size());
        int threads_each = 1;
        onAllCores(
            grouped.sets.size(),
            [&](std::size_t set) {
                const std::vector<std::size_t>& elements = grouped.elements[set];
                std::vector<double> set_nm(elements.size()), set_responses(elements.size());
                for (std::size_t k = 0; k < elements.size(); ++k)
                    set_nm[k] = nm[elements[k]];
                responsesAt(models[set], method, set_nm.data(), set_nm.size(), set_responses.data(), nullptr,
                            &findings[set], set_nm.size(), threads_each);
                for (std::size_t k = 0; k < elements.size(); ++k)
                    out[elements[k]] = set_responses[k];
            },
            threads_each);
        for (std::size_t set = 0; set < grouped.sets.size(); ++set)
            gather(gathered, findings[set], models[set]);
    }
    return py::make_tuple(result, warningsOf(gathered));
}

// The suppression figure of each parameter set (rows of ten values), by the
// method; and the warnings: the responses' at 450 and 600 nm, and where the
// trapezoid rule's figure differs from the exact one, that.
py::tuple suppressions(py::array_t<double, py::array::c_style | py::array::forcecast> values,
                       const std::string& method_name)
{
    const Method method = methodOf(method_name);
    const std::size_t n = static_cast<std::size_t>(values.size()) / PARAMETER_ROWS;
    py::array_t<double> result(static_cast<py::ssize_t>(n));
    double* out = result.mutable_data();
    const double* rows = values.data();
    Gathered gathered;
    {
        py::gil_scoped_release integrating;
        const Grouped grouped = groupBySet(rows, n);
        const std::vector<Model> models = modelsOf(grouped.sets);
        std::vector<Findings> findings(grouped.sets.size());
        std::vector<Suppression> figures(grouped.sets.size());
        int threads_each = 1;
        onAllCores(
            grouped.sets.size(),
            [&](std::size_t set) {
                const double nm[] = {600, 450};
                double used[2], exact[2];
                responsesAt(models[set], method, nm, 2, used, exact, &findings[set], 2, threads_each);
                figures[set] = {used[1] / used[0], exact[1] / exact[0], used[1], used[0]};
                for (std::size_t i : grouped.elements[set])
                    out[i] = figures[set].figure;
            },
            threads_each);
        for (std::size_t set = 0; set < grouped.sets.size(); ++set) {
            gather(gathered, findings[set], models[set]);
            gather(gathered, figures[set]);
        }
    }
    return py::make_tuple(result, warningsOf(gathered));
}

py::tuple readSpectrum(const std::string& path)
{
    std::FILE* in = openOrRaise(path);
    SpectrumReader reader(in);
    std::vector<SpectrumLine> block;
    std::vector<double> wavelengths_nm, measured;
    while (readBlock(reader, block))
        for (const SpectrumLine& spectrum_line : block)
            if (spectrum_line.text.empty()) {
                wavelengths_nm.push_back(spectrum_line.wavelength_nm);
                measured.push_back(spectrum_line.measured);
            }
    std::fclose(in);
    if (reader.lines.error != 0)
        raiseOSError(reader.lines.error, path);
    if (reader.data_lines == 0 && reader.skipped > 0) {
        std::string message = formatText("Unable to find a data line in the file: %s", path.c_str());
        const std::string detail = skippedNote(path, reader) + utf16Note(path, reader.lines.encoding);
        if (!detail.empty())
            message += "\n" + line(detail);
        throw py::value_error(message);
    }
    // The program's notes on the file: its skipped lines, its encoding, a
    // file without a data line.
    std::string notes = skippedNote(path, reader);
    if (reader.data_lines > 0)
        notes += utf16Note(path, reader.lines.encoding);
    else
        notes += formatText("holvane: %s holds no data line\n", path.c_str());
    py::list found;
    for (std::size_t at = 0; at < notes.size();) {
        const std::size_t end = notes.find('\n', at);
        found.append(py::make_tuple("file", notes.substr(at, end - at)));
        at = end + 1;
    }
    return py::make_tuple(
        py::array_t<double>(static_cast<py::ssize_t>(wavelengths_nm.size()), wavelengths_nm.data()),
        py::array_t<double>(static_cast<py::ssize_t>(measured.size()), measured.data()), found);
}

// What the program writes as the corrected file of a spectrum of these data
// lines (no comments) with this parameter set, on Linux.
py::bytes correctedText(py::array_t<double, py::array::c_style | py::array::forcecast> wavelengths_nm,
                        py::array_t<double, py::array::c_style | py::array::forcecast> measured,
                        const Values& values, const std::string& method_name)
{
    const Method method = methodOf(method_name);
    const std::size_t n = static_cast<std::size_t>(wavelengths_nm.size());
    if (static_cast<std::size_t>(measured.size()) != n)
        throw py::value_error("one measured value for each wavelength");
    std::FILE* out = std::tmpfile();
    if (!out)
        raiseOSError(errno, "a temporary file");
    std::string text;
    {
        py::gil_scoped_release writing;
        const Model model = modelsOf({values})[0];
        writeHeaderBlock(out, model, method);
        const double* nm = wavelengths_nm.data();
        const double* m = measured.data();
        std::vector<SpectrumLine> block(n);
        for (std::size_t i = 0; i < n; ++i)
            block[i] = {"", nm[i], m[i]};
        std::vector<double> r(n), corrected;
        responsesAt(model, method, nm, n, r.data());
        writeCorrectedLines(out, block, r, corrected);
        std::fflush(out);
        std::rewind(out);
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            text.append(buffer, got);
        std::fclose(out);
    }
    return py::bytes(text);
}

// Everything in a file opened by std::tmpfile, from its start.
std::string contents(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    return text;
}

// What the program writes for each of these spectrum files with this
// parameter set, as one run of it on them all: for each, (corrected name,
// its bytes, "") or (corrected name, None, the program's message and
// reason, "OSError <errno>" or "ValueError" first); and the notes, as
// (category, text), in the order the program gives them.
py::tuple correctedFiles(const std::vector<std::string>& paths, const Values& values, const std::string& method_name)
{
    const Method method = methodOf(method_name);
    const Model model = modelsOf({values})[0];
    struct Outcome {
        std::string name, bytes, failure;
        bool written = false;
    };
    std::vector<Outcome> outcomes;
    std::vector<std::pair<std::string, std::string>> notes;
    auto note = [&](const char* category, const std::string& text) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            notes.push_back({category, text.substr(at, end - at)});
            at = end + 1;
        }
    };
    {
        py::gil_scoped_release correcting;
        Gathered domain;
        gather(domain, model);
        note("not positive", notesText(domain, NoteTime::parameters));
        ResponseCache cache;
        PassHooks hooks;
        hooks.cache = &cache;
        for (const std::string& path : paths) {
            Outcome outcome;
            outcome.name = correctedName(path);
            std::FILE* in = openForReading(path);
            std::FILE* out = in ? std::tmpfile() : nullptr;
            if (!in || !out) {
                const int error = errno;
                outcome.failure = formatText("OSError %d\nUnable to open the file: %s", error, path.c_str());
                if (in)
                    std::fclose(in);
                outcomes.push_back(outcome);
                continue;
            }
            writeHeaderBlock(out, model, method);
            const PassResult pass = correctSpectrum(in, out, model, method, hooks);
            std::fclose(in);
            const SpectrumReader& read = pass.reader;
            if (read.lines.error != 0) {
                outcome.failure = formatText("OSError %d\nUnable to read the file: %s", read.lines.error, path.c_str());
            } else if (read.data_lines == 0 && read.skipped > 0) {
                outcome.failure = "ValueError\n" + line(formatText("Unable to find a data line in the file: %s\n", path.c_str())
                                                         + skippedNote(path, read)
                                                         + utf16Note(path, read.lines.encoding));
            } else {
                Gathered gathered;
                gather(gathered, pass.findings, model);
                note("file", skippedNote(path, read));
                for (const NoteRow& row : NOTES)
                    if (row.time == NoteTime::pass)
                        note(row.kind == NoteKind::accuracy ? "accuracy" : "not positive", row.text(gathered));
                if (read.data_lines == 0)
                    note("file", formatText("holvane: %s holds no data line\n", path.c_str()));
                outcome.bytes = contents(out);
                outcome.written = true;
            }
            std::fclose(out);
            outcomes.push_back(outcome);
        }
        // The figure's checks, once, as the program gives them.
        const double figure_nm[] = {600, 450};
        double used[2], exact[2];
        Findings figure_findings;
        responsesAt(model, method, figure_nm, 2, used, exact, &figure_findings, 0, 0, &cache);
        Gathered figure;
        gather(figure, figure_findings, model);
        gather(figure, Suppression{used[1] / used[0], exact[1] / exact[0], used[1], used[0]});
        for (const NoteRow& row : NOTES)
            if (row.time == NoteTime::pass || row.time == NoteTime::figure_check)
                note(row.kind == NoteKind::accuracy ? "accuracy" : "not positive", row.text(figure));
    }
    py::list files;
    for (const Outcome& o : outcomes)
        files.append(py::make_tuple(o.name, o.written ? py::object(py::bytes(o.bytes)) : py::object(py::none()),
                                    o.failure));
    return py::make_tuple(files, notes);
}

py::list parameterRows()
{
    const Parameters built_in;
    py::list rows;
    for (const ParameterRow& r : PARAMETER_TABLE)
        rows.append(py::make_tuple(r.key, r.label, r.unit, built_in.*r.given));
    return rows;
}

py::list methodNamesList()
{
    py::list names;
    for (const MethodRow& row : METHODS)
        names.append(row.name);
    return names;
}

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The holvane program's reading and writing of its files and its responses; see the holvane "
              "package.";
    m.attr("__version__") = HOLVANE_VERSION;
    m.attr("METHODS") = methodNamesList();
    m.def("parameter_rows", &parameterRows,
          "The parameter file's rows in order: (key, label, unit, built-in value in the file's units).");
    m.def("read_parameter_file", &readParameterValues, py::arg("path"),
          "The ten values of a parameter file, in its units; OSError or ValueError as the program fails.");
    m.def("responses", &responses, py::arg("wavelengths_nm"), py::arg("values"), py::arg("method"),
          "The responses at n wavelengths [nm] (a 1-D array), each with its row of ten parameter values (an "
          "n x 10 array, in the parameter file's units; or one row of ten for all), by method \"trapezoid\" "
          "or \"exact\"; and the warnings, as (category, text).");
    m.def("suppressions", &suppressions, py::arg("values"), py::arg("method"),
          "The suppression figure of each row of ten parameter values, and the warnings.");
    m.def("read_spectrum", &readSpectrum, py::arg("path"),
          "The wavelengths [nm] and measured values of a spectrum file's data lines, and the program's notes on "
          "the file as (category, text).");
    m.def("corrected_files", &correctedFiles, py::arg("paths"), py::arg("values"), py::arg("method"),
          "What the program writes for each spectrum file of one run on them all: (corrected name, bytes or "
          "None, failure) for each, and the notes as (category, text).");
    m.def("corrected_text", &correctedText, py::arg("wavelengths_nm"), py::arg("measured"), py::arg("values"),
          py::arg("method"),
          "The bytes of the corrected file that the program writes for a spectrum of these data lines.");
}
