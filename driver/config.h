// The parameter file: ten rows, one number at the start of each line, in the
// file's units (degrees, kilometres, micrometres); the rest of a line is a
// remark.
#pragma once

#include "files.h"
#include "parameters.h"

#include <cstdio>
#include <string>

// The fixed name of the parameter file, looked up in the working directory.
constexpr const char* CONFIG_NAME = "holvaneconfig.txt";

// Why a row of the parameter file could not be read.
enum class RowFault {
    none,
    missing,       // the file ends before the row
    no_number,     // the row's line does not begin with a number
    decimal_comma, // its number is followed directly by ',' or ';' and a digit
    read_error,    // reading the file failed (error says why)
};

// The parameter file as read, in the file's units.
struct ParameterFile {
    double values[PARAMETER_ROWS] = {}; // rows 1 to 10; those from bad_row on unset
    int bad_row = 0;                    // the first row not read, or 0 when all ten were
    RowFault fault = RowFault::none;
    std::string written_as;             // decimal comma: the row as it should be written
    int error = 0;                      // read_error: errno
    Encoding encoding = Encoding::plain;
};

// Reads the ten rows of a parameter file, one number at the start of each
// line; the rest of a line is a remark. Reading stops at the first row it
// cannot read. Prints nothing, sets nothing.
ParameterFile readParameterFile(std::FILE* in);

// Prints "Reading the parameters...", reads the parameter file, and sets
// and echoes each row that was read, in the file's units. Returns what
// readParameterFile found.
ParameterFile readParameters(std::FILE* in);

// The error-stream note on a bad row of the parameter file of this name,
// or "" where there is none to give (a missing row, or a row without a
// number in a plain file).
std::string rowNote(const ParameterFile& file, const std::string& name = CONFIG_NAME);

// How the responses of a run are integrated.
enum class Method {
    trapezoid, // the refining trapezoid rule, as the reference results were
    exact,     // tanh-sinh quadrature, to a relative error of 1e-10
};

// Writes the header block that records the parameters in use, shown back in
// the parameter file's units, and the integration where it is the exact one.
void writeHeaderBlock(std::FILE* out, Method method = Method::trapezoid);

// The header block's line that names the exact integration.
constexpr const char* EXACT_HEADER_LINE =
    "# Integration: exact, by tanh-sinh quadrature (relative error 1e-10 or less)\n";
