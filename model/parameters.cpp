#include "parameters.h"
#include "../numeric/portable.h"

#include <cmath>

namespace holvane {

// pi/180 as a pair.
constexpr double DEGREE_HI = 0.017453292519943295, DEGREE_LO = 2.9486522708701687e-19;

// pi/2 as a pair.
constexpr double QUARTER_HI = 1.5707963267948966, QUARTER_LO = 6.123233995736766e-17;

Quarters quartersOf(int quarters, double rest_deg)
{
    const portable::Pair p = portable::twoProduct(rest_deg, DEGREE_HI);
    return {quarters, p.hi + (p.lo + rest_deg * DEGREE_LO)};
}

double nearestQuarters(double deg)
{
    // Halves away from 0, alike for both signs: -45 and 45 degrees are then
    // the same quarter less and more a rest of 45 degrees, so that a line
    // of sight at -45 whose lamps are shielded at 45 meets an interval of
    // no width, where rounding the two rests differently left 6e-17 rad.
    const double q = std::floor(std::fabs(deg) / 90 + 0.5);
    return deg < 0 ? -q : q;
}

Quarters quartersOfDegrees(double deg)
{
    if (!(std::fabs(deg) < 0x1p30))
        return {0, deg * DEGREE_HI};
    const double q = nearestQuarters(deg);
    return quartersOf(static_cast<int>(q), deg - 90 * q);
}

double angleBetween(const Quarters& a, const Quarters& b)
{
    const double turns = static_cast<double>(b.quarters) - a.quarters;
    const portable::Pair rests = portable::twoSum(b.rest, -a.rest);
    const portable::Pair whole = portable::twoSum(turns * QUARTER_HI, rests.hi);
    return whole.hi + (whole.lo + (rests.lo + turns * QUARTER_LO));
}

Model modelOf(const Parameters& p)
{
    return modelOf(p, quartersOfDegrees(p.z_deg), quartersOfDegrees(p.z_max_deg));
}

Model modelOf(const Parameters& p, const Quarters& sight, const Quarters& shielding)
{
    Model m;
    m.z_deg = p.z_deg;
    m.z_rad = (p.z_deg / 180) * PI;
    m.D = p.D_km * 1000;
    m.z_max = p.z_max_deg * 0.017453292519943295;
    m.TAU_A0 = p.TAU_A0;
    m.LAMBDA_0 = p.LAMBDA_0;
    m.ALPHA = p.ALPHA;
    m.ASY = p.ASY;
    m.HA = p.HA_km * 1000;
    m.HR = p.HR_km * 1000;
    m.Q_0 = p.Q_0;
    m.a = lowerLimit(m.z_rad, m.z_max);
    m.b = m.z_max;
    m.tan_z = std::tan(m.z_rad);
    m.cos_z = std::cos(m.z_rad);
    m.sec_z = 1 / m.cos_z;
    m.HR_4pi = m.HR * FOUR_PI;
    m.HA_4pi = m.HA * FOUR_PI;
    m.psi_0 = PI - m.z_rad;
    m.hg = henyeyGreenstein(m.ASY);
    m.sight = sight;
    // A line of sight exactly on the horizon, where cos z = 0 and the
    // response is 0/0, is taken as its limit from above, at the angle the
    // double nearest pi/2 rounds it to (6e-17 rad above the horizon), as
    // the default integration's radians take it.
    if (m.sight.rest == 0 && m.sight.quarters % 2 != 0)
        m.sight.rest = (m.sight.quarters % 4 + 4) % 4 == 1 ? -QUARTER_LO : QUARTER_LO;
    m.cos_sight = portable::cos(m.sight.rest, m.sight.quarters);
    m.sec_sight = 1 / m.cos_sight;
    m.lower = p.z_deg > p.z_max_deg ? Quarters{-shielding.quarters, -shielding.rest}
                                    : Quarters{-m.sight.quarters, -m.sight.rest};
    m.upper = shielding;
    m.given = p;
    return m;
}

namespace {

// As an excluded end it admits every finite value but not infinity itself, which is how the
// table's rows demand finiteness.
constexpr double INF = HUGE_VAL;

} // namespace

// The shielding angle's domain ends at 90 degrees, but above 90 the
// responses have notes of their own (rays below the horizontal), so its
// row speaks only of angles of 0 or less.
const ParameterRow PARAMETER_TABLE[PARAMETER_ROWS] = {
    {&Parameters::z_deg, &Model::z_deg, "zenith_deg", "Zenith angle of the spectrometer", "[deg]", true, "%f",
     Conversion::sight_degrees,
     {-90, false, 90, false, false, "a line of sight above the horizon, at a zenith angle between -90 and 90 degrees"},
     "zenith angle of the spectrometer's line of sight [deg]"},
    {&Parameters::D_km, &Model::D, "distance_km", "Distance to the light source", "[km]", true, "%f",
     Conversion::kilometres, {0, false, INF, false, false, "a light source at a finite distance above 0"},
     "distance from the spectrometer to the light source [km]"},
    {&Parameters::z_max_deg, &Model::z_max, "shielding_deg", "Shielding zenith angle", "[deg]", true, "%f",
     Conversion::shielding_degrees, {0, false, INF, false, false, "lamps that send light upwards, a finite shielding angle above 0 degrees"},
     "shielding zenith angle, the largest emission zenith angle of the lamps [deg]"},
    {&Parameters::TAU_A0, &Model::TAU_A0, "aerosol_depth", "Aerosol optical depth at reference wavelength",
     "[-]", true, "%f", Conversion::none, {0, true, INF, false, false, "a finite aerosol optical depth of 0 or more"},
     "aerosol optical depth at the reference wavelength [-]"},
    {&Parameters::LAMBDA_0, &Model::LAMBDA_0, "reference_wavelength_um", "Reference wavelength", "[mkm]", true,
     "%f", Conversion::none, {0, false, INF, false, false, "a finite reference wavelength above 0"},
     "reference wavelength of the aerosol optical depth [um]"},
    {&Parameters::ALPHA, &Model::ALPHA, "angstrom_exponent", "Angstrom exponent", "[-]", true, "%f",
     Conversion::none, {-INF, false, INF, false, false, "a finite Angstrom exponent"},
     "Angstrom exponent of the aerosol optical depth [-]"},
    {&Parameters::ASY, &Model::ASY, "asymmetry", "Coefficient of asymmetry", "[-]", true, "%f",
     Conversion::none, {-1, false, 1, false, false, "an asymmetry coefficient between -1 and 1"},
     "asymmetry coefficient of the Henyey-Greenstein phase function [-]"},
    {&Parameters::HA_km, &Model::HA, "aerosol_height_km", "Characteristic height of the aerosol layer", "[km]",
     true, "%f", Conversion::kilometres, {0, false, INF, false, false, "a finite characteristic height above 0"},
     "characteristic height of the aerosol layer [km]"},
    {&Parameters::HR_km, &Model::HR, "molecular_height_km", "Characteristic height of the molecular atmosphere",
     "[km]", true, "%f", Conversion::kilometres,
     {0, false, INF, false, false, "a finite characteristic height above 0"},
     "characteristic height of the molecular atmosphere [km]"},
    {&Parameters::Q_0, &Model::Q_0, "scale", "Scaling factor of the corrected spectrum", "[-]", false, "%g",
     Conversion::none, {-INF, false, INF, false, true, "a finite scaling factor other than 0"},
     "scaling factor of the corrected spectrum [-]"},
};

bool inDomain(const Domain& d, double x)
{
    // A bound counts only where its flag says so: an aerosol depth of 0 passes, an asymmetry of 1
    // does not.
    const bool above_low = x > d.low || (d.low_in && x == d.low);
    const bool below_high = x < d.high || (d.high_in && x == d.high);
    return above_low && below_high && !(d.nonzero && x == 0);
}

int outOfDomain(const Model& m, int from)
{
    // Tests the value converted back from the model, so an overflow on the way in is caught: 1e306
    // km becomes infinite in metres and stays so when divided by 1000. Passing the last reported
    // row plus 1 as `from` continues the search; 11 simply gives 0.
    for (int row = from; row <= PARAMETER_ROWS; ++row)
        if (!inDomain(PARAMETER_TABLE[row - 1].domain, shownParameter(m, row)))
            return row;
    return 0;
}

int rowHeldIn(double Model::*held)
{
    for (int row = 1; row <= PARAMETER_ROWS; ++row)
        if (PARAMETER_TABLE[row - 1].held == held)
            return row;
    return 0;
}

double shownParameter(const Model& m, double Model::*held)
{
    return shownParameter(m, rowHeldIn(held));
}

double writtenParameter(const Model& m, int row)
{
    return m.given.*PARAMETER_TABLE[row - 1].given;
}

double shownParameter(const Model& m, int row)
{
    const ParameterRow& r = PARAMETER_TABLE[row - 1];
    const double held = m.*r.held;
    switch (r.conversion) {
    case Conversion::shielding_degrees: return degreesOf(held);
    case Conversion::kilometres: return held / 1000;
    case Conversion::sight_degrees:
    case Conversion::none: break;
    }
    return held;
}

} // namespace holvane
