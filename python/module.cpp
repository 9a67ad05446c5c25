// holvane._core: the program's own reading and writing of its files and its
// responses, for the holvane package. Each call converts its parameter sets
// into models of its own and lets the interpreter go while it integrates,
// so that calls from many Python threads integrate at the same time.
#include "../console/command_line.h"
#include "../driver/config.h"
#include "../driver/files.h"
#include "../driver/notes.h"
#include "../driver/pass.h"
#include "../driver/platform.h"
#include "../driver/run.h"
#include "../driver/spectrum.h"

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

// A parameter file's values, and its notes as (category, text) pairs (a
// file that ends before some of the rows added later).
std::pair<Values, std::vector<std::pair<std::string, std::string>>> readParameterValues(const std::string& path)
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
    std::vector<std::pair<std::string, std::string>> notes;
    const std::string note = line(laterRowsNote(file, PARAMETER_TABLE, path));
    if (!note.empty())
        notes.emplace_back(namesOf(NoteKind::file).python, note);
    return {values, notes};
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


// The elements of arrays broadcast to one shape, each with strides of its
// own (0 along the axes it is broadcast over, as numpy's broadcast views
// have them), read in C order a stretch at a time, so that no copy of the
// broadcast whole is made.
struct Strided {
    const char* data;
    std::vector<py::ssize_t> strides;
};

// a as broadcast to shape by numpy's rules (its axes aligned at the end;
// an axis it lacks, or of length 1, repeats it), which the caller has
// checked it broadcasts to.
Strided stridedAs(const py::array_t<double>& a, const std::vector<py::ssize_t>& shape)
{
    Strided s{reinterpret_cast<const char*>(a.data()), std::vector<py::ssize_t>(shape.size(), 0)};
    const std::size_t dims = static_cast<std::size_t>(a.ndim());
    for (std::size_t d = 0; d < dims && d < shape.size(); ++d) {
        const py::ssize_t axis = static_cast<py::ssize_t>(dims - 1 - d);
        if (a.shape(axis) != 1)
            s.strides[shape.size() - 1 - d] = a.strides(axis);
    }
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

// Each element's code for the warnings' masks: its flags (FOUND_* and its
// set's, from notes.h), and from CAUSE_SHIFT on the number of the cause of
// a response that is not positive, from 1.
constexpr int CAUSE_SHIFT = 24;
static_assert(DOMAIN_SHIFT + PARAMETER_ROWS <= CAUSE_SHIFT,
              "the rows out of their domain overlap the cause's number in an element's code");

// The causes of responses that are not positive met in one call, numbered
// from 1 in the order met; at most 255 are told apart.
struct Causes {
    std::vector<std::string> met;
    std::uint32_t code(const std::string& cause)
    {
        std::size_t number = std::find(met.begin(), met.end(), cause) - met.begin();
        if (number == met.size() && met.size() < 255)
            met.push_back(cause);
        return static_cast<std::uint32_t>(std::min<std::size_t>(number + 1, 255)) << CAUSE_SHIFT;
    }
};

// What one call found of each distinct parameter set, kept while it may
// recur: a set's elements lie together in C order wherever the wavelengths
// vary along the last axes, so only the sets of recent stretches are kept,
// at most SETS_KEPT of them, and when there are more the oldest are
// gathered for the notes and retired. A retired set that recurs (its
// wavelengths along the first axis, or its values again further on) is
// counted once: the retired sets are remembered by a 64-bit hash of their
// bits (two of a call's n sets share one with a chance of about
// n^2 / 2^65), each with what of it was counted (its COUNTED_* bits and
// which of the call's first 32 causes), some 50 bytes a set. Its figure
// is integrated again, with the same bits. The sets are gathered in the
// order the call first met them, so that a note's first value is the
// first in the caller's order.
struct SetsSeen {
    static constexpr std::size_t SETS_KEPT = 8192;
    using Key = std::array<std::uint64_t, PARAMETER_ROWS>;
    struct Seen {
        Model model;
        std::size_t order = 0;
        Findings findings;
        bool has_figure = false;
        Suppression figure;
    };
    std::map<Key, Seen> sets;
    std::size_t met = 0;
    Gathered gathered;
    // The retired sets by the hash of their bits: counted bits, causes.
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> retired;

    static std::uint64_t hashOf(const Key& key)
    {
        std::uint64_t h = 0x9E3779B97F4A7C15u;
        for (std::uint64_t word : key) {
            h ^= word + 0x9E3779B97F4A7C15u + (h << 6) + (h >> 2);
            h ^= h >> 31;
            h *= 0xBF58476D1CE4E5B9u;
            h ^= h >> 29;
        }
        return h;
    }

    // The figure of a set, where an earlier stretch integrated it and the
    // set is still kept.
    const Suppression* figureOf(const Key& key) const
    {
        const auto kept = sets.find(key);
        return kept != sets.end() && kept->second.has_figure ? &kept->second.figure : nullptr;
    }

    Seen& keep(const Key& key, const Model& m)
    {
        const auto found = sets.emplace(key, Seen{m, met, {}, false, {}});
        met += found.second;
        return found.first->second;
    }

    void gatherAll(Causes& causes)
    {
        std::vector<std::pair<const Key, Seen>*> in_order;
        for (auto& entry : sets)
            in_order.push_back(&entry);
        std::sort(in_order.begin(), in_order.end(),
                  [](const auto* a, const auto* b) { return a->second.order < b->second.order; });
        for (auto* entry : in_order) {
            const Seen& seen = entry->second;
            auto& [counts, cause_bits] = retired[hashOf(entry->first)];
            Counted counted;
            counted.counts = counts;
            for (std::size_t i = 0; i < 32 && i < causes.met.size(); ++i)
                if (cause_bits & (1u << i))
                    counted.causes.push_back(causes.met[i]);
            gather(gathered, seen.findings, seen.model, counted);
            if (seen.has_figure && !(counted.counts & COUNTED_FIGURE)) {
                gather(gathered, seen.figure, seen.model);
                counted.counts |= COUNTED_FIGURE;
            }
            counts = counted.counts;
            for (const std::string& cause : counted.causes) {
                const std::uint32_t number = causes.code(cause) >> CAUSE_SHIFT; // from 1
                if (number >= 1 && number <= 32)
                    cause_bits |= 1u << (number - 1);
            }
        }
        sets.clear();
    }
};


// One call's inputs: the parameter fields and the wavelengths (none for
// figures), each a view of the result's shape.
struct Inputs {
    std::vector<py::ssize_t> shape;
    std::vector<Strided> rows;
    Strided nm{nullptr, {}};
    bool figures = false;
};

// A stretch of elements [first, first + count): its wavelengths, its
// distinct parameter sets (by their bits) with their models, and the
// elements of each.
struct Stretch {
    std::size_t first = 0;
    std::vector<double> nm;
    std::vector<std::array<std::uint64_t, PARAMETER_ROWS>> keys;
    std::vector<Model> models;
    std::vector<std::vector<std::size_t>> elements;
};

Stretch readSets(const Inputs& in, std::size_t first, std::size_t count)
{
    Stretch stretch;
    stretch.first = first;
    std::vector<double> values(count * PARAMETER_ROWS), column(count);
    for (int r = 0; r < PARAMETER_ROWS; ++r) {
        readStretch(in.rows[r], in.shape, first, count, column.data());
        for (std::size_t k = 0; k < count; ++k)
            values[k * PARAMETER_ROWS + r] = column[k];
    }
    if (!in.figures) {
        stretch.nm.resize(count);
        readStretch(in.nm, in.shape, first, count, stretch.nm.data());
    }
    std::map<std::array<std::uint64_t, PARAMETER_ROWS>, std::size_t> index;
    std::vector<Values> sets;
    for (std::size_t k = 0; k < count; ++k) {
        std::array<std::uint64_t, PARAMETER_ROWS> key;
        Values set;
        for (int r = 0; r < PARAMETER_ROWS; ++r) {
            set[r] = values[k * PARAMETER_ROWS + r];
            key[r] = bits(set[r]);
        }
        const auto found = index.emplace(key, sets.size());
        if (found.second) {
            stretch.keys.push_back(key);
            sets.push_back(set);
            stretch.elements.emplace_back();
        }
        stretch.elements[found.first->second].push_back(k);
    }
    stretch.models = modelsOf(sets);
    return stretch;
}

// What the integrations of a stretch's sets found: for each set its
// findings, its figure (known: from an earlier stretch), and the flags of
// its wavelengths (FOUND_*; a figure's two, red then blue) with the
// causes of those whose responses are not positive.
struct Integrated {
    std::vector<Findings> findings;
    std::vector<Suppression> figures;
    std::vector<char> known;
    std::vector<std::vector<std::uint8_t>> flags;
    std::vector<std::vector<std::string>> causes;
};

// Integrates each set of the stretch on its own core, its wavelengths
// together, into result; a figure integrated in an earlier stretch is
// taken as it was.
Integrated integrate(const Stretch& stretch, Method method, bool figures, const SetsSeen& seen, double* result,
                     int threads)
{
    const std::size_t sets = stretch.models.size();
    Integrated done{std::vector<Findings>(sets), std::vector<Suppression>(sets), std::vector<char>(sets, 0),
                    std::vector<std::vector<std::uint8_t>>(sets), std::vector<std::vector<std::string>>(sets)};
    for (std::size_t set = 0; figures && set < sets; ++set)
        if (const Suppression* known = seen.figureOf(stretch.keys[set])) {
            done.figures[set] = *known;
            done.known[set] = 1;
        }
    int threads_each = 1;
    onCores(
        sets,
        [&](std::size_t set) {
            const std::vector<std::size_t>& mine = stretch.elements[set];
            if (figures) {
                if (!done.known[set]) {
                    double used[2], exact[2];
                    done.flags[set].resize(2);
                    done.causes[set].resize(2);
                    flaggedResponsesAt(stretch.models[set], method, FIGURE_NM, 2, used, exact, &done.findings[set],
                                       2, threads_each, nullptr, done.flags[set].data(), done.causes[set].data());
                    done.figures[set] = figureOf(used, exact);
                }
                for (std::size_t k : mine)
                    result[stretch.first + k] = done.figures[set].figure;
                return;
            }
            std::vector<double> set_nm(mine.size()), set_responses(mine.size());
            for (std::size_t k = 0; k < mine.size(); ++k)
                set_nm[k] = stretch.nm[mine[k]];
            done.flags[set].resize(mine.size());
            done.causes[set].resize(mine.size());
            flaggedResponsesAt(stretch.models[set], method, set_nm.data(), set_nm.size(), set_responses.data(),
                               nullptr, &done.findings[set], set_nm.size(), threads_each, nullptr,
                               done.flags[set].data(), done.causes[set].data());
            for (std::size_t k = 0; k < mine.size(); ++k)
                result[stretch.first + mine[k]] = set_responses[k];
        },
        threads_each, threads);
    return done;
}

// Each element's code (its wavelength's flags, its set's, and the cause
// of a response that is not positive), and each set's findings kept for
// the notes.
void codeElements(const Stretch& stretch, const Integrated& done, bool figures,
                  std::uint32_t* code, Causes& causes, SetsSeen& seen)
{
    if (seen.sets.size() + stretch.models.size() > SetsSeen::SETS_KEPT)
        seen.gatherAll(causes);
    for (std::size_t set = 0; set < stretch.models.size(); ++set) {
        const Model& m = stretch.models[set];
        Gathered alone;
        gather(alone, done.findings[set], m);
        if (figures)
            gather(alone, done.figures[set], m);
        const std::uint32_t set_code = setFlags(alone);
        const std::vector<std::uint8_t>& flags = done.flags[set];
        for (std::size_t k = 0; k < stretch.elements[set].size(); ++k) {
            const std::size_t element = stretch.first + stretch.elements[set][k];
            std::uint32_t c = set_code;
            // A figure's element is about both its wavelengths.
            const std::size_t from = figures ? 0 : k, to = figures ? flags.size() : k + 1;
            for (std::size_t w = from; w < to; ++w) {
                c |= flags[w];
                if (flags[w] & FOUND_NOT_POSITIVE)
                    c |= causes.code(done.causes[set][w]);
            }
            code[element] = c;
        }
        SetsSeen::Seen& kept = seen.keep(stretch.keys[set], m);
        if (!(figures && done.known[set]))
            merge(kept.findings, done.findings[set]);
        if (figures) {
            kept.has_figure = true;
            kept.figure = done.figures[set];
        }
    }
}

// The warnings of what a call found, each (category, text, note, what):
// what says which elements it concerns, ("bits", flags of the codes),
// ("cause", cause number) or ("all", 0).
py::list warningsOf(const Gathered& gathered, Causes& causes)
{
    py::list warnings;
    for (NoteTime time : {NoteTime::parameters, NoteTime::pass, NoteTime::figure_check, NoteTime::figure})
        for (const Note& note : notesOf(gathered, time)) {
            py::tuple what = py::make_tuple("all", 0);
            if (!note.concerns.cause.empty())
                what = py::make_tuple("cause", causes.code(note.concerns.cause) >> CAUSE_SHIFT);
            else if (note.concerns.flags != 0)
                what = py::make_tuple("bits", note.concerns.flags);
            warnings.append(py::make_tuple(namesOf(note.kind).python, inPythonWords(note.text), note.name, what));
        }
    return warnings;
}

// The responses (figures: false) at the wavelengths, or the suppression
// figures (figures: true) of the parameter sets, element by element of
// out's shape: every array is a float64 view of that shape. Works a stretch
// of elements at a time, with the interpreter let go, and between stretches
// hands signals to Python, so that Ctrl-C interrupts a long call; each
// stretch's parameter sets are told apart by their bits and integrated once
// each, their wavelengths together, so that every element has the bits of
// its scalar call. Returns the warnings (warningsOf); codes gets each
// element's code.
py::list evaluate(py::object wavelengths, const std::vector<py::array_t<double>>& fields, py::array_t<double> out,
                  py::array_t<std::uint32_t> codes, const std::string& method_name, bool figures, int threads,
                  py::object progress)
{
    const Method method = methodOf(method_name);
    if (fields.size() != PARAMETER_ROWS)
        throw py::value_error("ten parameter fields");
    Inputs in;
    in.shape.assign(out.shape(), out.shape() + out.ndim());
    in.figures = figures;
    for (const py::array_t<double>& field : fields)
        in.rows.push_back(stridedAs(field, in.shape));
    py::array_t<double> wavelength_array;
    if (!figures) {
        wavelength_array = py::cast<py::array_t<double>>(wavelengths);
        in.nm = stridedAs(wavelength_array, in.shape);
    }
    const std::size_t n = static_cast<std::size_t>(out.size());
    double* result = out.mutable_data();
    std::uint32_t* code = codes.mutable_data();
    Causes causes;
    SetsSeen seen;
    // Stretches of about a tenth of a second: few enough that the threads
    // start rarely, short enough that Ctrl-C is heard soon.
    std::size_t stretch = 1024;
    for (std::size_t first = 0; first < n;) {
        const std::size_t count = std::min(stretch, n - first);
        const auto started = std::chrono::steady_clock::now();
        {
            py::gil_scoped_release integrating;
            const Stretch sets = readSets(in, first, count);
            const Integrated done = integrate(sets, method, figures, seen, result, threads);
            codeElements(sets, done, figures, code, causes, seen);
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
        // How far the call has got, where the caller asked to see it.
        if (!progress.is_none())
            progress(first, n);
    }
    seen.gatherAll(causes);
    return warningsOf(seen.gathered, causes);
}

py::tuple readSpectrum(const std::string& path, const std::array<int, 2>& columns)
{
    std::FILE* in = openOrRaise(path);
    SpectrumReader reader(in);
    reader.columns[0] = columns[0];
    reader.columns[1] = columns[1];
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
    std::string detail;
    const std::string failure = readingFailure(path, reader, detail);
    if (!failure.empty())
        throw py::value_error(line(failure) + (detail.empty() ? "" : "\n" + line(detail)));
    // The program's notes on the file: its skipped lines, its encoding, a
    // file without a data line.
    std::string notes = readingNote(path, reader) + skippedNote(path, reader);
    notes += reader.data_lines > 0 ? utf16Note(path, reader.lines.encoding) : noDataNote(path, reader);
    py::list found;
    for (std::size_t at = 0; at < notes.size();) {
        const std::size_t end = notes.find('\n', at);
        found.append(py::make_tuple(namesOf(NoteKind::file).python, notes.substr(at, end - at)));
        at = end + 1;
    }
    return py::make_tuple(
        py::array_t<double>(static_cast<py::ssize_t>(wavelengths_nm.size()), wavelengths_nm.data()),
        py::array_t<double>(static_cast<py::ssize_t>(measured.size()), measured.data()), found);
}

// Whether Python has a signal to handle (Ctrl-C): asked between blocks,
// with the interpreter let go. Its exception stays set on this thread
// for the call to raise once it holds the interpreter again.
bool pythonInterrupted()
{
    py::gil_scoped_acquire asking;
    return PyErr_CheckSignals() != 0;
}

// The hooks of a run from Python: Ctrl-C heard between blocks, and no
// signal handlers of the program's (Python has its own), so that calls on
// many threads each write through a temporary file of their own.
RunHooks pythonHooks(int threads)
{
    RunHooks hooks;
    hooks.remove_on_signal = false;
    hooks.pass.interrupted = pythonInterrupted;
    hooks.pass.threads = threads;
    return hooks;
}

// The corrected file that the program writes for a spectrum of these data
// lines (no comments) with this parameter set, written at path as the
// program replaces its files: a temporary file of its own beside it, the
// old file's mode and owner kept, a symbolic link written through, synced
// and renamed into place. A failure or Ctrl-C leaves the old file as it was.
void writeCorrected(const std::string& path,
                    py::array_t<double, py::array::c_style | py::array::forcecast> wavelengths_nm,
                    py::array_t<double, py::array::c_style | py::array::forcecast> measured, const Values& values,
                    const std::string& method_name, int threads)
{
    const Method method = methodOf(method_name);
    const std::size_t n = static_cast<std::size_t>(wavelengths_nm.size());
    if (static_cast<std::size_t>(measured.size()) != n)
        throw py::value_error("one measured value for each wavelength");
    int error = 0;
    bool interrupted = false;
    {
        py::gil_scoped_release writing;
        const Model model = modelsOf({values})[0];
        Replacement out = openReplacement(path, false);
        if (!out.file) {
            error = errno;
        } else {
            // The data lines, a block at a time, through the pass.
            const double* nm = wavelengths_nm.data();
            const double* m = measured.data();
            std::size_t first = 0;
            const NextBlock next = [&](SpectrumReader&, std::vector<SpectrumLine>& block) {
                const std::size_t count = std::min<std::size_t>(BLOCK_LINES, n - first);
                block.resize(count);
                for (std::size_t i = 0; i < count; ++i)
                    block[i] = {"", nm[first + i], m[first + i]};
                first += count;
                return count > 0;
            };
            PassHooks hooks;
            hooks.threads = threads;
            hooks.interrupted = pythonInterrupted;
            writeHeaderBlock(out.file, model, method);
            const PassResult pass = correctBlocks(out.file, model, method, hooks, next);
            interrupted = pass.interrupted;
            out.write_error = pass.write_error;
            if (interrupted)
                discardReplacement(out);
            else if (!commitReplacement(out))
                error = errno;
        }
    }
    if (interrupted)
        throw py::error_already_set();
    if (error != 0)
        raiseOSError(error, path);
}

// Writes these bytes at path as the program replaces its files (a file of
// its own beside it, named only when complete, every write checked,
// synced and renamed into place); OSError where that fails, the old file
// left as it was.
void writeBytes(const std::string& path, const py::bytes& bytes)
{
    const std::string data = bytes;
    int error = 0;
    {
        py::gil_scoped_release writing;
        Replacement out = openReplacement(path, false);
        if (!out.file) {
            error = errno;
        } else {
            if (std::fwrite(data.data(), 1, data.size(), out.file) != data.size())
                out.write_error = errno;
            if (!commitReplacement(out))
                error = errno;
        }
    }
    if (error != 0)
        raiseOSError(error, path);
}

py::tuple noteTuple(const Note& note, bool named)
{
    return py::make_tuple(namesOf(note.kind).python, inPythonWords(line(noteLine(note, named))), note.spectrum);
}

// Corrects these spectrum files with this parameter set as one run of the
// program on them all, one after another, each into its corrected file
// through the program's replacement. Returns its report: for each spectrum
// (spectrum, corrected name, written, message, reason, errno); and the
// notes, as (category, text, spectrum), in the order the program gives
// them, and the run's refusal, "" where there is none: two spectra with one
// corrected file, or a corrected file that is one of the spectra, are
// refused before anything is written. Ctrl-C ends the run between blocks.
py::tuple correctFiles(const std::vector<std::string>& paths, const Values& values, const std::string& method_name,
                       const std::string& output_dir, int threads, const std::array<int, 2>& columns,
                       py::object progress)
{
    const Method method = methodOf(method_name);
    const Model model = modelsOf({values})[0];
    RunReport report;
    {
        py::gil_scoped_release correcting;
        RunHooks hooks = pythonHooks(threads);
        hooks.output_dir = output_dir;
        hooks.model = &model;
        hooks.pass.columns[0] = columns[0];
        hooks.pass.columns[1] = columns[1];
        // How far the run has got, each block: the spectrum's place in the
        // run and the bytes of it read, where the caller asked to see it.
        // A Python exception there (Ctrl-C heard in the callback) ends the
        // pass between blocks, as Ctrl-C does, never through the run's files.
        long spectrum = -1;
        bool raised = false;
        if (!progress.is_none()) {
            hooks.starting = [&](const std::string&) { ++spectrum; };
            hooks.pass.observe = [&](const CorrectedBlock& block) {
                py::gil_scoped_acquire telling;
                try {
                    progress(spectrum, block.bytes_read);
                } catch (py::error_already_set& error) {
                    error.restore();
                    raised = true;
                }
            };
            hooks.pass.interrupted = [&] { return raised || pythonInterrupted(); };
        }
        hooks.said = [](bool, const std::string&) {}; // the report is turned into Python's
        report = correctSpectra(paths, method, hooks);
    }
    if (!report.spectra.empty() && report.spectra.back().interrupted)
        throw py::error_already_set();
    // A refusal writes nothing: every spectrum's outcome is the refusal.
    py::list outcomes, notes;
    if (report.refused) {
        for (const std::string& path : paths)
            outcomes.append(
                py::make_tuple(path, correctedPath(path, output_dir), false, line(report.message), "", 0));
        return py::make_tuple(outcomes, notes, line(report.message), "");
    }
    const bool named = paths.size() > 1;
    for (const Note& note : report.notes)
        notes.append(noteTuple(note, named));
    for (const SpectrumOutcome& o : report.spectra) {
        outcomes.append(py::make_tuple(o.spectrum, o.corrected, o.written, line(o.message), line(o.reason), o.error));
        for (const Note& note : o.notes)
            notes.append(noteTuple(note, named));
    }
    for (const Note& note : report.figure_notes)
        if (note.time != NoteTime::figure)
            notes.append(noteTuple(note, named));
    return py::make_tuple(outcomes, notes, "", line(report.summary));
}

// A parameter file that the program reads back to these values: each row
// its number as given (text, so that each face writes its own numbers),
// then the row's label and unit as a remark.
std::string parameterText(const std::vector<std::string>& numbers)
{
    if (numbers.size() != PARAMETER_ROWS)
        throw py::value_error("ten parameter values");
    return parameterFileText(numbers.data());
}

py::list parameterRows()
{
    const Parameters built_in;
    py::list rows;
    for (const ParameterRow& r : PARAMETER_TABLE)
        rows.append(py::make_tuple(r.key, r.label, r.unit, built_in.*r.given, r.meaning));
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

// The console program's run on these arguments (its own name first), as
// the holvane command runs: its lines on the process's standard output and
// error stream, and its exit status. The interpreter is let go meanwhile.
int consoleMain(const std::vector<std::string>& args)
{
    std::vector<std::string> kept = args;
    std::vector<char*> argv;
    for (std::string& arg : kept)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    py::gil_scoped_release running;
    return checkedOutput(run(static_cast<int>(kept.size()), argv.data()));
}

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The holvane program's reading and writing of its files and its responses; see the holvane "
              "package.";
    m.attr("__version__") = HOLVANE_VERSION;
    m.attr("METHODS") = methodNamesList();
    py::list warning_classes;
    for (const NoteKindNames& names : noteKindNames())
        warning_classes.append(names.python);
    m.attr("WARNING_CLASSES") = warning_classes;
    m.def("main", &consoleMain, py::arg("args"),
          "The console program on args (its name first): python -m holvane. Returns the exit status.");
    m.def("parameter_rows", &parameterRows,
          "The parameter file's rows in order: (key, label, unit, built-in value in the file's units, meaning).");
    m.def("read_parameter_file", &readParameterValues, py::arg("path"),
          "The values of a parameter file, in its units, and its notes as (category, text) pairs; OSError or "
          "ValueError as the program fails.");
    m.def("evaluate", &evaluate, py::arg("wavelengths_nm"), py::arg("fields"), py::arg("out"), py::arg("codes"),
          py::arg("method"), py::arg("figures"), py::arg("threads"), py::arg("progress") = py::none(),
          "Into out, the responses at the wavelengths [nm] (figures false) or the suppression figures (true) of "
          "the parameter fields, element by element: every array a float64 view of out's shape, codes a uint32 "
          "array of it; returns the warnings as (category, text, note, what).");
    m.def("read_spectrum", &readSpectrum, py::arg("path"), py::arg("columns"),
          "The wavelengths [nm] and measured values of a spectrum file's data lines, and the program's notes on "
          "the file as (category, text).");
    m.def("correct_files", &correctFiles, py::arg("paths"), py::arg("values"), py::arg("method"),
          py::arg("output_dir"), py::arg("threads"), py::arg("columns"), py::arg("progress") = py::none(),
          "Corrects the spectrum files as one run of the program on them all: (outcomes, notes, refusal, summary), "
          "each outcome (spectrum, corrected, written, message, reason, errno), each note (category, text, "
          "spectrum), the refusal of a run that wrote nothing or \"\", and the run's count of the spectra that "
          "failed (\"k of n spectra failed: ...\") or \"\".");
    m.def("write_corrected", &writeCorrected, py::arg("path"), py::arg("wavelengths_nm"), py::arg("measured"),
          py::arg("values"), py::arg("method"), py::arg("threads"),
          "Writes the corrected file that the program writes for a spectrum of these data lines, as the "
          "program replaces its files.");
    m.def("failed_summary", [](const std::vector<std::string>& failed, std::size_t spectra) {
              return line(failedSummary(failed, spectra));
          }, py::arg("failed"), py::arg("spectra"),
          "The run's line on the spectra that failed: \"k of n spectra failed: ...\".");
    m.def("write_bytes", &writeBytes, py::arg("path"), py::arg("data"),
          "Writes the bytes at path as the program replaces its corrected files.");
    m.def("parameter_text", &parameterText, py::arg("numbers"),
          "The parameter file that the program writes for these ten numbers, each as given.");
    m.def(
        "thread_request",
        [] {
            const ThreadRequest request = threadRequest();
            return py::make_tuple(request.threads, line(request.refusal), line(request.note));
        },
        "What HOLVANE_THREADS asks for: (threads, refusal, note), threads 0 where it is not set or is refused.");
    m.def("in_python_words", &inPythonWords, py::arg("text"),
          "A note of the program's in Python's words: its option and its names of the integrations as method= "
          "names them.");
    m.attr("FIGURE_WAVELENGTHS") = py::make_tuple(FIGURE_BLUE_NM, FIGURE_RED_NM);
}
