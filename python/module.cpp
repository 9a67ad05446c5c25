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
#include <chrono>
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

// The elements of arrays of one shape, each with strides of its own (numpy's
// broadcast views, whose strides are 0 along the broadcast axes), read in C
// order a stretch at a time, so that no copy of the broadcast whole is made.
struct Strided {
    const char* data;
    std::vector<py::ssize_t> strides;
};

Strided strided(const py::array_t<double>& a)
{
    Strided s{reinterpret_cast<const char*>(a.data()), {}};
    for (py::ssize_t d = 0; d < a.ndim(); ++d)
        s.strides.push_back(a.strides(d));
    return s;
}

// Elements [first, first + count) of a in C order of shape, into out.
void readStretch(const Strided& a, const std::vector<py::ssize_t>& shape, std::size_t first, std::size_t count,
                 double* out)
{
    const std::size_t dims = shape.size();
    std::vector<py::ssize_t> index(dims);
    std::size_t rest = first;
    py::ssize_t offset = 0;
    for (std::size_t d = dims; d-- > 0;) {
        index[d] = static_cast<py::ssize_t>(rest % static_cast<std::size_t>(shape[d]));
        rest /= static_cast<std::size_t>(shape[d]);
        offset += index[d] * a.strides[d];
    }
    for (std::size_t k = 0; k < count; ++k) {
        std::memcpy(&out[k], a.data + offset, sizeof(double));
        for (std::size_t d = dims; d-- > 0;) {
            offset += a.strides[d];
            if (++index[d] < shape[d])
                break;
            offset -= index[d] * a.strides[d];
            index[d] = 0;
        }
    }
}

// What one call found of each distinct parameter set, kept while it may
// recur: a set's elements lie together in C order wherever the wavelengths
// vary along the last axes, so only the sets of recent stretches are kept,
// at most SETS_KEPT of them, and the oldest are gathered for the notes
// when there are more.
struct SetsSeen {
    static constexpr std::size_t SETS_KEPT = 8192;
    struct Seen {
        Model model;
        Findings findings;
        bool has_figure = false;
        Suppression figure;
    };
    std::map<std::array<std::uint64_t, PARAMETER_ROWS>, Seen> sets;
    Gathered gathered;

    void gatherAll()
    {
        for (auto& [key, seen] : sets) {
            gather(gathered, seen.findings, seen.model);
            if (seen.has_figure)
                gather(gathered, seen.figure);
        }
        sets.clear();
    }
};

// What each element's result is about, for the warnings' masks: the bits of
// flaggedResponsesAt (FOUND_*), and
constexpr std::uint32_t BEYOND_HORIZON = 1u << 5;      // its set lies beyond the horizon, with numbers
constexpr std::uint32_t FIGURE_OFF = 1u << 6;          // its figure is off the exact one
constexpr std::uint32_t FIGURE_ONE_SIDED = 1u << 7;    // only one of its figures is a number
constexpr std::uint32_t FIGURE_MEANINGLESS = 1u << 8;  // its figure's responses are not positive
constexpr int DOMAIN_SHIFT = 9;                        // + row - 1: its set's row is outside its domain
constexpr int CAUSE_SHIFT = 24;                        // the cause of a response that is not positive, from 1

// The responses (figures: false) at the wavelengths, or the suppression
// figures (figures: true) of the parameter sets, element by element of
// out's shape: every array is a float64 view of that shape. Works a stretch
// of elements at a time, with the interpreter let go, and between stretches
// hands signals to Python, so that Ctrl-C interrupts a long call; each
// stretch's parameter sets are told apart by their bits and integrated once
// each, their wavelengths together, so that every element has the bits of
// its scalar call. Returns the warnings, each (category, text, note, what):
// what says which elements it concerns, ("bits", mask of codes),
// ("cause", cause number) or ("all", 0); codes gets each element's.
py::list evaluate(py::object wavelengths, const std::vector<py::array_t<double>>& fields, py::array_t<double> out,
                  py::array_t<std::uint32_t> codes, const std::string& method_name, bool figures)
{
    const Method method = methodOf(method_name);
    if (fields.size() != PARAMETER_ROWS)
        throw py::value_error("ten parameter fields");
    std::vector<py::ssize_t> shape(out.shape(), out.shape() + out.ndim());
    const std::size_t n = static_cast<std::size_t>(out.size());
    std::vector<Strided> rows;
    for (const py::array_t<double>& field : fields)
        rows.push_back(strided(field));
    const bool with_wavelengths = !figures;
    py::array_t<double> wavelength_array;
    Strided nm_view{nullptr, {}};
    if (with_wavelengths) {
        wavelength_array = py::cast<py::array_t<double>>(wavelengths);
        nm_view = strided(wavelength_array);
    }
    double* result = out.mutable_data();
    std::uint32_t* code = codes.mutable_data();
    std::vector<std::string> causes; // the causes of not-positive responses, numbered from 1
    SetsSeen seen;
    // Stretches of about a tenth of a second: few enough that the threads
    // start rarely, short enough that Ctrl-C is heard soon.
    std::size_t stretch = 1024;
    std::vector<double> nm, values;
    for (std::size_t first = 0; first < n;) {
        const std::size_t count = std::min(stretch, n - first);
        const auto started = std::chrono::steady_clock::now();
        {
            py::gil_scoped_release integrating;
            values.resize(count * PARAMETER_ROWS);
            std::vector<double> column(count);
            for (int r = 0; r < PARAMETER_ROWS; ++r) {
                readStretch(rows[r], shape, first, count, column.data());
                for (std::size_t k = 0; k < count; ++k)
                    values[k * PARAMETER_ROWS + r] = column[k];
            }
            if (with_wavelengths) {
                nm.resize(count);
                readStretch(nm_view, shape, first, count, nm.data());
            }
            // The stretch's parameter sets, and the elements of each.
            std::map<std::array<std::uint64_t, PARAMETER_ROWS>, std::size_t> index;
            std::vector<std::array<std::uint64_t, PARAMETER_ROWS>> keys;
            std::vector<Values> sets;
            std::vector<std::vector<std::size_t>> elements;
            for (std::size_t k = 0; k < count; ++k) {
                std::array<std::uint64_t, PARAMETER_ROWS> key;
                Values set;
                for (int r = 0; r < PARAMETER_ROWS; ++r) {
                    set[r] = values[k * PARAMETER_ROWS + r];
                    key[r] = bits(set[r]);
                }
                const auto found = index.emplace(key, sets.size());
                if (found.second) {
                    keys.push_back(key);
                    sets.push_back(set);
                    elements.emplace_back();
                }
                elements[found.first->second].push_back(k);
            }
            const std::vector<Model> models = modelsOf(sets);
            std::vector<Findings> findings(sets.size());
            std::vector<Suppression> set_figures(sets.size());
            std::vector<char> known(sets.size(), 0);
            // A figure integrated in an earlier stretch is the figure again.
            for (std::size_t set = 0; figures && set < sets.size(); ++set) {
                const auto was = seen.sets.find(keys[set]);
                if (was != seen.sets.end() && was->second.has_figure) {
                    set_figures[set] = was->second.figure;
                    known[set] = 1;
                }
            }
            std::vector<std::vector<std::uint8_t>> flags(sets.size());
            int threads_each = 1;
            onAllCores(
                sets.size(),
                [&](std::size_t set) {
                    const std::vector<std::size_t>& mine = elements[set];
                    if (figures) {
                        if (!known[set]) {
                            const double at[] = {600, 450};
                            double used[2], exact[2];
                            flags[set].resize(2);
                            flaggedResponsesAt(models[set], method, at, 2, used, exact, &findings[set], 2,
                                               threads_each, nullptr, flags[set].data());
                            set_figures[set] = {used[1] / used[0], exact[1] / exact[0], used[1], used[0]};
                        }
                        for (std::size_t k : mine)
                            result[first + k] = set_figures[set].figure;
                        return;
                    }
                    std::vector<double> set_nm(mine.size()), set_responses(mine.size());
                    for (std::size_t k = 0; k < mine.size(); ++k)
                        set_nm[k] = nm[mine[k]];
                    flags[set].resize(mine.size());
                    flaggedResponsesAt(models[set], method, set_nm.data(), set_nm.size(), set_responses.data(),
                                       nullptr, &findings[set], set_nm.size(), threads_each, nullptr,
                                       flags[set].data());
                    for (std::size_t k = 0; k < mine.size(); ++k)
                        result[first + mine[k]] = set_responses[k];
                },
                threads_each);
            // Each element's codes, and each set's findings kept.
            if (seen.sets.size() + sets.size() > SetsSeen::SETS_KEPT)
                seen.gatherAll();
            for (std::size_t set = 0; set < sets.size(); ++set) {
                const Model& m = models[set];
                std::uint32_t set_code = 0;
                for (int row = 1; row <= PARAMETER_ROWS; ++row)
                    if (!inDomain(PARAMETER_TABLE[row - 1].domain, shownParameter(m, row)))
                        set_code |= 1u << (DOMAIN_SHIFT + row - 1);
                Gathered alone;
                gather(alone, findings[set], m);
                if (figures) {
                    gather(alone, set_figures[set]);
                    set_code |= alone.figures_off ? FIGURE_OFF : 0;
                    set_code |= alone.figures_one_sided ? FIGURE_ONE_SIDED : 0;
                    set_code |= alone.figures_meaningless ? FIGURE_MEANINGLESS : 0;
                }
                const bool beyond = alone.sets_beyond_horizon > 0;
                for (std::size_t k = 0; k < elements[set].size(); ++k) {
                    const std::size_t element = elements[set][k];
                    std::uint32_t c = set_code | (beyond ? BEYOND_HORIZON : 0);
                    if (figures) {
                        const double at_nm[] = {600, 450};
                        const double at_response[] = {set_figures[set].at_600, set_figures[set].at_450};
                        for (std::size_t w = 0; w < flags[set].size(); ++w) {
                            c |= flags[set][w];
                            if (flags[set][w] & FOUND_NOT_POSITIVE) {
                                const std::string cause = notPositiveCause(m, at_nm[w], at_response[w]);
                                std::size_t number = std::find(causes.begin(), causes.end(), cause) - causes.begin();
                                if (number == causes.size() && causes.size() < 255)
                                    causes.push_back(cause);
                                c |= static_cast<std::uint32_t>(std::min<std::size_t>(number + 1, 255)) << CAUSE_SHIFT;
                            }
                        }
                    } else {
                        c |= flags[set][k];
                        if (flags[set][k] & FOUND_NOT_POSITIVE) {
                            const std::string cause = notPositiveCause(m, nm[element], result[first + element]);
                            std::size_t number = std::find(causes.begin(), causes.end(), cause) - causes.begin();
                            if (number == causes.size() && causes.size() < 255)
                                causes.push_back(cause);
                            c |= static_cast<std::uint32_t>(std::min<std::size_t>(number + 1, 255)) << CAUSE_SHIFT;
                        }
                    }
                    code[first + element] = c;
                }
                SetsSeen::Seen& kept = seen.sets.emplace(keys[set], SetsSeen::Seen{m, {}, false, {}}).first->second;
                if (!(figures && known[set]))
                    merge(kept.findings, findings[set]);
                if (figures) {
                    kept.has_figure = true;
                    kept.figure = set_figures[set];
                }
            }
        }
        first += count;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (seconds < 0.05 && stretch < (1u << 16))
            stretch *= 2;
        else if (seconds > 0.2 && stretch > 64)
            stretch /= 2;
        if (PyErr_CheckSignals() != 0)
            throw py::error_already_set();
    }
    seen.gatherAll();
    // The warnings, each with what says which elements it concerns.
    const std::map<std::string, std::pair<std::string, std::uint32_t>> concerns = {
        {"beyond the horizon", {"bits", BEYOND_HORIZON}},
        {"unmet tolerance", {"bits", FOUND_UNMET}},
        {"check", {"bits", FOUND_DISAGREEING}},
        {"one-sided check", {"bits", FOUND_ONE_SIDED}},
        {"imprecise", {"bits", FOUND_IMPRECISE}},
        {"suppression check", {"bits", FIGURE_OFF}},
        {"one-sided suppression check", {"bits", FIGURE_ONE_SIDED}},
        {"meaningless figure", {"bits", FIGURE_MEANINGLESS}},
    };
    py::list warnings;
    for (const NoteRow& row : NOTES) {
        const std::string text = row.text(seen.gathered);
        const char* category = row.kind == NoteKind::accuracy ? "accuracy" : "not positive";
        int line_number = 0;
        for (std::size_t at = 0; at < text.size(); ++line_number) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            py::tuple what;
            const std::string name = row.name;
            if (name == "outside the domain") {
                // One line for each row outside its domain, in row order.
                int row_number = 0, seen_rows = 0;
                for (int r = 1; r <= PARAMETER_ROWS; ++r)
                    if (seen.gathered.sets_out_of_domain[r - 1] > 0 && seen_rows++ == line_number)
                        row_number = r;
                what = py::make_tuple("bits", 1u << (DOMAIN_SHIFT + row_number - 1));
            } else if (name == "not positive") {
                // One line for each cause, in the order of the gathered causes.
                auto cause = seen.gathered.not_positive.begin();
                std::advance(cause, std::min<std::ptrdiff_t>(line_number,
                                                             static_cast<std::ptrdiff_t>(seen.gathered.not_positive.size()) - 1));
                const std::size_t number = static_cast<std::size_t>(
                    std::find(causes.begin(), causes.end(), cause->first) - causes.begin() + 1);
                what = py::make_tuple("cause", number);
            } else if (concerns.count(name)) {
                what = py::make_tuple(concerns.at(name).first, concerns.at(name).second);
            } else {
                what = py::make_tuple("all", 0);
            }
            warnings.append(py::make_tuple(category, line, name, what));
        }
    }
    return warnings;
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
    notes += reader.data_lines > 0 ? utf16Note(path, reader.lines.encoding) : noDataNote(path, reader);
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
            const CorrectedFile corrected = correctSpectrumFile(in, out, path, model, method, hooks, false);
            std::fclose(in);
            const SpectrumReader& read = corrected.pass.reader;
            if (corrected.error != 0) {
                outcome.failure = formatText("OSError %d\n", corrected.error) + line(corrected.failure);
            } else if (!corrected.failure.empty()) {
                outcome.failure = "ValueError\n" + line(corrected.failure + corrected.detail);
            } else {
                note("file", skippedNote(path, read));
                for (const NoteRow& row : NOTES)
                    if (row.time == NoteTime::pass)
                        note(row.kind == NoteKind::accuracy ? "accuracy" : "not positive", row.text(corrected.gathered));
                note("file", noDataNote(path, read));
                outcome.bytes = contents(out);
                outcome.written = true;
            }
            std::fclose(out);
            outcomes.push_back(outcome);
        }
        // The figure's checks, once, as the program gives them.
        Findings figure_findings;
        const Suppression suppression = suppressionOf(model, method, &figure_findings, &cache);
        Gathered figure;
        gather(figure, figure_findings, model);
        gather(figure, suppression);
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
    m.def("evaluate", &evaluate, py::arg("wavelengths_nm"), py::arg("fields"), py::arg("out"), py::arg("codes"),
          py::arg("method"), py::arg("figures"),
          "Into out, the responses at the wavelengths [nm] (figures false) or the suppression figures (true) of "
          "the parameter fields, element by element: every array a float64 view of out's shape, codes a uint32 "
          "array of it; returns the warnings as (category, text, note, what).");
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
