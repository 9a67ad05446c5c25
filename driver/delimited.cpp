// Spectra as spectrometers' software exports them, read as they are or
// refused.
#include "delimited.h"
#include "files.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace holvane {

namespace {

bool space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// line[at, end) without the blanks and the line break around it.
std::string trimmed(const std::string& line, std::size_t at, std::size_t end)
{
    while (at < end && space(line[at]))
        ++at;
    while (end > at && space(line[end - 1]))
        --end;
    return line.substr(at, end - at);
}

bool blankLine(const std::string& line)
{
    return std::all_of(line.begin(), line.end(), space);
}

// A line that can be neither data nor a header: blank, or a comment.
bool quiet(const std::string& line)
{
    return line.empty() || line[0] == '#' || blankLine(line);
}

// The fields of a line between its separators, each trimmed, without the
// empty ones at its end: "350;12;" is the two fields of "350;12". With ' ',
// the runs of blanks and tabs separate.
std::vector<std::string> fieldsOf(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    if (separator == ' ') {
        for (std::size_t at = 0; at < line.size();) {
            while (at < line.size() && space(line[at]))
                ++at;
            std::size_t end = at;
            while (end < line.size() && !space(line[end]))
                ++end;
            if (end > at)
                fields.push_back(line.substr(at, end - at));
            at = end;
        }
        return fields;
    }
    for (std::size_t at = 0;;) {
        const std::size_t end = std::min(line.find(separator, at), line.size());
        fields.push_back(trimmed(line, at, end));
        if (end == line.size())
            break;
        at = end + 1;
    }
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    return fields;
}

// A header's names between blanks: a unit in brackets or parentheses goes
// with the name before it ("Wavelength [nm]  Counts" is two names).
std::vector<std::string> blankNamesOf(const std::string& line)
{
    if (line.find('\t') != std::string::npos)
        return fieldsOf(line, '\t');
    std::vector<std::string> names;
    for (const std::string& word : fieldsOf(line, ' ')) {
        if (!names.empty() && (word[0] == '[' || word[0] == '('))
            names.back() += " " + word;
        else
            names.push_back(word);
    }
    return names;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool notANumberOrInfinity(const std::string& field)
{
    std::string h = lower(field);
    if (!h.empty() && (h[0] == '-' || h[0] == '+'))
        h.erase(0, 1);
    return h == "nan" || h == "inf" || h == "infinity";
}

// What mark a field that looks like a number has: '.' or ',' between or
// before its digits, 0 for none (NaN and infinities too), or 'x' where it
// does not look like a number.
char markOf(const std::string& field)
{
    if (notANumberOrInfinity(field))
        return 0;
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

// The words of a lower-cased header: runs of letters and digits (and of
// the bytes of other scripts' letters).
std::vector<std::string> wordsOf(const std::string& h)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : h) {
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// What a header says its column holds.
enum class Names : char { nothing, wavelength, axis, unread_axis, pixel, value, beside };

struct ColumnName {
    Names names = Names::nothing;
    double nm_per_unit = 1, nm_over_unit = 0;
    const char* unit = "nm";
    const char* axis = "";
    std::string why; // why an axis is not read
};

// The units of a spectral axis, in the spellings that exports use: a
// wavelength's nanometres per unit, or for a frequency, a wave number or
// an energy the constant over it (c, 1 and hc, in nanometres).
struct Unit {
    const char* text;
    bool exact_case;
    double nm_per_unit, nm_over_unit;
    const char* name;
    const char* axis;
    bool only_marked; // a letter that is also a word ("A", "m"): a unit only in brackets or alone
};

const Unit UNITS[] = {
    {"nm", false, 1, 0, "nm", "", false},
    {"nanometer", false, 1, 0, "nm", "", false},
    {"nanometers", false, 1, 0, "nm", "", false},
    {"nanometre", false, 1, 0, "nm", "", false},
    {"nanometres", false, 1, 0, "nm", "", false},
    {"\xC3\xA5", false, 0.1, 0, "\xC3\x85", "", false},  // å, and Å lower-cased
    {"\xC3\x85", false, 0.1, 0, "\xC3\x85", "", false},  // Å
    {"\xE2\x84\xAB", false, 0.1, 0, "\xC3\x85", "", false}, // the Ångström sign
    {"a", false, 0.1, 0, "\xC3\x85", "", true},
    {"aa", false, 0.1, 0, "\xC3\x85", "", true},
    {"angstrom", false, 0.1, 0, "\xC3\x85", "", false},
    {"angstroms", false, 0.1, 0, "\xC3\x85", "", false},
    {"angstroem", false, 0.1, 0, "\xC3\x85", "", false},
    {"\xC3\xA5ngstr\xC3\xB6m", false, 0.1, 0, "\xC3\x85", "", false},
    {"\xC3\xA5ngstr\xC3\xB6ms", false, 0.1, 0, "\xC3\x85", "", false},
    {"\xC2\xB5m", false, 1000, 0, "\xC2\xB5m", "", false}, // µm, the micro sign
    {"\xCE\xBCm", false, 1000, 0, "\xC2\xB5m", "", false}, // μm, the Greek mu
    {"um", false, 1000, 0, "\xC2\xB5m", "", false},
    {"micron", false, 1000, 0, "\xC2\xB5m", "", false},
    {"microns", false, 1000, 0, "\xC2\xB5m", "", false},
    {"micrometer", false, 1000, 0, "\xC2\xB5m", "", false},
    {"micrometers", false, 1000, 0, "\xC2\xB5m", "", false},
    {"micrometre", false, 1000, 0, "\xC2\xB5m", "", false},
    {"micrometres", false, 1000, 0, "\xC2\xB5m", "", false},
    {"mm", false, 1e6, 0, "mm", "", true},
    {"cm", false, 1e7, 0, "cm", "", true},
    {"m", false, 1e9, 0, "m", "", true},
    // Taken in any case but MHz (not mHz) and meV, keV (not MeV): exact_case.
    {"MHz", true, 0, 2.99792458e11, "MHz", "frequency", false},
    {"hz", false, 0, 2.99792458e17, "Hz", "frequency", false},
    {"khz", false, 0, 2.99792458e14, "kHz", "frequency", false},
    {"ghz", false, 0, 2.99792458e8, "GHz", "frequency", false},
    {"thz", false, 0, 299792.458, "THz", "frequency", false},
    {"phz", false, 0, 299.792458, "PHz", "frequency", false},
    {"cm-1", false, 0, 1e7, "cm-1", "wave number", false},
    {"cm^-1", false, 0, 1e7, "cm-1", "wave number", false},
    {"cm^(-1)", false, 0, 1e7, "cm-1", "wave number", false},
    {"1/cm", false, 0, 1e7, "cm-1", "wave number", false},
    {"cm\xE2\x81\xBB\xC2\xB9", false, 0, 1e7, "cm-1", "wave number", false}, // cm⁻¹
    {"m-1", false, 0, 1e9, "m-1", "wave number", false},
    {"1/m", false, 0, 1e9, "m-1", "wave number", false},
    {"meV", true, 0, 1239841.9843320027, "meV", "energy", false},
    {"keV", true, 0, 1.2398419843320025, "keV", "energy", false},
    {"ev", false, 0, 1239.8419843320025, "eV", "energy", false},
};

// The unit that a piece of a header is, or null.
const Unit* unitNamed(const std::string& text, bool marked)
{
    const std::string t = trimmed(text, 0, text.size());
    const std::string l = lower(t);
    for (const Unit& u : UNITS)
        if ((u.exact_case ? t == u.text : l == u.text) && (marked || !u.only_marked))
            return &u;
    return nullptr;
}

// The unit a header gives its column: the first known unit in its
// brackets or parentheses or after a slash ("Wavelength/nm"), the whole
// header ("nm"), or its last word ("wavelength_nm"). unknown says that it
// holds a bracket that is no unit this program knows.
const Unit* unitOf(const std::string& header, bool& unknown)
{
    std::vector<std::string> marked;
    for (std::size_t at = 0; (at = header.find_first_of("[(", at)) != std::string::npos;) {
        const std::size_t end = header.find(header[at] == '[' ? ']' : ')', at);
        if (end == std::string::npos)
            break;
        marked.push_back(header.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    unknown = !marked.empty();
    const std::size_t slash = header.find('/');
    if (slash != std::string::npos && header.find('/', slash + 1) == std::string::npos && slash > 0
        && std::isalpha(static_cast<unsigned char>(header[slash - 1])))
        marked.push_back(header.substr(slash + 1));
    for (const std::string& text : marked)
        if (const Unit* u = unitNamed(text, true))
            return u;
    // A header that is a unit alone names it, but a letter alone ("A") is
    // a name.
    if (const Unit* u = unitNamed(header, false))
        return u;
    std::string last = header;
    const std::size_t cut = header.find_last_of(" _");
    if (cut != std::string::npos)
        last = header.substr(cut + 1);
    if (const Unit* u = unitNamed(last, false)) {
        unknown = false;
        return u;
    }
    return nullptr;
}

bool hasWord(const std::vector<std::string>& words, std::initializer_list<const char*> whole)
{
    for (const std::string& w : words)
        for (const char* name : whole)
            if (w == name)
                return true;
    return false;
}

bool hasPart(const std::string& h, std::initializer_list<const char*> parts)
{
    for (const char* part : parts)
        if (h.find(part) != std::string::npos)
            return true;
    return false;
}

// What a column's header says it holds, in the words exports use.
ColumnName nameOf(const std::string& header)
{
    ColumnName c;
    const std::string text = asUtf8(header);
    const std::string h = lower(text);
    const std::vector<std::string> words = wordsOf(h);
    bool unknown = false;
    const Unit* unit = unitOf(text, unknown);
    const bool wavelength = hasPart(h, {"wavelength", "wave length", "lambda", "\xCE\xBB", "wellenl"})
                            || hasWord(words, {"wl", "wave", "lam"});
    const bool axis = hasPart(h, {"frequen", "wavenumber", "wave number", "energ"});
    const auto set = [&](const Unit* u) {
        c.nm_per_unit = u->nm_per_unit;
        c.nm_over_unit = u->nm_over_unit;
        c.unit = u->name;
        c.axis = u->axis;
        c.names = u->axis[0] ? Names::axis : Names::wavelength;
    };
    if (hasPart(h, {"pixel", "index", "channel"}) || hasWord(words, {"pix", "px", "idx", "ch", "bin", "no", "nr"})
        || h == "#") {
        if (!wavelength) {
            c.names = Names::pixel;
            return c;
        }
    }
    if (hasPart(h, {"raman", "shift"})) {
        c.names = Names::unread_axis;
        c.why = "a Raman shift, which needs the laser's wavelength to be a wavelength";
        return c;
    }
    if (wavelength || axis) {
        if (unit && (unit->axis[0] != 0) == (axis && !wavelength)) {
            set(unit);
        } else if (!unit && !unknown && wavelength) {
            c.names = Names::wavelength; // a wavelength without a unit is in nanometres
        } else {
            c.names = Names::unread_axis;
            c.why = unit ? formatText("a %s in %s", axis && !wavelength ? "frequency, wave number or energy" : "wavelength",
                                      unit->name)
                    : unknown ? std::string(wavelength ? "a wavelength" : "a spectral axis")
                                    + " in a unit this program does not know"
                              : "a frequency, wave number or energy without a unit";
        }
        return c;
    }
    const bool value = hasPart(h, {"count", "intensit", "irradiance", "radiance", "value", "signal", "flux", "sample",
                                   "scope", "measure", "spectrum", "power", "subtracted", "corrected", "processed"});
    const bool beside = hasPart(h, {"dark", "reference", "background", "baseline", "uncertaint", "error", "sigma",
                                    "noise", "variance", "mask", "flag", "quality"})
                        || hasWord(words, {"ref", "bg", "bkg", "err", "std", "var", "ivar", "dq"});
    if (value && (!beside || hasPart(h, {"subtracted", "corrected", "processed"}))) {
        c.names = Names::value;
    } else if (beside) {
        c.names = Names::beside;
    } else if (unit) {
        set(unit);
    }
    return c;
}

const char* separatorName(char separator)
{
    return separator == ';' ? "semicolon" : separator == ',' ? "comma" : separator == ' ' ? "blank" : "tab";
}

std::string columnText(int j, const std::string& header)
{
    return header.empty() ? formatText("column %d", j + 1)
                          : formatText("column %d \"%s\"", j + 1, asUtf8(header).c_str());
}

std::string quoted(const std::string& line)
{
    return asUtf8(trimmed(line, 0, line.size()));
}

// Whether the numbers of a wavelength column count pixels: 0 or 1, then
// one more on every line, over three lines or more.
bool countsPixels(const std::vector<double>& column)
{
    if (column.size() < 3 || (column[0] != 0 && column[0] != 1))
        return false;
    for (std::size_t i = 1; i < column.size(); ++i)
        if (column[i] != column[i - 1] + 1)
            return false;
    return true;
}

// How a column that counts pixels begins: "0, 1, 2" or "1, 2, 3".
const char* countingFrom(double first)
{
    return first == 0 ? "0, 1, 2" : "1, 2, 3";
}

const char* const COLUMNS_HINT = "choose the wavelength's and the measured value's columns with --columns W,V";

// A header that names the columns, over data lines of another count.
std::string unlikeNote(long header_line, std::size_t names, std::size_t data_line, std::size_t fields)
{
    return formatText("its header (line %ld) names %ld of its columns, its data lines (line %ld) hold %ld, so it is not"
                      " read: %s",
                      header_line, static_cast<long>(names), static_cast<long>(data_line), static_cast<long>(fields),
                      COLUMNS_HINT);
}

// The rows of a block under a separator: the lines of two numbers or more
// and their fields.
struct Rows {
    std::vector<std::size_t> lines;
    std::vector<std::vector<std::string>> fields;
};

Rows rowsOf(const std::vector<std::string>& lines, std::size_t n, char separator)
{
    Rows rows;
    for (std::size_t i = 0; i < n; ++i) {
        if (quiet(lines[i]))
            continue;
        std::vector<std::string> fields = fieldsOf(lines[i], separator);
        const long numbers = std::count_if(fields.begin(), fields.end(), [](const std::string& f) {
            return markOf(f) != 'x';
        });
        if (fields.size() >= 2 && numbers >= 2) {
            rows.lines.push_back(i);
            rows.fields.push_back(std::move(fields));
        }
    }
    return rows;
}

// The count of fields of the longest run of rows of one form: rows with
// nothing but blank lines and comments between them. The data are that
// run, not the first row that holds two numbers (a "Range [nm];350;650"
// above the header is no data).
std::size_t dataFields(const std::vector<std::string>& lines, const Rows& rows)
{
    std::size_t best = 0, best_length = 0, length = 0;
    for (std::size_t r = 0; r < rows.lines.size(); ++r) {
        bool joined = r > 0 && rows.fields[r].size() == rows.fields[r - 1].size();
        for (std::size_t i = r > 0 ? rows.lines[r - 1] + 1 : 0; joined && i < rows.lines[r]; ++i)
            joined = quiet(lines[i]);
        length = joined ? length + 1 : 1;
        if (length > best_length) {
            best_length = length;
            best = rows.fields[r].size();
        }
    }
    return best;
}

// The header row above the data: the nearest line before them that is
// neither blank nor a comment, or "" for none.
std::string headerAbove(const std::vector<std::string>& lines, std::size_t start, long& number)
{
    for (std::size_t i = start; i-- > 0;)
        if (!quiet(lines[i])) {
            number = static_cast<long>(i) + 1;
            return lines[i];
        }
    number = 0;
    return "";
}

// A header's columns as the first data row shows them: what each name
// says, and which of the row's fields are numbers.
struct Columns {
    const std::vector<std::string>& header;
    long header_line;
    std::vector<ColumnName> names;
    std::vector<int> numeric;
    bool named = false; // the header names anything at all

    std::string headerOf(int j) const
    {
        return header.empty() ? std::string() : header[static_cast<std::size_t>(j)];
    }
    std::string text(int j) const { return columnText(j, headerOf(j)); }
    Names kind(int j) const { return names[static_cast<std::size_t>(j)].names; }
    // The numeric columns whose header says this.
    std::vector<int> all(Names which) const
    {
        std::vector<int> found;
        for (int j : numeric)
            if (kind(j) == which)
                found.push_back(j);
        return found;
    }
    std::string both(const std::vector<int>& found, const char* what) const
    {
        return formatText("its header (line %ld) names %s in %s and %s, so it is not read: %s", header_line, what,
                          text(found[0]).c_str(), text(found[1]).c_str(), COLUMNS_HINT);
    }
};

Columns columnsOf(const std::vector<std::string>& header, long header_line, const std::vector<std::string>& data)
{
    Columns c{header, header_line, std::vector<ColumnName>(data.size()), {}, false};
    for (std::size_t j = 0; j < header.size() && j < data.size(); ++j) {
        c.names[j] = nameOf(header[j]);
        c.named = c.named || c.names[j].names != Names::nothing;
    }
    for (std::size_t j = 0; j < data.size(); ++j)
        if (markOf(data[j]) != 'x')
            c.numeric.push_back(static_cast<int>(j));
    return c;
}

// The wavelength's column: the one the header names a wavelength, else a
// spectral axis, else the first numeric column it leaves unnamed (without
// a header, the first of two numeric ones, the second then the value's,
// in value_fallback). "" or why the file is refused.
std::string wavelengthColumn(const Columns& c, int& wavelength, int& value_fallback, bool& by_name)
{
    std::vector<int> named = c.all(Names::wavelength);
    if (named.size() > 1)
        return c.both(named, "a wavelength");
    if (named.empty()) {
        named = c.all(Names::axis);
        for (int j : c.all(Names::unread_axis))
            named.push_back(j);
        if (named.size() > 1)
            return c.both(named, "a spectral axis");
    }
    if (!named.empty()) {
        wavelength = named[0];
        by_name = true;
        return "";
    }
    std::vector<int> open;
    for (int j : c.numeric)
        if (c.kind(j) == Names::nothing)
            open.push_back(j);
    const std::vector<int> pixels = c.all(Names::pixel);
    if (c.named && !pixels.empty() && open.empty())
        return formatText("its header (line %ld) names no wavelength, and %s is a pixel index, not a wavelength: it"
                          " is not read",
                          c.header_line, c.text(pixels[0]).c_str());
    if (open.empty() || (!c.named && c.numeric.size() < 2))
        return formatText("its header (line %ld) names no wavelength: %s", c.header_line, COLUMNS_HINT);
    wavelength = c.named ? open[0] : c.numeric[0];
    if (!c.named)
        value_fallback = c.numeric[1];
    return "";
}

// The measured value's column: the one the header names a value (never
// the wavelength's), else the only numeric column it leaves unnamed, else
// value_fallback. "" or why the file is refused.
std::string valueColumn(const Columns& c, int wavelength, int value_fallback, int& value)
{
    std::vector<int> named = c.all(Names::value);
    named.erase(std::remove(named.begin(), named.end(), wavelength), named.end());
    if (named.size() > 1)
        return c.both(named, "a measured value");
    if (named.size() == 1) {
        value = named[0];
        return "";
    }
    if (value_fallback >= 0) {
        value = value_fallback;
        return "";
    }
    std::vector<int> open;
    for (int j : c.numeric)
        if (j != wavelength && c.kind(j) == Names::nothing)
            open.push_back(j);
    if (open.empty())
        return formatText("its header (line %ld) names no column of measured values: %s", c.header_line,
                          COLUMNS_HINT);
    if (open.size() > 1)
        return formatText("its header (line %ld) names no measured value, and %s and %s could each be it, so it is"
                          " not read: %s",
                          c.header_line, c.text(open[0]).c_str(), c.text(open[1]).c_str(), COLUMNS_HINT);
    value = open[0];
    return "";
}

// Which columns hold the wavelength and the measured value, by the header's
// names where it names them, else the first two numeric ones, or those
// given; and the wavelength's unit from its header. "" or why the file is
// refused.
std::string chooseColumns(const std::vector<std::string>& header, long header_line,
                          const std::vector<std::string>& data, long data_line, const int columns[2],
                          DelimitedForm& form, bool& by_name)
{
    const Columns c = columnsOf(header, header_line, data);
    by_name = false;
    if (columns[0] > 0) {
        for (int k = 0; k < 2; ++k)
            if (columns[k] > static_cast<int>(data.size()))
                return formatText("its data lines hold %ld columns (line %ld): column %d is not among them",
                                  static_cast<long>(data.size()), data_line, columns[k]);
        form.wavelength_column = columns[0] - 1;
        form.value_column = columns[1] - 1;
    } else {
        int value_fallback = -1;
        std::string why = wavelengthColumn(c, form.wavelength_column, value_fallback, by_name);
        if (why.empty())
            why = valueColumn(c, form.wavelength_column, value_fallback, form.value_column);
        if (!why.empty())
            return why;
    }
    const ColumnName& w = c.names[static_cast<std::size_t>(form.wavelength_column)];
    if (w.names == Names::pixel)
        return formatText("%s is a pixel index, not a wavelength: it is not read", c.text(form.wavelength_column).c_str());
    if (w.names == Names::unread_axis)
        return formatText("%s is %s: it is not read", c.text(form.wavelength_column).c_str(), w.why.c_str());
    if (w.names == Names::wavelength || w.names == Names::axis) {
        form.nm_per_unit = w.nm_per_unit;
        form.nm_over_unit = w.nm_over_unit;
        form.unit = w.unit;
        form.axis = w.axis;
    }
    form.wavelength_header = c.headerOf(form.wavelength_column);
    form.value_header = c.headerOf(form.value_column);
    for (int j : {form.wavelength_column, form.value_column})
        if (markOf(data[static_cast<std::size_t>(j)]) == 'x')
            return formatText("%s holds no number at line %ld (\"%s\"): %s", c.text(j).c_str(), data_line,
                              asUtf8(data[static_cast<std::size_t>(j)]).c_str(), COLUMNS_HINT);
    return "";
}

// The decimal mark of the rows of the data's form, from start on; false
// with why where a comma could be either or both marks are used.
bool decimalMarkOf(const std::vector<std::string>& lines, const Rows& rows, std::size_t fields, char separator,
                   bool& commas, std::string& why)
{
    long first_point = 0, first_comma = 0, first = 0;
    for (std::size_t r = 0; r < rows.lines.size(); ++r) {
        if (rows.fields[r].size() != fields)
            continue;
        const long number = static_cast<long>(rows.lines[r]) + 1;
        if (first == 0)
            first = number;
        for (const std::string& field : rows.fields[r]) {
            const char mark = markOf(field);
            if (mark == '.' && first_point == 0)
                first_point = number;
            if (mark == ',' && first_comma == 0)
                first_comma = number;
        }
    }
    commas = first_comma != 0;
    // A comma between values leaves no comma for a decimal mark, and
    // values without a point could be numbers with decimal commas.
    if (separator == ',' && first_point == 0) {
        const std::string& line = lines[static_cast<std::size_t>(first - 1)];
        why = formatText("its commas could separate the values or be their decimal commas (line %ld: \"%s\"),"
                         " so it is not read: write the values with decimal points, or separate them by"
                         " semicolons",
                         first, quoted(line).c_str());
        return false;
    }
    if (first_point != 0 && first_comma != 0) {
        why = formatText("its %ss separate values with both decimal points and decimal commas (line %ld), so"
                         " it is not read",
                         separatorName(separator), std::max(first_point, first_comma));
        return false;
    }
    return true;
}

// The form of a block of blank-separated numbers whose header row names
// its columns, or that --columns reads: plain where neither holds.
FormFound plainFormOf(const std::vector<std::string>& lines, std::size_t n, const std::vector<char>& is_data,
                      const std::vector<double>& wavelengths_nm, const int columns[2], DelimitedForm& form,
                      std::string& why)
{
    const std::size_t start = static_cast<std::size_t>(std::find(is_data.begin(), is_data.begin() + n, 1)
                                                       - is_data.begin());
    const char separator = lines[start].find('\t') != std::string::npos ? '\t' : ' ';
    long header_line = 0;
    const std::string above = headerAbove(lines, start, header_line);
    std::vector<std::string> header = separator == '\t' ? fieldsOf(above, '\t') : blankNamesOf(above);
    const std::vector<std::string> data = fieldsOf(lines[start], separator);
    // A line above blank-separated numbers that does not split into their
    // columns is no header of them ("Wavelength range: 350 - 900 nm"): it
    // is skipped, and the numbers read as they are.
    if (header.size() != data.size())
        header.clear();
    const bool decides = std::any_of(header.begin(), header.end(), [](const std::string& h) {
        const Names k = nameOf(h).names;
        return k == Names::wavelength || k == Names::axis || k == Names::unread_axis || k == Names::pixel;
    });
    if (!decides && columns[0] == 0) {
        std::vector<double> first;
        for (std::size_t i = 0; i < n; ++i)
            if (is_data[i])
                first.push_back(wavelengths_nm[i]);
        if (countsPixels(first)) {
            why = formatText("its first column counts %s, ... (line %ld): a pixel index, not a wavelength, so it is"
                             " not read: %s",
                             countingFrom(first[0]), static_cast<long>(start) + 1, COLUMNS_HINT);
            return FormFound::refused;
        }
        return FormFound::plain;
    }
    form = DelimitedForm{};
    form.separator = separator;
    form.fields = static_cast<int>(data.size());
    form.data_start = start;
    bool by_name = false;
    why = chooseColumns(header, header_line, data, static_cast<long>(start) + 1, columns, form, by_name);
    if (!why.empty())
        return FormFound::refused;
    const Rows rows = rowsOf(lines, n, separator);
    bool commas = false;
    if (!decimalMarkOf(lines, rows, data.size(), separator, commas, why))
        return FormFound::refused;
    form.decimal_comma = commas;
    return FormFound::delimited;
}

// Why the wavelength's column of the rows of the form, from row r on, is a
// pixel index (it counts 0, 1, 2 or 1, 2, 3), or "".
std::string pixelsWhy(const Rows& rows, std::size_t r, std::size_t fields, const DelimitedForm& form)
{
    std::vector<double> first;
    double x;
    for (std::size_t k = r; k < rows.lines.size(); ++k) {
        const std::string& field = rows.fields[k].size() == fields
                                       ? rows.fields[k][static_cast<std::size_t>(form.wavelength_column)]
                                       : std::string();
        if (field.empty() || markOf(field) != 0 || numberAt(field, 0, x) < 0)
            break;
        first.push_back(x);
    }
    if (!countsPixels(first))
        return "";
    return formatText("its %s counts %s, ... (line %ld): a pixel index, not a wavelength, so it is not read: %s",
                      columnText(form.wavelength_column, form.wavelength_header).c_str(), countingFrom(first[0]),
                      static_cast<long>(form.data_start) + 1, COLUMNS_HINT);
}

} // namespace

std::string asUtf8(const std::string& text)
{
    // Valid UTF-8 stays as it is.
    bool valid = true;
    for (std::size_t i = 0; i < text.size() && valid;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        valid = length > 0 && i + length <= text.size() && (length > 1 || c < 0x80) && (c != 0xC0 && c != 0xC1);
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
        i += length;
    }
    if (valid)
        return text;
    std::string utf8;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            utf8 += ch;
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

FormFound formOf(const std::vector<std::string>& lines, std::size_t n, const std::vector<char>& is_data,
                 const std::vector<double>& wavelengths_nm, const int columns[2], DelimitedForm& form,
                 std::string& why)
{
    why.clear();
    if (std::find(is_data.begin(), is_data.begin() + n, 1) != is_data.begin() + n)
        return plainFormOf(lines, n, is_data, wavelengths_nm, columns, form, why);
    for (char separator : {';', '\t', ','}) {
        const Rows rows = rowsOf(lines, n, separator);
        if (rows.lines.empty())
            continue;
        const std::size_t fields = dataFields(lines, rows);
        bool commas = false;
        if (!decimalMarkOf(lines, rows, fields, separator, commas, why))
            return FormFound::unread;
        std::size_t r = 0;
        while (rows.fields[r].size() != fields)
            ++r;
        form = DelimitedForm{};
        form.separator = separator;
        form.decimal_comma = commas;
        form.fields = static_cast<int>(fields);
        form.data_start = rows.lines[r];
        long header_line = 0;
        const std::string above = headerAbove(lines, form.data_start, header_line);
        std::vector<std::string> header = above.empty() ? std::vector<std::string>() : fieldsOf(above, separator);
        if (header.size() != fields) {
            const bool decides = std::any_of(header.begin(), header.end(), [](const std::string& h) {
                return nameOf(h).names != Names::nothing;
            });
            if (decides && header.size() > 0) {
                why = unlikeNote(header_line, header.size(), form.data_start + 1, fields);
                return FormFound::refused;
            }
            header.clear();
        }
        bool by_name = false;
        why = chooseColumns(header, header_line, rows.fields[r], static_cast<long>(form.data_start) + 1, columns, form,
                            by_name);
        if (!why.empty())
            return FormFound::refused;
        // Without a name, a column that counts 0, 1, 2 or 1, 2, 3 is a pixel
        // index.
        if (!by_name && columns[0] == 0 && !(why = pixelsWhy(rows, r, fields, form)).empty())
            return FormFound::refused;
        return FormFound::delimited;
    }
    return FormFound::unread;
}

std::uint8_t shapeOf(const char* first, const char* last, char mark)
{
    const char* p = first;
    if (p < last && (*p == '-' || *p == '+'))
        ++p;
    const char* digits = p;
    while (p < last && *p >= '0' && *p <= '9')
        ++p;
    if (p == last)
        return p > digits ? whole : other_shape;
    const std::ptrdiff_t before = p - digits;
    if (*p != mark || before < 1 || before > 3 || *digits == '0')
        return other_shape;
    const char* after = ++p;
    while (p < last && *p >= '0' && *p <= '9')
        ++p;
    return p == last && p - after == 3 ? grouped : other_shape;
}

namespace {

// The fields [at, end) of a line's two columns, found in one walk over it,
// and its count of fields (the empty ones at its end not counted).
struct Spans {
    std::size_t at[2] = {0, 0}, end[2] = {0, 0};
    bool found[2] = {false, false};
    int fields = 0;
};

void record(Spans& spans, const DelimitedForm& form, int field, std::size_t at, std::size_t end)
{
    const int columns[2] = {form.wavelength_column, form.value_column};
    for (int k = 0; k < 2; ++k)
        if (field == columns[k]) {
            spans.at[k] = at;
            spans.end[k] = end;
            spans.found[k] = true;
        }
}

Spans spansOf(const std::string& line, const DelimitedForm& form)
{
    Spans spans;
    const char* const text = line.data();
    const std::size_t size = line.size();
    int field = 0;
    if (form.separator == ' ') {
        for (std::size_t at = 0; at < size;) {
            while (at < size && space(text[at]))
                ++at;
            std::size_t end = at;
            while (end < size && !space(text[end]))
                ++end;
            if (end > at) {
                record(spans, form, field, at, end);
                spans.fields = ++field;
            }
            at = end;
        }
        return spans;
    }
    for (std::size_t at = 0;;) {
        const void* found = std::memchr(text + at, form.separator, size - at);
        const std::size_t next = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
        std::size_t from = at, end = next;
        while (from < end && space(text[from]))
            ++from;
        while (end > from && space(text[end - 1]))
            --end;
        record(spans, form, field, from, end);
        ++field;
        if (end > from)
            spans.fields = field;
        if (next == size)
            return spans;
        at = next + 1;
    }
}

// The number that fills line[at, end), read in place of the form's
// decimal mark, in a buffer kept from line to line: a long export has
// millions of them.
bool fieldNumber(const std::string& line, std::size_t at, std::size_t end, bool decimal_comma, double& value)
{
    if (at == end)
        return false;
    const char* const first = line.data() + at;
    if (!decimal_comma) {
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

bool delimitedLine(const std::string& line, const DelimitedForm& form, double& wavelength_nm, double& measured,
                   std::uint8_t& shapes)
{
    const Spans s = spansOf(line, form);
    double x;
    if (s.fields != form.fields || !s.found[0] || !s.found[1]
        || !fieldNumber(line, s.at[0], s.end[0], form.decimal_comma, x)
        || !fieldNumber(line, s.at[1], s.end[1], form.decimal_comma, measured))
        return false;
    const char mark = form.decimal_comma ? ',' : '.';
    shapes = static_cast<std::uint8_t>(shapeOf(line.data() + s.at[0], line.data() + s.end[0], mark)
                                       | shapeOf(line.data() + s.at[1], line.data() + s.end[1], mark) << 3);
    // Nanometres are read as they are, bit for bit; Ångström divided by 10
    // (one rounding, where times 0.1 would be two), other units multiplied;
    // a frequency, a wave number or an energy is the constant over it.
    wavelength_nm = form.nm_over_unit != 0 ? form.nm_over_unit / x
                    : form.nm_per_unit == 1 ? x
                    : form.nm_per_unit < 1  ? x / (1 / form.nm_per_unit)
                                            : x * form.nm_per_unit;
    return true;
}

std::string delimitedNote(const std::string& name, const DelimitedForm& form)
{
    const std::string unit =
        form.axis[0] ? formatText(" (%s %s in %s, converted to the wavelength %s in nm)",
                                  form.axis[0] == 'e' ? "an" : "a", form.axis, form.unit,
                                  form.axis[0] == 'f' ? "c/\xCE\xBD" : form.axis[0] == 'w' ? "1/\xCF\x83" : "hc/E")
        : form.nm_per_unit == 1 ? ""
                                : formatText(" (in %s, converted to nm)", form.unit);
    return formatText("holvane: read %s as %s-separated values with decimal %s: wavelength from %s%s, measured value"
                      " from %s\n",
                      name.c_str(), separatorName(form.separator), form.decimal_comma ? "commas" : "points",
                      columnText(form.wavelength_column, form.wavelength_header).c_str(), unit.c_str(),
                      columnText(form.value_column, form.value_header).c_str());
}

std::string groupedWhy(const std::uint8_t shapes[2], const long first_grouped[2], const std::string first_text[2],
                       char mark)
{
    for (int k = 0; k < 2; ++k)
        if ((shapes[k] & whole) && (shapes[k] & grouped) && !(shapes[k] & other_shape))
            return formatText("line %ld (\"%s\") holds a number whose %s could be a decimal %s or a thousands mark,"
                              " among whole numbers in its column, so the file is not read: write its numbers"
                              " without thousands marks",
                              first_grouped[k], quoted(first_text[k]).c_str(), mark == '.' ? "point" : "comma",
                              mark == '.' ? "point" : "comma");
    return "";
}

} // namespace holvane
