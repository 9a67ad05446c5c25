// Spectra as the software of small spectrometers exports them: values
// separated by commas, semicolons or tabs, with header rows before the
// data and, in many countries, decimal commas.
#pragma once

#include <string>
#include <vector>

namespace holvane {

// How a delimited file writes its values, as its own lines show it.
struct DelimitedForm {
    char separator = 0;         // ';', '\t' or ','
    bool decimal_comma = false; // else decimal points
    int wavelength_column = 0;  // from 0
    int value_column = 1;
    std::string wavelength_header, value_header; // "" where the file names none
    double nm_per_unit = 1;     // the wavelength column's unit in nanometres
    const char* unit = "nm";    // its name, as the note says it
    std::size_t data_start = 0; // the first block's first data line: the lines before it are the header
};

// Whether the lines [0, n) of a file's first block, none of which is a
// line of blank-separated numbers, are delimited values whose separator
// and decimal mark are certain from the lines themselves: a comma
// separator with decimal points, a semicolon or a tab with decimal points
// or decimal commas; never a guess where a comma could be either. The
// columns are those given (from 1, 0 for none), else those whose header
// names a wavelength and a measured value, else the first two numeric
// ones. True with form set; false where the lines are not certain, with
// why (a note's words) where they look delimited all the same.
bool delimitedFormOf(const std::vector<std::string>& lines, std::size_t n, const int columns[2],
                     DelimitedForm& form, std::string& why);

// Whether a line is a data line of the form: its two columns numbers, the
// wavelength converted to nanometres.
bool delimitedLine(const std::string& line, const DelimitedForm& form, double& wavelength_nm, double& measured);

// The reading note on a file of this name read in the form.
std::string delimitedNote(const std::string& name, const DelimitedForm& form);

} // namespace holvane
