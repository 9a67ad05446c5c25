// The model's parameter set as a value: the ten configured values as the
// parameter file holds them (degrees, kilometres, micrometres), their
// built-in values, and the same set in the model's units (radians, metres,
// micrometres) with what every integration derives from it once. Whoever
// integrates is handed a Model; nothing of it lives at file scope, so any
// number of threads, Python calls and page runs integrate side by side.
//
// The table of the parameter file's rows says for each row where its value
// goes, what it is called, in which unit the file holds it and how it is
// shown back.
#pragma once

#include "phase.h"

namespace holvane {

constexpr double PI = 3.141592653589793;
constexpr double FOUR_PI = 12.566370614359172;

// The ten configured values in the parameter file's units, with the
// built-in values that hold where nothing has set them.
struct Parameters {
    double z_deg = 60;      // zenith angle of the spectrometer's line of sight [deg]
    double D_km = 8;        // distance from the spectrometer to the light source [km]
    double z_max_deg = 180; // shielding zenith angle: the largest emission zenith angle [deg]
    double TAU_A0 = 0.4;    // aerosol optical depth at the reference wavelength
    double LAMBDA_0 = 0.5;  // reference wavelength of the aerosol optical depth [um]
    double ALPHA = 1;       // Angstrom exponent of the aerosol optical depth
    double ASY = 0.9;       // asymmetry coefficient of the aerosol phase function
    double HA_km = 2;       // characteristic height of the aerosol layer [km]
    double HR_km = 8;       // characteristic height of the molecular atmosphere [km]
    double Q_0 = 100000;    // scaling factor of the corrected spectrum
};

// An angle as whole quarter turns and a rest in radians, quarters pi/2 +
// rest: an angle near a right angle keeps its distance from it to the last
// bit, where the angle itself in radians would round it to 2e-16.
struct Quarters {
    int quarters;
    double rest; // [rad], at most pi/4 from 0
};

// An angle in degrees as quarters: the nearest multiple of 90 degrees taken
// off exactly (Sterbenz's lemma), the rest times pi/180 rounded once. For
// |deg| of 2^30 or more, or no finite number, quarters 0 and deg pi/180.
Quarters quartersOfDegrees(double deg);

// The quarters of an angle of quarters 90 + rest_deg degrees, the rest
// exact in degrees: its radians rounded once.
Quarters quartersOf(int quarters, double rest_deg);

// The count of quarter turns nearest an angle in degrees, below 2^30 [deg],
// halves away from 0.
double nearestQuarters(double deg);

// The difference b - a of two angles, rounded once in all but the last few
// bits: exact where both have the same quarters.
double angleBetween(const Quarters& a, const Quarters& b);

// The set in the model's units, as every model function reads it.
struct Model {
    double z_deg;    // zenith angle of the line of sight, kept in degrees [deg]
    double z_rad;    // the same in radians [rad]
    double D;        // distance to the light source [m]
    double z_max;    // shielding zenith angle, upper limit of the response integral [rad]
    double TAU_A0, LAMBDA_0, ALPHA, ASY;
    double HA;       // characteristic height of the aerosol layer [m]
    double HR;       // characteristic height of the molecular atmosphere [m]
    double Q_0;
    double a, b;     // the response integral's limits (lowerLimit(), z_max)
    double tan_z;    // tan z_rad
    double sec_z;    // 1 / cos z_rad
    double cos_z;    // cos z_rad
    double HR_4pi;   // HR 4 pi
    double HA_4pi;   // HA 4 pi
    double psi_0;    // pi - z_rad: the scattering angle of the ray at theta = 0
    HenyeyGreenstein hg;
    // The exact integration's angles, each from its degrees with no rounding
    // to radians before the quarters are taken off: the line of sight's,
    // its cosine and secant, and the ends of the integral, max(-z, -z_max)
    // and z_max (compared in degrees).
    Quarters sight;
    double cos_sight, sec_sight;
    Quarters lower, upper;
    // The set it was made of, in the file's units: the notes show a value
    // as the file wrote it, and the causes put rows back from it.
    Parameters given;
};

// The response integral's lower limit, max(-z_rad, -z_max): rays beyond
// -z_rad run away from the line of sight and never meet it.
inline double lowerLimit(double z_rad, double z_max)
{
    return z_rad > z_max ? -z_max : -z_rad;
}

// The set in the model's units. The two angles are converted differently
// on purpose, since the reference results depend on both roundings:
//   z_rad = (z_deg / 180) pi
//   z_max = z_max_deg 0.017453292519943295   (the double nearest pi / 180)
//   D, HA, HR = kilometres 1000
Model modelOf(const Parameters& p);

// The same with the exact integration's angles given: the line of sight's
// and the shielding angle's as the parameter file writes them, where each
// row's double would round a written 89.999999 by 7e-15 degrees.
Model modelOf(const Parameters& p, const Quarters& sight, const Quarters& shielding);

// How a row's value is shown back in the file's units.
enum class Conversion {
    none,
    sight_degrees,     // z_deg, which stays in degrees
    shielding_degrees, // (z_max / pi) 180
    kilometres,        // metres / 1000
};

// Where a row's value, in the file's units, is what the model describes:
// from low to high, each end in or out, and not 0 where nonzero says so.
// Out of it a run still runs, but its numbers are not the scattered light
// of any lamps.
struct Domain {
    double low;
    bool low_in;
    double high;
    bool high_in;
    bool nonzero;
    const char* assumes; // what the model assumes there
};

// One row of the parameter file.
struct ParameterRow {
    double Parameters::*given; // where the row's value goes, in the file's units
    double Model::*held;       // where the model holds it, in its units
    const char* key;           // a short name in the file's unit, for programs that set the rows
    const char* label;         // as the echo and the header block name it
    const char* unit;          // the file's unit, as the header block marks it
    bool unit_in_echo;         // whether the echo marks it too (not the scaling factor's "[-]")
    const char* format;        // printf's conversion of the shown value
    Conversion conversion;
    Domain domain;
    const char* meaning;       // what it is, with its unit: Python's field and the example's remark
    // A row added after parameter files were written: a file that ends
    // before it still reads, and the row keeps its built-in value (as do
    // the rows after it). The ten first rows are every file's.
    bool added_later = false;
};

// The rows 1 to 10, in the file's order: PARAMETER_TABLE[row - 1].
constexpr int PARAMETER_ROWS = 10;
extern const ParameterRow PARAMETER_TABLE[PARAMETER_ROWS];

// Row 1 to 10's value in the file's units, computed afresh from the model's
// value (D / 1000, (z_max / pi) 180), never copied from the file.
double shownParameter(const Model& m, int row);

// The row, 1 to 10, whose value the model holds in this member, or 0: so
// that code names a row by what it is, never by its number.
int rowHeldIn(double Model::*held);

// The value in the file's units of the row the model holds in this member
// (shownParameter(m, &Model::z_max), the shielding angle in degrees).
double shownParameter(const Model& m, double Model::*held);

// Row 1 to 10's value as the set of the model gave it (the file's double,
// 7.290618 where the model's radians show back as 7.290618000000001).
double writtenParameter(const Model& m, int row);
inline double writtenParameter(const Model& m, double Model::*held)
{
    return writtenParameter(m, rowHeldIn(held));
}

// An angle in radians shown in degrees, as the echo and the notes show the
// shielding angle: (rad / pi) 180.
inline double degreesOf(double rad)
{
    return (rad / PI) * 180;
}

// Whether a value in the file's units lies in the domain (a not-a-number
// never does).
bool inDomain(const Domain& domain, double value);

// The first row, 1 to 10, whose value in m lies outside its domain, from
// row `from` on; 0 where there is none.
int outOfDomain(const Model& m, int from = 1);

} // namespace holvane
