// The program's text files: lines, numbers and names, and the notes on the
// error stream.
#pragma once

#include <cstdio>
#include <string>

namespace holvane {

// How a file's first bytes say it is encoded: plain bytes (ASCII, UTF-8
// with or without its mark, or an ANSI code page), or UTF-16, which the
// program does not read.
enum class Encoding { plain, utf16 };

// Reads the text files line by line, a large piece of the file at a time.
// A UTF-8 byte order mark at the start of the file is no part of its first
// line.
struct LineReader {
    explicit LineReader(std::FILE* file = nullptr) : in(file) {}
    std::FILE* in;
    long number = 0;                    // of the line last read, from 1
    Encoding encoding = Encoding::plain;
    int error = 0;                      // errno of a failed read; the reading has ended
    std::string piece;                  // read from the file, from `at` on not yet handed out
    std::size_t at = 0;
    bool ended = false;                 // the file has nothing more to give
    int failed = 0;                     // errno of the read that ended it, if one failed
};

// Reads the next line, its line break included, however long it is.
// Returns false at the end of the file, or when a read fails (error set).
bool readLine(LineReader& reader, std::string& line);

// The number that begins at line[at], after blanks, by the syntax of
// printf's "%lf": a sign, then decimal digits with a point and an exponent,
// "0x" and hexadecimal digits with a binary exponent, "inf", "infinity" or
// "nan" in any case; the longest prefix of that form is read. The double
// is the one nearest the number, on every system: numbers out of range
// read as infinities or zeros. Returns the position after the number, or
// -1 where none begins (value unchanged).
int numberAt(const std::string& line, int at, double& value);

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

// The same, written at out, which has room for NUMBER_ROOM characters
// (numbers.h); returns the end of what it wrote.
char* writeWavelength(char* out, double wavelength_nm);

// The corrected spectrum file's name: cut at the first ".txt" and append
// "_cor.txt"; a name without ".txt" keeps all of it.
std::string correctedName(const std::string& spectrum_name);

// Where the corrected file of a spectrum goes: its corrected name, beside
// it; or, given an output folder, the corrected name of the spectrum's own
// file name in that folder ("night/a.txt" in "out" is "out/a_cor.txt").
std::string correctedPath(const std::string& spectrum_name, const std::string& output_dir);

// printf's formatting into a string, for the program's messages.
std::string formatText(const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace holvane
