// The model parameter set: the one piece of state the whole program
// shares, with static storage for the life of the process and the
// built-in values below until the parameter file is read; and the table of
// the parameter file's rows, which says for each row where its value lives,
// what it is called, in which unit the file holds it and how it is
// converted into the model's units and back.
//
// The ten configured values and z_rad are set by setParameter, one row of
// the parameter file at a time, from the file's units: the row's value is
// stored and then converted in place, so that while it converts D, HA and
// HR hold kilometres and z_max degrees. Inside the model angles are in
// radians, heights and distances in metres and wavelengths in micrometres.
//
// lambda_um is the wavelength of the single-wavelength model functions
// (TauR(), TauA(), T, ksca, f, calcResult), set by whoever calls them; the
// program itself integrates through calcResults and exactResults, which
// take a snapshot of the set and their wavelengths as arguments and only
// read it. lambda_nm is the wavelength of the spectrum line being written.
#pragma once

extern double z_deg;     // zenith angle of the spectrometer's line of sight [deg]
extern double D;         // distance from the spectrometer to the light source [m]
extern double z_max;     // shielding zenith angle, upper limit of the response integral [rad]
extern double TAU_A0;    // aerosol optical depth at the reference wavelength
extern double LAMBDA_0;  // reference wavelength of the aerosol optical depth [um]
extern double ALPHA;     // Angstrom exponent of the aerosol optical depth
extern double ASY;       // asymmetry coefficient of the aerosol phase function
extern double HA;        // characteristic height of the aerosol layer [m]
extern double HR;        // characteristic height of the molecular atmosphere [m]
extern double Q_0;       // scaling factor of the corrected spectrum
extern double z_rad;     // z_deg in radians
extern double lambda_nm; // wavelength of the spectrum line being written [nm]
extern double lambda_um; // wavelength of the single-wavelength model functions [um]

constexpr double PI = 3.141592653589793;

// How a row's value in the file's units becomes the model's, and back.
enum class Conversion {
    none,
    sight_degrees,     // z_rad = (z_deg / 180) pi; z_deg itself stays in degrees
    shielding_degrees, // z_max = z_max 0.017453292519943295 (the double nearest pi / 180)
    kilometres,        // metres = kilometres 1000
};

// One row of the parameter file.
struct ParameterRow {
    double* value;         // the parameter the row sets
    const char* key;       // a short name in the file's unit, for programs that set the rows
    const char* label;     // as the echo and the header block name it
    const char* unit;      // the file's unit, as the header block marks it
    bool unit_in_echo;     // whether the echo marks it too (not the scaling factor's "[-]")
    const char* format;    // printf's conversion of the shown value
    Conversion conversion;
    double built_in;       // the value in the file's units until the file is read
};

// The rows 1 to 10, in the file's order: PARAMETER_TABLE[row - 1].
constexpr int PARAMETER_ROWS = 10;
extern const ParameterRow PARAMETER_TABLE[PARAMETER_ROWS];

// Sets row 1 to 10 from its value in the parameter file's units and
// converts it into the model's; row 1 sets z_rad as well. The program's
// reading of the parameter file and every other way of setting the
// parameters go through here.
void setParameter(int row, double value);

// Row 1 to 10's value in the file's units, computed afresh from the
// stored value (D / 1000, (z_max / pi) 180), never copied from the file.
double shownParameter(int row);

// Puts the whole set back to its built-in values, for a process that runs
// the program more than once.
void resetParameters();
