// The web page's entry points into the program: a run on files held in
// memory, exactly as the console program runs on files on disk, and what
// the page shows of it. Everything the run prints comes through the page's
// standard output and error stream, in the order it is written.
#include "../driver/config.h"
#include "../driver/files.h"
#include "../driver/platform_web.h"
#include "../driver/run.h"

#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

// Posts the progress of a run to the page, from the worker it runs in.
EM_JS(void, reportProgress, (double share), { if (Module.onProgress) Module.onProgress(share); });

namespace {

std::string rows_text;
std::string config_text;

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
        config_text = formatText("row %d\nUnable to read parameter %d from the file: %s\n", file.bad_row,
                                 file.bad_row, CONFIG_NAME)
                      + rowNote(file);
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

// Runs the program as "holvane [--exact] <spectrum_name>" in a folder of
// the parameter file and the spectrum, these bytes each. Returns its exit
// status; the corrected file, if any, is then holvane_file's.
EMSCRIPTEN_KEEPALIVE int holvane_run(const char* config, int config_size, const char* spectrum_name,
                                     const char* spectrum, int spectrum_size, int exact)
{
    forgetFiles();
    resetParameters();
    putFile(CONFIG_NAME, config, static_cast<std::size_t>(config_size));
    putFile(spectrum_name, spectrum, static_cast<std::size_t>(spectrum_size));
    std::string program = "holvane", option = "--exact", name = spectrum_name;
    std::vector<char*> argv = {&program[0]};
    if (exact)
        argv.push_back(&option[0]);
    argv.push_back(&name[0]);
    progress = reportProgress;
    const int status = run(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

// The corrected file's name for a spectrum of this name, and its bytes
// and their count after a run (null and 0 where there is none).
EMSCRIPTEN_KEEPALIVE const char* holvane_corrected_name(const char* spectrum_name)
{
    static std::string name;
    name = correctedName(spectrum_name);
    return name.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* holvane_file(const char* name)
{
    const std::string* bytes = fileBytes(name);
    return bytes ? bytes->data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE int holvane_file_size(const char* name)
{
    const std::string* bytes = fileBytes(name);
    return bytes ? static_cast<int>(bytes->size()) : 0;
}

// The data lines of the last run as corrected: how many, and the arrays of
// wavelengths [nm], measured values and responses.
EMSCRIPTEN_KEEPALIVE int holvane_shown_count()
{
    return static_cast<int>(shown().wavelength_nm.size());
}
EMSCRIPTEN_KEEPALIVE const double* holvane_shown_wavelengths()
{
    return shown().wavelength_nm.data();
}
EMSCRIPTEN_KEEPALIVE const double* holvane_shown_measured()
{
    return shown().measured.data();
}
EMSCRIPTEN_KEEPALIVE const double* holvane_shown_responses()
{
    return shown().response.data();
}

} // extern "C"
