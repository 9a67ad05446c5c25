// The parameter file: ten rows, one number at the start of each line, in the
// file's units (degrees, kilometres, micrometres); the rest of a line is a
// remark.
#pragma once

#include "files.h"
#include "../model/parameters.h"
#include "../model/response.h"

#include <cstdio>
#include <string>

namespace holvane {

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
    Parameters parameters;              // rows from bad_row on keep their built-in values
    int bad_row = 0;                    // the first row not read, or 0 when all ten were
    RowFault fault = RowFault::none;
    std::string written_as;             // decimal comma: the row as it should be written
    int error = 0;                      // read_error: errno
    Encoding encoding = Encoding::plain;
    std::string written[PARAMETER_ROWS]; // each row read: its number as the line writes it
    int rows_read = 0;                  // the rows read; the rest keep their built-in values
    int ended_before = 0;               // a row added later that the file lacks, where it holds some such rows
};

// Reads the ten rows of a parameter file, one number at the start of each
// line; the rest of a line is a remark. Reading stops at the first row it
// cannot read. Prints nothing.
ParameterFile readParameterFile(std::FILE* in);

// The same over the rows of this table (PARAMETER_TABLE or a copy of it).
// A file may end before a row added later (ParameterRow::added_later):
// that row and the rows after it keep their built-in values.
ParameterFile readParameterRows(std::FILE* in, const ParameterRow* rows, int count);

// The error-stream note on a file that holds some of the rows added later
// but not all, or "": "holvane: holvaneconfig.txt ends before row 11
// (...): it and the rows after it keep their built-in values\n".
std::string laterRowsNote(const ParameterFile& file, const ParameterRow* rows = PARAMETER_TABLE,
                          const std::string& name = CONFIG_NAME);

// An angle of the parameter file in quarters, from the decimal digits its
// row writes: "89.999999" is one quarter turn less 0.000001 degrees
// exactly, where the double nearest 89.999999 is 7e-15 degrees off it,
// which 1 / cos z magnifies near the horizon. Text in another form (an
// infinity, a nan, hexadecimal digits), or of 2^30 degrees or more, is
// taken as the double deg.
Quarters writtenQuarters(const std::string& text, double deg);

// The model of a parameter file as read: its rows' doubles, and the exact
// integration's angles as the file writes them.
Model modelOf(const ParameterFile& file);

// The echo of a parameter file as read: "Reading the parameters...", then
// each row that was read, shown back from the model's units.
std::string echoText(const ParameterFile& file);

// Prints "Reading the parameters...", reads the parameter file, and echoes
// each row that was read, shown back from the model's units. Returns what
// readParameterFile found.
ParameterFile readParameters(std::FILE* in);

// "Unable to read parameter <row> from the file: <name>\n"
std::string unreadableRowMessage(int row, const std::string& name = CONFIG_NAME);

// The error-stream note on a bad row of the parameter file of this name,
// or "" where there is none to give (a missing row, or a row without a
// number in a plain file).
std::string rowNote(const ParameterFile& file, const std::string& name = CONFIG_NAME);

// The text of a parameter file that the program reads back to these ten
// numbers, each written as given (its shortest text that reads back, made
// by whoever holds it) and padded to 24 characters, then its row's label
// and unit as a remark.
std::string parameterFileText(const std::string* numbers);

// Writes the header block that records the parameters in use, shown back in
// the parameter file's units, and the method's line where it has one.
void writeHeaderBlock(std::FILE* out, const Model& m, Method method = Method::trapezoid);

} // namespace holvane
