#include "spectrum.h"
#include "delimited.h"
#include "platform.h"
#include "../numeric/threads.h"

#include <algorithm>
#include <cctype>

namespace holvane {

namespace {

bool blank(const std::string& line)
{
    // An empty line, or one of only a line break, passes as blank. The cast matters because
    // isspace is undefined for negative char values, which bytes above 127 can give.
    for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool digitAt(const std::string& line, std::size_t i)
{
    return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]));
}

// A number with a decimal comma among other fields (between blanks, tabs
// and semicolons): digits, one comma and digits, no point ("350,0\t44,79",
// "440;1,5e3"). A line of one such field alone ("550,1") is more likely
// two numbers separated by a comma.
bool hasDecimalComma(const std::string& line)
{
    int fields = 0;
    bool found = false;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t end = std::min(line.find_first_of(" \t;\r\n", i), line.size());
        // Adjacent separators give an empty field, which is not counted.
        fields += end > i;
        std::size_t k = i + (line[i] == '-' || line[i] == '+');
        const std::size_t digits = k;
        while (digitAt(line, k))
            ++k;
        if (k > digits && k < end && line[k] == ',' && digitAt(line, k + 1)) {
            for (++k; digitAt(line, k);)
                ++k;
            if (k < end && (line[k] == 'e' || line[k] == 'E')) {
                k += 1 + (k + 1 < end && (line[k + 1] == '-' || line[k + 1] == '+'));
                while (digitAt(line, k))
                    ++k;
            }
            // The number must fill its whole field: "1,2,3" stops at the second comma and does not
            // count.
            found = found || k == end;
        }
        i = end + 1;
    }
    // "350,0\t44,79" has two fields and qualifies; "550,1" has one, so hintOf goes on to report it
    // as separated numbers.
    return found && fields >= 2;
}

// Digits on both sides of a ',' or ';' (blanks, a sign or a point between
// them allowed): numbers in a comma- or semicolon-separated export.
bool hasSeparatedNumbers(const std::string& line)
{
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] != ',' && line[i] != ';')
            continue;
        std::size_t before = i;
        while (before > 0 && (line[before - 1] == ' ' || line[before - 1] == '\t'))
            --before;
        std::size_t after = i + 1;
        while (after < line.size() && (line[after] == ' ' || line[after] == '\t'))
            ++after;
        // Just one sign or point is stepped over, so "1,-5" matches here but "1,-.5" does not.
        if (after < line.size() && (line[after] == '-' || line[after] == '+' || line[after] == '.'))
            ++after;
        if (before > 0 && digitAt(line, before - 1) && digitAt(line, after))
            return true;
    }
    return false;
}

bool correctedHeader(const std::string& line)
{
    static const std::string mark = CORRECTED_MARK;
    return line.compare(0, mark.size(), mark) == 0
           && line.find_first_not_of("\r\n", mark.size()) == std::string::npos;
}

Hint hintOf(const std::string& line)
{
    // This test must come first: "350,0\t44,79" also has digits on both sides of a comma and would
    // otherwise be called separated.
    if (hasDecimalComma(line))
        return Hint::decimal_comma;
    return hasSeparatedNumbers(line) ? Hint::separated : Hint::none;
}


// Reads a block's lines into lines[0..n) (their buffers kept from block to
// block) and their numbers: at most BLOCK_LINES that are not comments, or
// comments of about BLOCK_BYTES. Returns n; more false at the file's end.
std::size_t readLines(SpectrumReader& reader, std::vector<std::string>& lines, std::vector<long>& numbers, bool& more)
{
    std::size_t n = 0;
    long counted = 0;
    std::size_t comment_bytes = 0;
    while (counted < BLOCK_LINES && comment_bytes < BLOCK_BYTES) {
        if (n == lines.size()) {
            lines.emplace_back();
            numbers.push_back(0);
        }
        if (!readLine(reader.lines, lines[n])) {
            more = false;
            break;
        }
        numbers[n] = reader.lines.number;
        // Only a hash in the very first byte marks a comment.
        if (lines[n][0] == '#')
            comment_bytes += lines[n].size();
        else
            ++counted;
        ++n;
    }
    return n;
}

} // namespace

namespace {

enum Kind : char { comment, data, blank_line, other, header };

// Tells the lines [0, n) apart, on that many threads: by the file's
// delimited form where it has one, else as blank-separated numbers.
void tellApart(const SpectrumReader& reader, const std::vector<std::string>& lines, std::size_t n, int threads,
               std::vector<Kind>& kinds, std::vector<double>& wavelengths_nm, std::vector<double>& measured,
               std::vector<std::uint8_t>& shapes)
{
    onPieces(threads, n, 4096, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const bool is_data = reader.delimited
                                     ? delimitedLine(lines[i], reader.form, wavelengths_nm[i], measured[i], shapes[i])
                                     : dataLine(lines[i], wavelengths_nm[i], measured[i], shapes[i]);
            kinds[i] = lines[i][0] == '#' ? comment : is_data ? data : blank(lines[i]) ? blank_line : other;
        }
    });
}

// The file's first block: whether it is blank-separated numbers read as
// they are, delimited values (and which lines before the data are their
// header), or a file that is not read.
void findForm(SpectrumReader& reader, const std::vector<std::string>& lines, std::size_t n, int threads,
              std::vector<Kind>& kinds, std::vector<double>& wavelengths_nm, std::vector<double>& measured,
              std::vector<std::uint8_t>& shapes)
{
    reader.form_known = true;
    std::vector<char> is_data(n);
    for (std::size_t i = 0; i < n; ++i)
        is_data[i] = kinds[i] == data;
    const FormFound found = formOf(lines, n, is_data, wavelengths_nm, reader.columns, reader.form, reader.unread_why);
    reader.refused = found == FormFound::refused;
    reader.delimited = found == FormFound::delimited;
    if (!reader.delimited)
        return;
    tellApart(reader, lines, n, threads, kinds, wavelengths_nm, measured, shapes);
    for (std::size_t i = 0; i < reader.form.data_start && i < n; ++i)
        if (kinds[i] == other)
            kinds[i] = header;
}

// Over the whole file, the shapes of each column's numbers, and the first
// line whose number could hold a thousands mark.
void noteShapes(SpectrumReader& reader, std::uint8_t shapes, long number, const std::string& line)
{
    for (int k = 0; k < 2; ++k) {
        const std::uint8_t shape = (shapes >> (3 * k)) & 7;
        reader.shapes[k] |= shape;
        if ((shape & grouped) && reader.first_grouped[k] == 0) {
            reader.first_grouped[k] = number;
            reader.grouped_text[k] = line;
        }
    }
}

} // namespace

bool readBlock(SpectrumReader& reader, std::vector<SpectrumLine>& block)
{
    block.clear();
    if (reader.refused)
        return false;
    // The lines are read one after another, and told apart and their
    // numbers read on every core, a piece of the block each.
    thread_local std::vector<std::string> kept_lines; // their buffers, from block to block
    thread_local std::vector<long> kept_numbers;
    std::vector<std::string>& lines = kept_lines;
    std::vector<long>& numbers = kept_numbers;
    std::vector<Kind> kinds;
    std::vector<double> wavelengths_nm, measured;
    std::vector<std::uint8_t> shapes;
    for (bool more = true; more && block.empty();) {
        const std::size_t n = readLines(reader, lines, numbers, more);
        kinds.resize(n);
        wavelengths_nm.resize(n);
        measured.resize(n);
        shapes.resize(n);
        const int threads = n >= 8192 ? (reader.threads > 0 ? reader.threads : usableCores()) : 1;
        tellApart(reader, lines, n, threads, kinds, wavelengths_nm, measured, shapes);
        if (!reader.form_known && n > 0)
            findForm(reader, lines, n, threads, kinds, wavelengths_nm, measured, shapes);
        if (reader.refused)
            return false;
        for (std::size_t i = 0; i < n; ++i) {
            switch (kinds[i]) {
            case comment:
                // The second line of the header block this program writes.
                if (numbers[i] == 2 && correctedHeader(lines[i]))
                    reader.corrected_before = true;
                block.push_back({lines[i], 0, 0});
                break;
            case data:
                block.push_back({"", wavelengths_nm[i], measured[i]});
                ++reader.data_lines;
                noteShapes(reader, shapes[i], numbers[i], lines[i]);
                break;
            case blank_line:
            case header:
                break;
            case other:
                if (reader.skipped++ == 0)
                    reader.first_skipped = numbers[i];
                if (!reader.delimited && reader.hint == Hint::none && (reader.hint = hintOf(lines[i])) != Hint::none)
                    reader.hint_line = numbers[i];
                break;
            }
        }
    }
    return !block.empty();
}

namespace {

// Where the number that numberAt reads from at begins: after the blanks.
int numberStart(const std::string& line, int at)
{
    while (at < static_cast<int>(line.size()) && std::isspace(static_cast<unsigned char>(line[at])))
        ++at;
    return at;
}

// A number followed by a second point is a number with thousands marks
// (1.234.567), not 1.234.
bool cutShort(const std::string& line, int end)
{
    return decimalCommaAfter(line, end) || (end < static_cast<int>(line.size()) && line[end] == '.');
}

} // namespace

bool dataLine(const std::string& line, double& wavelength_nm, double& measured, std::uint8_t& shapes)
{
    const int wavelength_end = numberAt(line, 0, wavelength_nm);
    if (wavelength_end < 0 || cutShort(line, wavelength_end))
        return false;
    const int measured_end = numberAt(line, wavelength_end, measured);
    if (measured_end < 0 || cutShort(line, measured_end))
        return false;
    const char* const text = line.data();
    shapes = static_cast<std::uint8_t>(shapeOf(text + numberStart(line, 0), text + wavelength_end, '.')
                                       | shapeOf(text + numberStart(line, wavelength_end), text + measured_end, '.')
                                             << 3);
    return true;
}

bool dataLine(const std::string& line, double& wavelength_nm, double& measured)
{
    std::uint8_t shapes;
    return dataLine(line, wavelength_nm, measured, shapes);
}

// A file in another format would lose its lines without a trace.
std::string skippedNote(const std::string& name, const SpectrumReader& read)
{
    if (read.skipped == 0)
        return "";
    std::string text =
        read.skipped == 1
            ? formatText("holvane: skipped line %ld of %s, which is neither data nor a comment",
                   read.first_skipped, name.c_str())
            : formatText("holvane: skipped %ld lines of %s that are neither data nor comments, the first at"
                   " line %ld",
                   read.skipped, name.c_str(), read.first_skipped);
    if (!read.unread_why.empty())
        return text + "\n"; // the note on why says what the lines are
    if (read.hint == Hint::separated)
        text += formatText("; line %ld holds numbers separated by ',' or ';', which are not read: see"
                     " \"Spectra from other software\" in holvane(1) or README.txt",
                     read.hint_line);
    if (read.hint == Hint::decimal_comma)
        text += formatText("; line %ld holds a number with a decimal comma, which is not read: see"
                     " \"Spectra from other software\" in holvane(1) or README.txt",
                     read.hint_line);
    return text + "\n";
}

std::string unreadNote(const std::string& name, const SpectrumReader& read)
{
    return read.unread_why.empty() ? "" : formatText("holvane: %s: %s\n", name.c_str(), read.unread_why.c_str());
}

std::string readingNote(const std::string& name, const SpectrumReader& read)
{
    return read.delimited ? delimitedNote(name, read.form) : "";
}

std::string readingFailure(const std::string& name, const SpectrumReader& read, std::string& detail)
{
    detail.clear();
    const std::string why =
        read.refused ? read.unread_why
                     : groupedWhy(read.shapes, read.first_grouped, read.grouped_text,
                                  read.delimited && read.form.decimal_comma ? ',' : '.');
    if (!why.empty()) {
        detail = formatText("holvane: %s: %s\n", name.c_str(), why.c_str());
        return formatText("Unable to read the file: %s\n", name.c_str());
    }
    if (read.data_lines > 0 || read.skipped == 0)
        return "";
    detail = skippedNote(name, read) + utf16Note(name, read.lines.encoding) + unreadNote(name, read);
    return formatText("Unable to find a data line in the file: %s\n", name.c_str());
}

std::string noDataNote(const std::string& name, const SpectrumReader& read)
{
    return read.data_lines == 0 ? formatText("holvane: %s holds no data line\n", name.c_str()) : "";
}

std::string correctedAgainNote(const std::string& name, const SpectrumReader& read)
{
    return read.corrected_before
               ? formatText("holvane: %s is a file this program corrected before (its header says so): it is"
                            " corrected again\n",
                            name.c_str())
               : "";
}

} // namespace holvane
