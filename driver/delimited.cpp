// Spectra as spectrometers' software exports them, read as they are.
#include "delimited.h"
#include "files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace holvane {

namespace {

// line[at, end) without the blanks and the line break around it.
std::string trimmed(const std::string& line, std::size_t at, std::size_t end)
{
    while (at < end && std::isspace(static_cast<unsigned char>(line[at])))
        ++at;
    while (end > at && std::isspace(static_cast<unsigned char>(line[end - 1])))
        --end;
    return line.substr(at, end - at);
}

// The fields of a line between its separators, each trimmed.
std::vector<std::string> fieldsOf(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
        const std::size_t end = std::min(line.find(separator, at), line.size());
        fields.push_back(trimmed(line, at, end));
        if (end == line.size())
            return fields;
        at = end + 1;
    }
}

// A field's number, in full: with a decimal comma, the comma read as the
// point; nothing else may follow it.
bool fieldNumber(const std::string& field, bool decimal_comma, double& value)
{
    if (field.empty())
        return false;
    thread_local std::string text;
    text = field;
    if (decimal_comma) {
        if (text.find('.') != std::string::npos)
            return false;
        std::replace(text.begin(), text.end(), ',', '.');
    } else if (text.find(',') != std::string::npos) {
        return false;
    }
    const int end = numberAt(text, 0, value);
    return end == static_cast<int>(text.size());
}

// What mark a field that looks like a number has: '.' or ',' between or
// before its digits, 0 for none, or 'x' where it does not look like one.
char markOf(const std::string& field)
{
    std::size_t i = 0, digits = 0;
    char mark = 0;
    if (i < field.size() && (field[i] == '-' || field[i] == '+'))
        ++i;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            ++digits;
        } else if ((c == '.' || c == ',') && mark == 0) {
            mark = c;
        } else if ((c == 'e' || c == 'E') && digits > 0) {
            std::size_t k = i + 1 + (i + 1 < field.size() && (field[i + 1] == '-' || field[i + 1] == '+'));
            if (k == field.size())
                return 'x';
            for (; k < field.size(); ++k)
                if (!std::isdigit(static_cast<unsigned char>(field[k])))
                    return 'x';
            break;
        } else {
            return 'x';
        }
    }
    return digits > 0 ? mark : 'x';
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool namesWavelength(const std::string& header)
{
    const std::string h = lower(header);
    return h.find("wavelength") != std::string::npos || h.find("lambda") != std::string::npos
           || header.find("\xCE\xBB") != std::string::npos // λ
           || h == "wl" || h == "nm" || h == "[nm]" || h == "wl [nm]";
}

bool namesValue(const std::string& header)
{
    const std::string h = lower(header);
    for (const char* word : {"count", "intensity", "irradiance", "radiance", "value", "signal", "flux"})
        if (h.find(word) != std::string::npos)
            return true;
    return false;
}

// The wavelength column's unit, from its header: its nanometres per unit
// and its name.
void unitOf(const std::string& header, DelimitedForm& form)
{
    const std::string h = lower(header);
    const struct {
        const char* mark;
        double nm;
        const char* unit;
    } units[] = {
        {"\xC3\x85", 0.1, "\xC3\x85"},   // Å
        {"\xE2\x84\xAB", 0.1, "\xC3\x85"}, // the Ångström sign
        {"angstrom", 0.1, "\xC3\x85"},
        {"\xC2\xB5m", 1000, "\xC2\xB5m"}, // µm
        {"\xCE\xBCm", 1000, "\xC2\xB5m"}, // μm
        {"[um]", 1000, "\xC2\xB5m"},     {"(um)", 1000, "\xC2\xB5m"}, {"micron", 1000, "\xC2\xB5m"},
        {"[nm]", 1, "nm"},               {"(nm)", 1, "nm"},            {"[m]", 1e9, "m"}, {"(m)", 1e9, "m"},
    };
    for (const auto& u : units)
        if (h.find(u.mark) != std::string::npos) {
            form.nm_per_unit = u.nm;
            form.unit = u.unit;
            return;
        }
}

const char* separatorName(char separator)
{
    return separator == ';' ? "semicolon" : separator == ',' ? "comma" : "tab";
}

} // namespace

bool delimitedFormOf(const std::vector<std::string>& lines, std::size_t n, const int columns[2],
                     DelimitedForm& form, std::string& why)
{
    why.clear();
    for (char separator : {';', '\t', ','}) {
        // The rows of two numbers or more, by their count of fields, and the
        // marks their numbers carry.
        std::map<std::size_t, long> rows;
        std::size_t first_row = n;
        bool points = false, commas = false;
        long first_line = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (lines[i].empty() || lines[i][0] == '#')
                continue;
            const std::vector<std::string> fields = fieldsOf(lines[i], separator);
            int numbers = 0;
            bool row_points = false, row_commas = false;
            for (const std::string& field : fields) {
                const char mark = markOf(field);
                numbers += mark != 'x';
                row_points = row_points || mark == '.';
                row_commas = row_commas || mark == ',';
            }
            if (fields.size() < 2 || numbers < 2)
                continue;
            ++rows[fields.size()];
            points = points || row_points;
            commas = commas || row_commas;
            if (first_row == n) {
                first_row = i;
                first_line = static_cast<long>(i) + 1;
            }
        }
        if (rows.empty())
            continue;
        // A comma between values leaves no comma for a decimal mark, and
        // values without a point could be numbers with decimal commas.
        if (separator == ',' && !points) {
            why = formatText("its commas could separate the values or be their decimal commas (line %ld: \"%s\"),"
                             " so it is not read: write the values with decimal points, or separate them by"
                             " semicolons",
                             first_line, trimmed(lines[first_row], 0, lines[first_row].size()).c_str());
            return false;
        }
        if (points && commas) {
            why = formatText("its %ss separate values with both decimal points and decimal commas (line %ld), so"
                             " it is not read",
                             separatorName(separator), first_line);
            return false;
        }
        form = DelimitedForm{};
        form.separator = separator;
        form.decimal_comma = commas;
        form.data_start = first_row;
        const std::vector<std::string> data = fieldsOf(lines[first_row], separator);
        std::vector<std::string> header;
        for (std::size_t i = first_row; i-- > 0;)
            if (!lines[i].empty() && lines[i][0] != '#' && lines[i].find_first_not_of(" \t\r\n") != std::string::npos) {
                header = fieldsOf(lines[i], separator);
                break;
            }
        if (header.size() != data.size())
            header.clear();
        double value;
        std::vector<int> numeric;
        for (std::size_t j = 0; j < data.size(); ++j)
            if (fieldNumber(data[j], commas, value))
                numeric.push_back(static_cast<int>(j));
        if (numeric.size() < 2 && !(columns[0] > 0 && columns[1] > 0))
            continue;
        if (columns[0] > 0 && columns[1] > 0) {
            form.wavelength_column = columns[0] - 1;
            form.value_column = columns[1] - 1;
        } else {
            form.wavelength_column = numeric[0];
            form.value_column = numeric[1];
            const auto named = [&](bool (*names)(const std::string&), int fallback) {
                for (int j : numeric)
                    if (!header.empty() && names(header[static_cast<std::size_t>(j)]))
                        return j;
                return fallback;
            };
            form.wavelength_column = named(namesWavelength, numeric[0]);
            int first_other = numeric[0] == form.wavelength_column ? numeric[1] : numeric[0];
            form.value_column = named(namesValue, first_other);
            if (form.value_column == form.wavelength_column)
                form.value_column = first_other;
        }
        if (!header.empty()) {
            if (static_cast<std::size_t>(form.wavelength_column) < header.size())
                form.wavelength_header = header[static_cast<std::size_t>(form.wavelength_column)];
            if (static_cast<std::size_t>(form.value_column) < header.size())
                form.value_header = header[static_cast<std::size_t>(form.value_column)];
            unitOf(form.wavelength_header, form);
        }
        return true;
    }
    return false;
}

namespace {

// The number in the line's field of this column (from 0), read in place
// of the form's decimal mark, in a buffer kept from line to line: a long
// export has millions of them.
bool columnNumber(const std::string& line, const DelimitedForm& form, int column, double& value)
{
    std::size_t at = 0;
    for (int k = 0; k < column; ++k) {
        at = line.find(form.separator, at);
        if (at == std::string::npos)
            return false;
        ++at;
    }
    std::size_t end = std::min(line.find(form.separator, at), line.size());
    while (at < end && std::isspace(static_cast<unsigned char>(line[at])))
        ++at;
    while (end > at && std::isspace(static_cast<unsigned char>(line[end - 1])))
        --end;
    if (at == end)
        return false;
    const char* const first = line.data() + at;
    if (!form.decimal_comma) {
        // Read where it stands: the number must fill the field.
        if (std::memchr(first, ',', end - at))
            return false;
        return numberAt(line, static_cast<int>(at), value) == static_cast<int>(end);
    }
    // The decimal comma read as the point, in one pass over the field.
    thread_local std::string field;
    field.resize(end - at);
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = first[i];
        if (c == '.')
            return false;
        field[i] = c == ',' ? '.' : c;
    }
    return numberAt(field, 0, value) == static_cast<int>(field.size());
}

} // namespace

bool delimitedLine(const std::string& line, const DelimitedForm& form, double& wavelength_nm, double& measured)
{
    double wavelength;
    if (!columnNumber(line, form, form.wavelength_column, wavelength)
        || !columnNumber(line, form, form.value_column, measured))
        return false;
    // Nanometres are read as they are, bit for bit; Ångström divided by 10
    // (one rounding, where times 0.1 would be two), other units multiplied.
    wavelength_nm = form.nm_per_unit == 1 ? wavelength
                    : form.nm_per_unit < 1 ? wavelength / (1 / form.nm_per_unit)
                                           : wavelength * form.nm_per_unit;
    return true;
}

std::string delimitedNote(const std::string& name, const DelimitedForm& form)
{
    auto column = [](int j, const std::string& header) {
        return header.empty() ? formatText("column %d", j + 1) : formatText("column %d \"%s\"", j + 1, header.c_str());
    };
    const std::string unit =
        form.nm_per_unit == 1 ? "" : formatText(" (in %s, converted to nm)", form.unit);
    return formatText("holvane: read %s as %s-separated values with decimal %s: wavelength from %s%s, measured value"
                      " from %s\n",
                      name.c_str(), separatorName(form.separator), form.decimal_comma ? "commas" : "points",
                      column(form.wavelength_column, form.wavelength_header).c_str(), unit.c_str(),
                      column(form.value_column, form.value_header).c_str());
}

} // namespace holvane
