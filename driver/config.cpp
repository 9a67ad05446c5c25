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

const Row ROWS[10] = {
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

// From the file's units to the model's. The two angles are converted
// differently on purpose: earlier results depend on both roundings.
void toInternal(int row)
{
    switch (row) {
    case 1: z_rad = (z_deg / 180) * PI; break;
    case 2: D = D * 1000; break;
    case 3: z_max = z_max * 0.017453292519943295; break;
    case 8: HA = HA * 1000; break;
    case 9: HR = HR * 1000; break;
    default: break;
    }
}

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

int readParameters(std::FILE* in)
{
    std::printf("Reading the parameters...\n");
    std::string line;
    for (int row = 1; row <= 10; ++row) {
        // A row must hold its own number: taking it from a later line, or
        // keeping the built-in value, would run with a configuration
        // nobody wrote.
        if (!readLine(in, line) || std::sscanf(line.c_str(), "%lf", ROWS[row - 1].value) != 1)
            return row;
        toInternal(row);
        printRow(stdout, "", row, false);
    }
    return 0;
}

void writeHeaderBlock(std::FILE* out)
{
    std::fputs(SEPARATOR, out);
    std::fputs("# Spectrum corrected by 'holvane'-program\n# Parameters:\n", out);
    for (int row = 1; row <= 10; ++row)
        printRow(out, "# ", row, true);
    std::fputs(SEPARATOR, out);
}
