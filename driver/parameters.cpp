/*
 * Holds the model's parameter set as plain globals, with a table that ties each row of the
 * parameter file to its variable and its conversion. setParameter carries a value from the file's
 * units into the model's and shownParameter carries it back, both led by the row's conversion. A
 * copy of the starting values, taken before main runs, lets resetParameters undo later settings.
 */
#include "parameters.h"

#include <cstddef>

// Built-in values, in force until the parameter file is read.
double z_deg = 60;
double D = 8000;
double z_max = PI;
double TAU_A0 = 0.4;
double LAMBDA_0 = 0.5;
double ALPHA = 1.0;
double ASY = 0.9;
double HA = 2000;
double HR = 8000;
double Q_0 = 100000;
double z_rad = 0;
double lambda_nm = 0;
double lambda_um = 0;

namespace {

// The whole set as it starts, for a process that runs the program more
// than once (the web page).
double* const SET[] = {&z_deg, &D, &z_max, &TAU_A0, &LAMBDA_0, &ALPHA, &ASY,
                       &HA,    &HR, &Q_0,  &z_rad,  &lambda_nm, &lambda_um};
// The constructor copies the globals after they have their constant starting values and before
// main can change them. A variable left out of SET is neither copied here nor reset.
const struct Initial {
    double values[sizeof SET / sizeof SET[0]];
    Initial()
    {
        for (std::size_t i = 0; i < sizeof SET / sizeof SET[0]; ++i)
            values[i] = *SET[i];
    }
} INITIAL;

} // namespace

void resetParameters()
{
    for (std::size_t i = 0; i < sizeof SET / sizeof SET[0]; ++i)
        *SET[i] = INITIAL.values[i];
}

// The last column repeats the starting values above in the file's units, so the two must agree: 8
// km here is D = 8000, and 180 degrees is z_max = PI.
const ParameterRow PARAMETER_TABLE[PARAMETER_ROWS] = {
    {&z_deg, "zenith_deg", "Zenith angle of the spectrometer", "[deg]", true, "%f",
     Conversion::sight_degrees, 60},
    {&D, "distance_km", "Distance to the light source", "[km]", true, "%f", Conversion::kilometres, 8},
    {&z_max, "shielding_deg", "Shielding zenith angle", "[deg]", true, "%f",
     Conversion::shielding_degrees, 180},
    {&TAU_A0, "aerosol_depth", "Aerosol optical depth at reference wavelength", "[-]", true, "%f",
     Conversion::none, 0.4},
    {&LAMBDA_0, "reference_wavelength_um", "Reference wavelength", "[mkm]", true, "%f",
     Conversion::none, 0.5},
    {&ALPHA, "angstrom_exponent", "Angstrom exponent", "[-]", true, "%f", Conversion::none, 1},
    {&ASY, "asymmetry", "Coefficient of asymmetry", "[-]", true, "%f", Conversion::none, 0.9},
    {&HA, "aerosol_height_km", "Characteristic height of the aerosol layer", "[km]", true, "%f",
     Conversion::kilometres, 2},
    {&HR, "molecular_height_km", "Characteristic height of the molecular atmosphere", "[km]", true,
     "%f", Conversion::kilometres, 8},
    {&Q_0, "scale", "Scaling factor of the corrected spectrum", "[-]", false, "%g", Conversion::none,
     100000},
};

void setParameter(int row, double value)
{
    // Rows count from 1 and the index is not checked, so callers must keep to 1 to 10.
    const ParameterRow& r = PARAMETER_TABLE[row - 1];
    double& v = *r.value;
    v = value;
    // The two angles are converted differently on purpose: the reference
    // results depend on both roundings.
    switch (r.conversion) {
    // Reads z_deg, which the assignment above has just set through row 1's pointer; 60 gives about
    // 1.0472.
    case Conversion::sight_degrees: z_rad = (z_deg / 180) * PI; break;
    case Conversion::shielding_degrees: v = v * 0.017453292519943295; break;
    case Conversion::kilometres: v = v * 1000; break;
    case Conversion::none: break;
    }
}

double shownParameter(int row)
{
    const ParameterRow& r = PARAMETER_TABLE[row - 1];
    switch (r.conversion) {
    case Conversion::shielding_degrees: return (*r.value / PI) * 180;
    case Conversion::kilometres: return *r.value / 1000;
    case Conversion::sight_degrees:
    case Conversion::none: break;
    }
    return *r.value;
}
