// holvane: correction of a night-sky spectrum for single scattering of a
// distant town's light by air molecules and aerosol. The driver: the
// parameter file, the spectrum pass and the suppression figure.
#pragma once

#include "parameters.h"

#include <cstdio>
#include <string>
#include <vector>

// The fixed name of the parameter file, looked up in the working directory.
constexpr const char* CONFIG_NAME = "holvaneconfig.txt";

// Reads one line, its line break included, however long it is. Returns false
// at the end of the file when no byte was left to read.
bool readLine(std::FILE* in, std::string& line);

// printf's conversion (such as "%.3e") of one number. A not-a-number is
// spelled as the GNU C library spells it on every system: "nan", or "-nan"
// with its sign bit set, which the Windows C libraries drop.
std::string formatted(const char* conversion, double x);

// Reads, converts and echoes the ten parameter rows. Returns 0 when all ten
// were read, otherwise the number (1 to 10) of the first row whose line is
// missing or does not begin with a number; the rows before it are set and
// echoed.
int readParameters(std::FILE* in);

// Writes the fourteen-line header block that records the parameters in use,
// shown back in the parameter file's units.
void writeHeaderBlock(std::FILE* out);

// The corrected spectrum file's name: cut at the first ".txt" and append
// "_cor.txt"; a name without ".txt" keeps all of it.
std::string correctedName(const std::string& spectrum_name);

// A line of the spectrum file that is not dropped: a comment, kept byte
// for byte with its line break, or a data line's two numbers.
struct SpectrumLine {
    std::string text; // the comment; empty for a data line
    double wavelength_nm, measured;
};

// The spectrum file as read: its comment and data lines in input order, and
// the lines dropped that were neither blank (white space only) nor data
// nor comments, which tell of a format the program does not read.
struct Spectrum {
    std::vector<SpectrumLine> lines;
    long data_lines = 0;
    long skipped = 0;
    long first_skipped = 0;               // its line number, from 1
    bool first_skipped_separated = false; // it holds numbers separated by ',' or ';'
};

// Reads the spectrum file to its end.
Spectrum readSpectrum(std::FILE* in);

// Integrates the response at every wavelength of the spectrum and at 450
// and 600 nm, and writes the comments and one corrected line per data line,
// in input order.
void writeCorrected(std::FILE* out, const Spectrum& spectrum);

// Prints the ratio of the responses at 450 nm and 600 nm, as integrated by
// the last writeCorrected.
void printSuppression();
