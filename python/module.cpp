// holvane._core: the program's own reading of its files and its responses,
// for the holvane package. The parameter set is the process's one; every
// call that sets it and integrates holds the lock, and lets other Python
// threads run meanwhile.
#include "../driver/config.h"
#include "../driver/pass.h"
#include "../driver/spectrum.h"
#include "../driver/platform.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace py = pybind11;

namespace {

std::mutex parameter_set;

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

std::array<double, PARAMETER_ROWS> readParameterValues(const std::string& path)
{
    std::FILE* in = openOrRaise(path);
    const ParameterFile file = readParameterFile(in);
    std::fclose(in);
    if (file.fault == RowFault::read_error)
        raiseOSError(file.error, path);
    if (file.bad_row != 0) {
        std::string message = formatText("Unable to read parameter %d from the file: %s", file.bad_row, path.c_str());
        const std::string detail = rowNote(file);
        if (!detail.empty())
            message += "\n" + detail.substr(0, detail.size() - 1);
        throw py::value_error(message);
    }
    std::array<double, PARAMETER_ROWS> values;
    std::copy(file.values, file.values + PARAMETER_ROWS, values.begin());
    return values;
}

py::array_t<double> responses(py::array_t<double, py::array::c_style | py::array::forcecast> wavelengths_nm,
                              const std::array<double, PARAMETER_ROWS>& values)
{
    const std::vector<double> nm(wavelengths_nm.data(), wavelengths_nm.data() + wavelengths_nm.size());
    py::array_t<double> result(static_cast<py::ssize_t>(nm.size()));
    double* out = result.mutable_data();
    {
        // The lock is taken with the interpreter let go of, and given up
        // before it is taken back: a thread waiting for the lock never
        // holds what the one inside needs to finish.
        py::gil_scoped_release integrating;
        const std::lock_guard<std::mutex> lock(parameter_set);
        for (int row = 1; row <= PARAMETER_ROWS; ++row)
            setParameter(row, values[row - 1]);
        responsesAt(nm.data(), nm.size(), out);
    }
    return result;
}

py::tuple readSpectrum(const std::string& path)
{
    std::FILE* in = openOrRaise(path);
    SpectrumReader reader(in);
    std::vector<SpectrumLine> block;
    std::vector<double> wavelengths_nm, measured;
    while (readBlock(reader, block))
        for (const SpectrumLine& line : block)
            if (line.text.empty()) {
                wavelengths_nm.push_back(line.wavelength_nm);
                measured.push_back(line.measured);
            }
    std::fclose(in);
    if (reader.lines.error != 0)
        raiseOSError(reader.lines.error, path);
    if (reader.data_lines == 0 && reader.skipped > 0)
        throw py::value_error(formatText("Unable to find a data line in the file: %s", path.c_str()));
    return py::make_tuple(py::array_t<double>(static_cast<py::ssize_t>(wavelengths_nm.size()), wavelengths_nm.data()),
                          py::array_t<double>(static_cast<py::ssize_t>(measured.size()), measured.data()));
}

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The holvane program's reading of its files and its responses; see the holvane package.";
    m.def("read_parameter_file", &readParameterValues, py::arg("path"),
          "The ten values of a parameter file, in its units; OSError or ValueError as the program fails.");
    m.def("responses", &responses, py::arg("wavelengths_nm"), py::arg("values"),
          "The responses at these wavelengths [nm] (a 1-D array) with the ten parameter values, in the "
          "parameter file's units.");
    m.def("read_spectrum", &readSpectrum, py::arg("path"),
          "The wavelengths [nm] and measured values of a spectrum file's data lines.");
}
