#include "config.h"
#include "platform.h"
#include "spectrum.h"

namespace holvane {

namespace {

// One row as "label: value unit"; the scaling factor in "%g" form, and with
// the dimensionless mark only in the header.
std::string rowText(const char* prefix, const Model& m, int row, bool header)
{
    const ParameterRow& r = PARAMETER_TABLE[row - 1];
    return formatText("%s%s: %s%s%s\n", prefix, r.label, formatted(r.format, shownParameter(m, row)).c_str(),
                      header || r.unit_in_echo ? " " : "", header || r.unit_in_echo ? r.unit : "");
}

const char* const SEPARATOR =
    "# --------------------------------------------------------------------\n";

} // namespace

ParameterFile readParameterFile(std::FILE* in)
{
    ParameterFile file;
    LineReader reader{in};
    std::string line;
    for (int row = 1; row <= PARAMETER_ROWS; ++row) {
        const bool read = readLine(reader, line);
        file.encoding = reader.encoding;
        // A row must hold its own number: taking it from a later line, or
        // keeping the built-in value, would run with a configuration
        // nobody wrote.
        double value;
        int end = -1;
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
            file.parameters.*PARAMETER_TABLE[row - 1].given = value;
            const std::size_t start = line.find_first_not_of(" \t\r\n\f\v");
            file.written[row - 1] = line.substr(start, static_cast<std::size_t>(end) - start);
            continue;
        }
        file.bad_row = row;
        return file;
    }
    return file;
}

std::string echoText(const ParameterFile& file)
{
    std::string text = "Reading the parameters...\n";
    const int rows_read = file.bad_row == 0 ? PARAMETER_ROWS : file.bad_row - 1;
    const Model m = modelOf(file.parameters);
    for (int row = 1; row <= rows_read; ++row)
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
    for (int row = 0; row < PARAMETER_ROWS; ++row)
        text += formatText("%-24s %s %s\n", numbers[row].c_str(), PARAMETER_TABLE[row].label, PARAMETER_TABLE[row].unit);
    return text;
}

} // namespace holvane
