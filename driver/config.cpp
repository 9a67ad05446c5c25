#include "config.h"
#include "numbers.h"
#include "platform.h"
#include "spectrum.h"

#include <algorithm>
#include <cstdlib>

namespace holvane {

namespace {

// One row as "label: value unit"; the scaling factor in "%g" form, and with
// the dimensionless mark only in the header.
std::string rowText(const char* prefix, const Model& m, int row, bool header)
{
    // Rows count from 1, as bad_row does, so that 0 can mean no bad row; the table counts from 0.
    const ParameterRow& r = PARAMETER_TABLE[row - 1];
    return formatText("%s%s: %s%s%s\n", prefix, r.label, formatted(r.format, shownParameter(m, row)).c_str(),
                      header || r.unit_in_echo ? " " : "", header || r.unit_in_echo ? r.unit : "");
}

const char* const SEPARATOR =
    "# --------------------------------------------------------------------\n";

} // namespace

ParameterFile readParameterFile(std::FILE* in)
{
    return readParameterRows(in, PARAMETER_TABLE, PARAMETER_ROWS);
}

ParameterFile readParameterRows(std::FILE* in, const ParameterRow* rows, int count)
{
    ParameterFile file;
    LineReader reader{in};
    std::string line;
    bool later_rows_read = false;
    for (int row = 1; row <= count; ++row) {
        const bool read = readLine(reader, line);
        file.encoding = reader.encoding;
        // A row must hold its own number: taking it from a later line, or
        // keeping the built-in value, would run with a configuration
        // nobody wrote. Only a row added later may be missing, at the end.
        double value;
        int end = -1;
        if (!read && reader.error == 0 && rows[row - 1].added_later) {
            file.ended_before = later_rows_read ? row : 0;
            return file;
        }
        if (!read) {
            file.fault = reader.error != 0 ? RowFault::read_error : RowFault::missing;
            file.error = reader.error;
        } else if ((end = numberAt(line, 0, value)) < 0) {
            file.fault = RowFault::no_number;
        } else if (decimalCommaAfter(line, end)) {
            // "0,25" would read as 0 and the rest as a remark.
            file.fault = RowFault::decimal_comma;
            file.written_as = line;
            while (!file.written_as.empty()
                   && (file.written_as.back() == '\n' || file.written_as.back() == '\r'))
                file.written_as.pop_back();
            file.written_as[static_cast<std::size_t>(end)] = '.';
        } else {
            file.parameters.*rows[row - 1].given = value;
            const std::size_t start = line.find_first_not_of(" \t\r\n\f\v");
            file.written[row - 1] = line.substr(start, static_cast<std::size_t>(end) - start);
            file.rows_read = row;
            later_rows_read = later_rows_read || rows[row - 1].added_later;
            continue;
        }
        file.bad_row = row;
        return file;
    }
    return file;
}

std::string laterRowsNote(const ParameterFile& file, const ParameterRow* rows, const std::string& name)
{
    if (file.ended_before == 0)
        return "";
    return formatText("holvane: %s ends before row %d (%s): it and the rows after it keep their built-in values\n",
                      name.c_str(), file.ended_before, rows[file.ended_before - 1].label);
}

namespace {

// A decimal number as its sign, its digits before the point (at most
// nine, as an integer) and after it (without the zeros that end them), or
// false where the text is no such number or its whole part has more
// digits.
struct Decimal {
    bool negative = false;
    long whole = 0;
    std::string fraction;
};

bool decimalOf(const std::string& text, Decimal& d)
{
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        d.negative = text[at++] == '-';
    std::string digits;
    long point = -1; // digits before the point
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '.' && point < 0)
            point = static_cast<long>(digits.size());
        else
            break;
    }
    if (digits.empty())
        return false;
    if (point < 0)
        point = static_cast<long>(digits.size());
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        char* end = nullptr;
        const long exponent = std::strtol(text.c_str() + at + 1, &end, 10);
        if (end == text.c_str() + at + 1 || std::labs(exponent) > 400)
            return false;
        point += exponent;
        at = static_cast<std::size_t>(end - text.c_str());
    }
    if (at != text.size())
        return false;
    // The point moved by the exponent: pad with zeros on whichever side it
    // left the digits.
    if (point < 0) {
        digits.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    if (point > static_cast<long>(digits.size()))
        digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
    std::string whole = digits.substr(0, static_cast<std::size_t>(point));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() > 9)
        return false;
    d.whole = whole.empty() ? 0 : std::stol(whole);
    d.fraction = digits.substr(static_cast<std::size_t>(point));
    d.fraction.erase(std::min(d.fraction.find_last_not_of('0') + 1, d.fraction.size()));
    return true;
}

// 1 - 0.fraction, as the digits after the point (the fraction ends in a
// digit other than 0, so its last digit is taken from 10, the others
// from 9).
std::string complementOf(const std::string& fraction)
{
    std::string c = fraction;
    for (std::size_t k = 0; k < c.size(); ++k)
        c[k] = static_cast<char>('0' + (k + 1 == c.size() ? 10 : 9) - (c[k] - '0'));
    return c;
}

} // namespace

Quarters writtenQuarters(const std::string& text, double deg)
{
    Decimal d;
    if (!(std::fabs(deg) < 0x1p30) || !decimalOf(text, d))
        return quartersOfDegrees(deg);
    // The rest, deg - 90 q, in decimal digits: the whole degrees less 90 q,
    // then the fraction added or taken off.
    const double q = nearestQuarters(deg);
    const long whole = (d.negative ? -d.whole : d.whole) - 90 * static_cast<long>(q);
    std::string rest_text;
    bool negative;
    if (d.fraction.empty() || whole == 0 || (whole < 0) == d.negative) {
        negative = whole != 0 ? whole < 0 : d.negative;
        rest_text = std::to_string(std::labs(whole)) + (d.fraction.empty() ? "" : "." + d.fraction);
    } else {
        // The fraction's sign is against the whole degrees': |whole| - 0.f
        // = (|whole| - 1) + (1 - 0.f).
        negative = whole < 0;
        rest_text = std::to_string(std::labs(whole) - 1) + "." + complementOf(d.fraction);
    }
    double rest_deg = 0;
    nearestDouble(rest_text.data(), rest_text.data() + rest_text.size(), false, rest_deg);
    return quartersOf(static_cast<int>(q), negative ? -rest_deg : rest_deg);
}

Model modelOf(const ParameterFile& file)
{
    const Parameters& p = file.parameters;
    const int sight_row = rowHeldIn(&Model::z_deg), shielding_row = rowHeldIn(&Model::z_max);
    return modelOf(p, writtenQuarters(file.written[sight_row - 1], p.z_deg),
                   writtenQuarters(file.written[shielding_row - 1], p.z_max_deg));
}

std::string echoText(const ParameterFile& file)
{
    std::string text = "Reading the parameters...\n";
    const Model m = modelOf(file.parameters);
    for (int row = 1; row <= file.rows_read; ++row)
        text += rowText("", m, row, false);
    return text;
}

ParameterFile readParameters(std::FILE* in)
{
    const ParameterFile file = readParameterFile(in);
    writeText(stdout, echoText(file));
    return file;
}

std::string unreadableRowMessage(int row, const std::string& name)
{
    return formatText("Unable to read parameter %d from the file: %s\n", row, name.c_str());
}

std::string rowNote(const ParameterFile& file, const std::string& name)
{
    // Tested before the fault, since no_number alone would give no note.
    if (file.encoding == Encoding::utf16)
        return utf16Note(name, file.encoding);
    if (file.fault == RowFault::decimal_comma)
        return formatText("holvane: row %d of %s has a decimal comma; write it as \"%s\"\n", file.bad_row,
                          name.c_str(), file.written_as.c_str());
    return "";
}

void writeHeaderBlock(std::FILE* out, const Model& m, Method method)
{
    std::fputs(SEPARATOR, out);
    std::fputs(CORRECTED_MARK, out);
    std::fputs("\n# Parameters:\n", out);
    for (int row = 1; row <= PARAMETER_ROWS; ++row)
        std::fputs(rowText("# ", m, row, true).c_str(), out);
    std::fputs(headerLine(method).c_str(), out);
    std::fputs(SEPARATOR, out);
}

std::string parameterFileText(const std::string* numbers)
{
    std::string text;
    // Counts from 0, so numbers must hold PARAMETER_ROWS strings in table order.
    for (int row = 0; row < PARAMETER_ROWS; ++row)
        text += formatText("%-24s %s %s\n", numbers[row].c_str(), PARAMETER_TABLE[row].label, PARAMETER_TABLE[row].unit);
    return text;
}

} // namespace holvane
