// The parameter file: ten rows, one number at the start of each line, in the
// file's units (degrees, kilometres, micrometres); the rest of a line is a
// remark.
#include "holvane.h"

namespace {

struct Row {
    double* value;
    const char* label;
    const char* unit; // what follows the shown value in the echo and header
};

const Row ROWS[PARAMETER_ROWS] = {
    {&z_deg, "Zenith angle of the spectrometer", " [deg]"},
    {&D, "Distance to the light source", " [km]"},
    {&z_max, "Shielding zenith angle", " [deg]"},
    {&TAU_A0, "Aerosol optical depth at reference wavelength", " [-]"},
    {&LAMBDA_0, "Reference wavelength", " [mkm]"},
    {&ALPHA, "Angstrom exponent", " [-]"},
    {&ASY, "Coefficient of asymmetry", " [-]"},
    {&HA, "Characteristic height of the aerosol layer", " [km]"},
    {&HR, "Characteristic height of the molecular atmosphere", " [km]"},
    {&Q_0, "Scaling factor of the corrected spectrum", ""},
};

// The value in the file's units, computed afresh from the internal one.
double shown(int row)
{
    switch (row) {
    case 2: return D / 1000;
    case 3: return (z_max / PI) * 180;
    case 8: return HA / 1000;
    case 9: return HR / 1000;
    default: return *ROWS[row - 1].value;
    }
}

// One row as "label: value unit"; the scaling factor in "%g" form, and with
// the dimensionless mark only in the header.
void printRow(std::FILE* out, const char* prefix, int row, bool header)
{
    const Row& r = ROWS[row - 1];
    const char* unit = row == 10 && header ? " [-]" : r.unit;
    std::fprintf(out, "%s%s: %s%s\n", prefix, r.label,
                 formatted(row == 10 ? "%g" : "%f", shown(row)).c_str(), unit);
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
        int end = 0;
        if (!read) {
            file.fault = reader.error != 0 ? RowFault::read_error : RowFault::missing;
            file.error = reader.error;
        } else if (std::sscanf(line.c_str(), "%lf%n", &value, &end) != 1) {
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
            file.values[row - 1] = value;
            continue;
        }
        file.bad_row = row;
        return file;
    }
    return file;
}

ParameterFile readParameters(std::FILE* in)
{
    std::printf("Reading the parameters...\n");
    const ParameterFile file = readParameterFile(in);
    const int rows_read = file.bad_row == 0 ? PARAMETER_ROWS : file.bad_row - 1;
    for (int row = 1; row <= rows_read; ++row) {
        setParameter(row, file.values[row - 1]);
        printRow(stdout, "", row, false);
    }
    return file;
}

std::string rowNote(const ParameterFile& file)
{
    if (file.encoding == Encoding::utf16)
        return utf16Note(CONFIG_NAME, file.encoding);
    if (file.fault == RowFault::decimal_comma)
        return note("holvane: row %d of %s has a decimal comma; write it as \"%s\"\n", file.bad_row,
                    CONFIG_NAME, file.written_as.c_str());
    return "";
}

void writeHeaderBlock(std::FILE* out)
{
    std::fputs(SEPARATOR, out);
    std::fputs("# Spectrum corrected by 'holvane'-program\n# Parameters:\n", out);
    for (int row = 1; row <= PARAMETER_ROWS; ++row)
        printRow(out, "# ", row, true);
    std::fputs(SEPARATOR, out);
}
