// The model parameter set: the one piece of state the whole program
// shares, with static storage for the life of the process and the
// built-in values below until the parameter file is read.
//
// The ten configured values and z_rad are set by setParameter, one row of
// the parameter file at a time, from the file's units: the row's value is
// stored and then converted in place, so that while it converts D, HA and
// HR hold kilometres and z_max degrees. Inside the model angles are in
// radians, heights and distances in metres and wavelengths in micrometres.
//
// lambda_um is the wavelength of the single-wavelength model functions
// (TauR(), TauA(), T, ksca, f, calcResult), set by whoever calls them; the
// program itself integrates through calcResults, which takes its
// wavelengths as arguments and only reads the set. lambda_nm is the
// wavelength of the spectrum line being written.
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

// The rows of the parameter file, one per configured value, in the order
// of the declarations above.
constexpr int PARAMETER_ROWS = 10;

// Sets row 1 to 10 from its value in the parameter file's units (degrees,
// kilometres, micrometres) and converts it into the model's; row 1 sets
// z_rad as well. The program's reading of the parameter file and every
// other way of setting the parameters go through here.
void setParameter(int row, double value);
