// holvane: correction of a night-sky spectrum for single scattering of a
// distant town's light by air molecules and aerosol. The driver: the text
// files, the parameter file with its echo, the spectrum pass and the
// suppression figure.
#pragma once

#include "parameters.h"

#include <cstdio>
#include <string>
#include <vector>

// The fixed name of the parameter file, looked up in the working directory.
constexpr const char* CONFIG_NAME = "holvaneconfig.txt";

// --- Text files (files.cpp) ---

// How a file's first bytes say it is encoded: plain bytes (ASCII, UTF-8
// with or without its mark, or an ANSI code page), or UTF-16, which the
// program does not read.
enum class Encoding { plain, utf16 };

// Reads the text files line by line. A UTF-8 byte order mark at the start
// of the file is no part of its first line.
struct LineReader {
    std::FILE* in;
    long number = 0;                    // of the line last read, from 1
    Encoding encoding = Encoding::plain;
    int error = 0;                      // errno of a failed read; the reading has ended
};

// Reads the next line, its line break included, however long it is.
// Returns false at the end of the file, or when a read fails (error set).
bool readLine(LineReader& reader, std::string& line);

// Whether a number that ends at end is followed directly by ',' or ';' and
// a digit: it was written with a decimal comma, and reading stopped at it
// ("275,46" reads as 275).
bool decimalCommaAfter(const std::string& line, int end);

// The error-stream note on a file in UTF-16, or "" for any other.
std::string utf16Note(const std::string& name, Encoding encoding);

// printf's conversion (such as "%.3e") of one number. A not-a-number is
// spelled as the GNU C library spells it on every system: "nan", or "-nan"
// with its sign bit set, which the Windows C libraries drop.
std::string formatted(const char* conversion, double x);

// A wavelength as the corrected file writes it: a whole number of
// nanometres as "%.0f" (550, 1000, -0), any other finite one as the
// shortest plain decimal that reads back as the same double (450.15,
// 0.00001); not-a-numbers and infinities as formatted() spells them.
std::string wavelengthText(double wavelength_nm);

// The corrected spectrum file's name: cut at the first ".txt" and append
// "_cor.txt"; a name without ".txt" keeps all of it.
std::string correctedName(const std::string& spectrum_name);

// printf's formatting into a string: the program's messages for the error
// stream are made with it.
std::string note(const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Writes a note on the error stream, after everything so far on standard
// output.
void warn(const std::string& text);

// --- The parameter file (config.cpp) ---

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

// Reads the ten rows of the parameter file, one number at the start of
// each line; the rest of a line is a remark. Reading stops at the first row
// it cannot read. Prints nothing, sets nothing.
ParameterFile readParameterFile(std::FILE* in);

// Prints "Reading the parameters...", reads the parameter file, and sets
// and echoes each row that was read, in the file's units. Returns what
// readParameterFile found.
ParameterFile readParameters(std::FILE* in);

// The error-stream note on a bad parameter row, or "" where there is none
// to give (a missing row, or a row without a number in a plain file).
std::string rowNote(const ParameterFile& file);

// Writes the fourteen-line header block that records the parameters in use,
// shown back in the parameter file's units.
void writeHeaderBlock(std::FILE* out);

// --- The spectrum (pass.cpp) ---

// A line of the spectrum file that is not dropped: a comment, kept byte
// for byte with its line break, or a data line's two numbers.
struct SpectrumLine {
    std::string text; // the comment; empty for a data line
    double wavelength_nm, measured;
};

// What a line that is neither data nor a comment shows of another format.
enum class Hint { none, separated, decimal_comma };

// What the reading of a spectrum file has found so far.
struct SpectrumReader {
    explicit SpectrumReader(std::FILE* in) : lines{in} {}
    LineReader lines;
    long data_lines = 0;
    long skipped = 0;       // lines that are neither blank nor data nor comments
    long first_skipped = 0; // the line number of the first of them
    Hint hint = Hint::none; // what the first such line that shows one holds
    long hint_line = 0;     // and its line number
};

// A block of lines holds at most this many data lines, or comments of
// about this many bytes: what a run holds in memory at a time.
constexpr long BLOCK_LINES = 32768;
constexpr std::size_t BLOCK_BYTES = 1 << 20;

// Reads the next block of lines into block (emptied first). Returns false
// when the file held no more lines, or a read failed (reader.lines.error).
bool readBlock(SpectrumReader& reader, std::vector<SpectrumLine>& block);

// The integrations that stopped without meeting their tolerance (at the
// pass cap or the point budget): how many distinct wavelengths, and the
// shortest and longest of them [nm].
struct Unmet {
    long count = 0;
    double shortest_nm = 0, longest_nm = 0;
};

// The responses by which the spectrum pass divides measured values at
// these wavelengths [nm]: each distinct wavelength (told apart by its bits:
// 0 and -0, one not-a-number and another) at wavelength_nm / 1000 um,
// all of them integrated together by calcResults. Adds the wavelengths
// whose integration did not meet its tolerance to *unmet.
void responsesAt(const double* wavelengths_nm, std::size_t n, double* responses,
                 Unmet* unmet = nullptr);

// The error-stream note on the integrations that did not meet their
// tolerance, or "" where all did.
std::string unmetNote(const Unmet& unmet);

// The spectrum pass as it went.
struct PassResult {
    SpectrumReader reader;
    double suppression;
    Unmet unmet;
};

// Reads the spectrum file block by block, integrates the responses of each
// block's wavelengths (the suppression figure's two with the first block)
// and writes the comments and one corrected line per data line, in input
// order. A failed read ends the pass (result.reader.lines.error).
PassResult correctSpectrum(std::FILE* in, std::FILE* out);

// Prints the suppression figure R(450 nm) / R(600 nm).
void printSuppression(double suppression);
