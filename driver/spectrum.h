// Reading the spectrum file: comments kept as they are, data lines read as
// two numbers, every other line counted and, where it shows another
// format, named.
#pragma once

#include "delimited.h"
#include "files.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace holvane {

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
    explicit SpectrumReader(std::FILE* in = nullptr) : lines{in} {}
    LineReader lines;
    long data_lines = 0;
    long skipped = 0;       // lines that are neither blank nor data nor comments
    long first_skipped = 0; // the line number of the first of them
    Hint hint = Hint::none; // what the first such line that shows one holds
    long hint_line = 0;     // and its line number
    bool corrected_before = false; // its header says this program wrote it
    int threads = 0;        // the threads that tell its lines apart; 0: usableCores()
    // Its form, from its first block: blank-separated numbers, or delimited
    // values (delimited, form), or neither with why a delimited file is
    // not read, or refused (it could mean two things) with why; columns,
    // the wavelength's and the measured value's (from 1), where the user
    // chose them.
    bool form_known = false;
    bool delimited = false;
    bool refused = false;
    DelimitedForm form;
    std::string unread_why;
    int columns[2] = {0, 0};
    // The shapes of the wavelengths' and the values' numbers over the whole
    // file, and the first line whose number could hold a thousands mark.
    std::uint8_t shapes[2] = {0, 0};
    long first_grouped[2] = {0, 0};
    std::string grouped_text[2];
};

// The header block's second line, by which a corrected file is known
// again (its line break follows).
constexpr const char* CORRECTED_MARK = "# Spectrum corrected by 'holvane'-program";

// A block of lines holds at most this many lines that are not comments,
// or comments of about this many bytes: what a run holds in memory at a
// time.
constexpr long BLOCK_LINES = 32768;
constexpr std::size_t BLOCK_BYTES = 1 << 20;

// Reads the next block of lines into block (emptied first): comments and
// data lines, and at least one of them where the file has any more.
// Returns false when the file held no more lines, or a read failed
// (reader.lines.error).
bool readBlock(SpectrumReader& reader, std::vector<SpectrumLine>& block);

// Whether a line is a data line: two numbers, neither cut short by a
// decimal comma or a second point. The rest of the line is ignored.
// shapes gets the two numbers' shapes (the value's shifted by 3).
bool dataLine(const std::string& line, double& wavelength_nm, double& measured, std::uint8_t& shapes);
bool dataLine(const std::string& line, double& wavelength_nm, double& measured);

// The error-stream note on the lines of the file of this name that were
// neither data nor comments, or "" where there were none.
std::string skippedNote(const std::string& name, const SpectrumReader& read);

// The error-stream note on a spectrum file of this name that this program
// wrote as a corrected file (its header says so), or "" for any other.
std::string correctedAgainNote(const std::string& name, const SpectrumReader& read);

// Where a spectrum file of this name is not read: it has lines but none of
// them is data (reporting success with an empty result would hide that it
// was not read), or it could mean two things and is refused. The run's
// message on it, with the note on why in detail; "" where it was read,
// or has no line at all.
std::string readingFailure(const std::string& name, const SpectrumReader& read, std::string& detail);

// The note on how a spectrum file of this name was read, where it was read
// as delimited values, or "".
std::string readingNote(const std::string& name, const SpectrumReader& read);

// The note on why a file of this name that looks delimited is not read, or "".
std::string unreadNote(const std::string& name, const SpectrumReader& read);

// The error-stream note on a spectrum file of this name that holds no data
// line, or "" where it holds one.
std::string noDataNote(const std::string& name, const SpectrumReader& read);

} // namespace holvane
