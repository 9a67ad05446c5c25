// Spectra as the software of spectrometers exports them: values separated
// by semicolons, tabs, commas or blanks, with header rows before the data
// and, in many countries, decimal commas. The header decides which column
// is the wavelength, which the measured value, and the wavelength's unit;
// where the file could mean two things it is refused, never guessed at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace holvane {

// How a delimited file writes its values, as its own lines show it.
struct DelimitedForm {
    char separator = 0;         // ';', '\t', ',' or ' ' (runs of blanks and tabs)
    bool decimal_comma = false; // else decimal points
    int fields = 0;             // the data lines' fields, empty ones at the end not counted
    int wavelength_column = 0;  // from 0
    int value_column = 1;
    std::string wavelength_header, value_header; // "" where the file names none
    // The wavelength from the column's number x: x times nm_per_unit
    // (x / 10 for Ångström), or, for a frequency, a wave number or an
    // energy, nm_over_unit / x.
    double nm_per_unit = 1;
    double nm_over_unit = 0;
    const char* unit = "nm";    // the column's unit, as the note says it
    const char* axis = "";      // "frequency", "wave number" or "energy"; "" for a wavelength
    std::size_t data_start = 0; // the first block's first data line: the lines before it are the header
};

// What the first block of a file shows of its form.
enum class FormFound {
    plain,     // lines of blank-separated numbers, read as they are
    delimited, // delimited values in form
    unread,    // no data line can be read: why says what it looks like
    refused,   // it could mean two things: why says which line, and how
};

// The form of the lines [0, n) of a file's first block. is_data says which
// of them are lines of blank-separated numbers, values those lines'
// wavelengths; columns are the user's (from 1), or 0 for none. Plain
// files stay plain unless a header row names their columns or columns
// are given.
FormFound formOf(const std::vector<std::string>& lines, std::size_t n, const std::vector<char>& is_data,
                 const std::vector<double>& wavelengths_nm, const int columns[2], DelimitedForm& form,
                 std::string& why);

// The shape of a number's text, by the bits of a line's shapes below: a
// whole number without a mark, a number whose one mark stands before
// three digits as a thousands mark would (1.044, 12,500), or any other.
enum Shape : std::uint8_t { whole = 1, grouped = 2, other_shape = 4 };

// The shape of the number text [first, last) with this decimal mark.
std::uint8_t shapeOf(const char* first, const char* last, char mark);

// Whether a line is a data line of the form: as many fields as the form's,
// its two columns numbers, the wavelength converted to nanometres. shapes
// gets the wavelength's shape and the value's shifted by 3.
bool delimitedLine(const std::string& line, const DelimitedForm& form, double& wavelength_nm, double& measured,
                   std::uint8_t& shapes);

// The reading note on a file of this name read in the form.
std::string delimitedNote(const std::string& name, const DelimitedForm& form);

// Why a file of this name whose numbers have these shapes is refused (its
// marks could be decimal or thousands marks), or "": where a column holds
// whole numbers and numbers with a mark before three digits and no other,
// 1.044 among 987 and 1102 is 1044 in the export's own eyes.
std::string groupedWhy(const std::uint8_t shapes[2], const long first_grouped[2], const std::string first_text[2],
                       char mark);

// Text in UTF-8 as it is, other bytes read as Latin-1 (a Windows "ANSI"
// export) and written in UTF-8, for the terminal and for Python.
std::string asUtf8(const std::string& text);

} // namespace holvane
