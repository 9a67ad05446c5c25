#include "notes.h"
#include "files.h"
#include "numbers.h"
#include "../model/ray.h"
#include "../numeric/bits.h"
#include "../numeric/integrate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace holvane {

namespace {

// "at 350 nm" or "at 12 wavelengths from 350 to 362.5 nm"; over several
// parameter sets, whose wavelengths may be the same ones, "at wavelengths
// from 350 to 362.5 nm" (the note counts the sets).
std::string where(const WavelengthRange& range, bool several_sets = false)
{
    // One wavelength in several blocks or parameter sets is still one.
    if (range.count == 1 || bits(range.shortest_nm) == bits(range.longest_nm))
        return formatText("at %s nm", noteNumber(range.shortest_nm).c_str());
    if (several_sets)
        return formatText("at wavelengths from %s to %s nm", noteNumber(range.shortest_nm).c_str(),
                          noteNumber(range.longest_nm).c_str());
    return formatText("at %ld wavelengths from %s to %s nm", range.count, noteNumber(range.shortest_nm).c_str(),
                      noteNumber(range.longest_nm).c_str());
}

// "row 1 (Zenith angle of the spectrometer)"
std::string named(int row)
{
    // Rows are numbered from 1 as in the parameter file, the table from 0; a row of 0 would read
    // before the table, so callers pass 1 to PARAMETER_ROWS.
    return formatText("row %d (%s)", row, PARAMETER_TABLE[row - 1].label);
}

// A tolerance as the notes write it: "1e-3".
std::string power(double tolerance)
{
    // Only the exponent is kept, rounded to the nearest whole one: 1e-3 gives "1e-3", while 5e-3,
    // whose logarithm is about -2.3, would read "1e-2". The text is exact only for tolerances that
    // are powers of ten, and the tolerance must be above 0 for the logarithm to exist.
    return formatText("1e%d", static_cast<int>(std::lround(std::log10(tolerance))));
}

// A note's line, and where it speaks of several parameter sets, in how
// many of them it holds.
std::string inSets(const Gathered& g, long count, const std::string& text)
{
    // With a single set the count would say nothing, so the text stays as it is; otherwise 2 of 5
    // sets adds " (in 2 of 5 parameter sets)".
    if (g.sets <= 1)
        return text;
    return text + formatText(" (in %ld of %ld parameter sets)", count, g.sets);
}

bool beyondHorizon(const Model& m)
{
    return degreesOf(m.z_max) > 90;
}

// Ends both forms of the check note, for one wavelength and for several, so that they give the
// same advice.
const char* const EXACT_HINT = "holvane --exact gives the exact responses, and the same digits on every system";

// The cause is appended as it stands: it is either empty or brings its own ": ", as
// notPositiveCause returns it.
std::string notPositiveText(const WavelengthRange& not_positive, const std::string& cause, bool several_sets)
{
    if (not_positive.count == 1)
        return formatText("holvane: the response %s is not a positive number%s", where(not_positive, several_sets).c_str(),
                          cause.c_str());
    return formatText("holvane: the responses %s are not positive numbers%s", where(not_positive, several_sets).c_str(),
                      cause.c_str());
}

using Lines = std::vector<NoteLine>;


// One line for each distinct cause, since the causes are the keys of g.not_positive. Each entry
// holds the range of wavelengths and the number of sets with that cause. The line carries no flag,
// only the cause text, by which it can be matched to the responses it speaks of.
Lines notPositiveNote(const Gathered& g)
{
    Lines lines;
    for (const auto& [cause, found] : g.not_positive)
        lines.push_back({inSets(g, found.second, notPositiveText(found.first, cause, g.sets > 1)), {0, cause}});
    return lines;
}

// One line for each row out of its domain, with its value in the first set
// that has it.
Lines domainNote(const Gathered& g)
{
    Lines lines;
    for (int row = 1; row <= PARAMETER_ROWS; ++row) {
        if (g.sets_out_of_domain[row - 1] == 0)
            continue;
        const ParameterRow& r = PARAMETER_TABLE[row - 1];
        // The value quoted is the one gather kept from the first set out of this row's domain,
        // while the count covers all such sets. The line's flag is the same domainFlag(row) that
        // setFlags gives a set, which ties the two together.
        lines.push_back({inSets(g, g.sets_out_of_domain[row - 1],
                                formatText("holvane: %s is %s %s: the model assumes %s", named(row).c_str(),
                                           noteNumber(g.out_of_domain_value[row - 1]).c_str(), r.unit,
                                           r.domain.assumes)),
                         {domainFlag(row), ""}});
    }
    return lines;
}

Lines beyondHorizonNote(const Gathered& g)
{
    if (g.sets_beyond_horizon == 0)
        return {};
    const bool one_angle = g.beyond_lowest_deg == g.beyond_highest_deg;
    const std::string angles =
        one_angle ? formatText("shielding angle of %s degrees is", noteNumber(g.beyond_lowest_deg).c_str())
                  : formatText("shielding angles from %s to %s degrees are", noteNumber(g.beyond_lowest_deg).c_str(),
                               noteNumber(g.beyond_highest_deg).c_str());
    return {{inSets(g, g.sets_beyond_horizon,
                    formatText("holvane: the %s above 90, which takes rays below the horizontal into the integral,"
                               " where the model does not hold: the responses are numbers, but not the scattered"
                               " light of any lamps",
                               angles.c_str())),
             {SET_BEYOND_HORIZON, ""}}};
}

// Corrected values that are infinite although their responses are finite
// numbers other than 0: the measured value over the response is beyond
// the largest double, most often because a huge scaling factor makes the
// responses tiny. The values quoted are those of the first such line.
Lines infiniteNote(const Gathered& g)
{
    const Findings& f = g.findings;
    if (f.infinite.count == 0)
        return {};
    const std::string scale =
        g.largest_scale >= 1e100
            ? formatText(": a scaling factor of %s makes the responses that small", noteNumber(g.largest_scale).c_str())
            : "";
    // Counted line by line: a wavelength may recur in a spectrum.
    const WavelengthRange& lines = f.infinite;
    const std::string at = lines.count == 1 || g.sets > 1 ? where(lines, g.sets > 1)
                                                          : formatText("at %ld lines from %s to %s nm", lines.count,
                                                                       noteNumber(lines.shortest_nm).c_str(),
                                                                       noteNumber(lines.longest_nm).c_str());
    const std::string text = formatText(
        "holvane: the corrected value%s %s %s infinite: the measured value over the response is beyond the largest"
        " double (%s over %s at %s nm)%s",
        lines.count == 1 ? "" : "s", at.c_str(), lines.count == 1 ? "is" : "are",
        noteNumber(f.infinite_measured).c_str(), noteValue(f.infinite_response).c_str(),
        noteNumber(f.infinite_nm).c_str(), scale.c_str());
    return {{inSets(g, g.sets_infinite, text), {0, ""}}};
}

// Singular and plural are whole sentences of their own, chosen by the count of wavelengths,
// because the verb, the pronoun and the noun change together.
Lines unmetNote(const Gathered& g)
{
    const WavelengthRange& unmet = g.findings.unmet;
    if (unmet.count == 0)
        return {};
    const std::string text =
        unmet.count == 1
            ? formatText("holvane: the integration %s stopped before it met its tolerance: the value there is less"
                         " exact",
                         where(unmet, g.sets > 1).c_str())
            : formatText("holvane: the integrations %s stopped before they met their tolerance: the values there"
                         " are less exact",
                         where(unmet, g.sets > 1).c_str());
    return {{inSets(g, g.sets_unmet, text), {FOUND_UNMET, ""}}};
}

// For one response its own difference is the whole story. For several, the note gives the
// tolerance they exceed, the largest difference and the wavelength where it occurs, which merge
// keeps paired with it.
Lines checkNote(const Gathered& g)
{
    const Findings& f = g.findings;
    const WavelengthRange& off = f.disagreeing;
    if (off.count == 0)
        return {};
    const std::string largest = formatText("%.1e", f.largest_difference);
    const std::string text =
        off.count == 1
            ? formatText("holvane: the response %s differs from the exact one by %s: %s", where(off, g.sets > 1).c_str(),
                         largest.c_str(), EXACT_HINT)
            : formatText("holvane: the responses %s differ from the exact ones by more than %s, by up to %s at %s"
                         " nm: %s",
                         where(off, g.sets > 1).c_str(), power(CHECK_TOLERANCE).c_str(), largest.c_str(),
                         wavelengthText(f.largest_difference_nm).c_str(), EXACT_HINT);
    return {{inSets(g, g.sets_disagreeing, text), {FOUND_DISAGREEING, ""}}};
}

// Where one integration gives a number and the other none, neither is the
// model's response.
Lines oneSidedNote(const Gathered& g)
{
    Lines lines;
    // Where only the exact integration gives a number, that number is the
    // model's integral; where only the checked method's does, neither is.
    const char* checked = methodRow(g.findings.method).called;
    const struct {
        const WavelengthRange& range;
        const char *gives, *gives_not, *one, *several;
        std::uint8_t found;
    } sides[] = {{g.findings.default_only, checked, "exact", "neither is the model's response",
                  "neither is the model's response", FOUND_DEFAULT_ONLY},
                 {g.findings.exact_only, "exact", checked, "holvane --exact gives it", "holvane --exact gives them",
                  FOUND_EXACT_ONLY}};
    for (const auto& side : sides) {
        if (side.range.count == 0)
            continue;
        const bool one = side.range.count == 1;
        lines.push_back({inSets(g, g.sets_one_sided,
                                formatText("holvane: %s the %s integration gives %s and the %s one does not: %s",
                                           where(side.range, g.sets > 1).c_str(), side.gives,
                                           one ? "a number" : "numbers", side.gives_not, one ? side.one : side.several)),
                         {side.found, ""}});
    }
    return lines;
}

Lines oneSidedFigureNote(const Gathered& g)
{
    if (g.figures_one_sided == 0)
        return {};
    const Suppression& s = g.one_sided;
    return {{inSets(g, g.figures_one_sided,
                    formatText("holvane: the suppression figure is %s and the exact one %s: %s",
                               formatted("%f", s.figure).c_str(), formatted("%f", s.exact).c_str(),
                               std::isfinite(s.exact) ? "holvane --exact gives the exact figure"
                                                      : "neither is the model's figure")),
             {FIGURE_ONE_SIDED, ""}}};
}

// A figure whose responses are not both positive numbers is a ratio
// without meaning.
Lines meaninglessFigureNote(const Gathered& g)
{
    if (g.figures_meaningless == 0)
        return {};
    const Suppression& s = g.meaningless;
    return {{inSets(g, g.figures_meaningless,
                    formatText("holvane: the suppression figure is no ratio of scattered light: R(%s nm) = %s and"
                               " R(%s nm) = %s are not both positive numbers",
                               noteNumber(FIGURE_BLUE_NM).c_str(), noteValue(s.at_450).c_str(),
                               noteNumber(FIGURE_RED_NM).c_str(), noteValue(s.at_600).c_str())),
             {FIGURE_MEANINGLESS, ""}}};
}

Lines suppressionNote(const Gathered& g)
{
    if (g.figures_off == 0)
        return {};
    if (g.figures == 1) {
        const Suppression& s = g.figure_off;
        return {{formatText("holvane: the suppression figure %s differs from the exact one, %s, by %.1e: holvane"
                            " --exact gives the exact figure, and the same digits on every system",
                            formatted("%f", s.figure).c_str(), formatted("%f", s.exact).c_str(),
                            g.largest_figure_difference),
                 {FIGURE_OFF, ""}}};
    }
    return {{inSets(g, g.figures_off,
                    formatText("holvane: the suppression figure differs from the exact one by more than %s, by up"
                               " to %.1e: holvane --exact gives the exact figure, and the same digits on every"
                               " system",
                               power(CHECK_TOLERANCE).c_str(), g.largest_figure_difference)),
             {FIGURE_OFF, ""}}};
}

// Concerns the exact integration's own error estimate, not its difference from the default one,
// which checkNote reports.
Lines impreciseNote(const Gathered& g)
{
    const WavelengthRange& imprecise = g.findings.imprecise;
    if (imprecise.count == 0)
        return {};
    return {{inSets(g, g.sets_imprecise,
                    formatText("holvane: the exact integration %s estimates its relative error above %s, at up"
                               " to %.1e: the responses there are less exact",
                               where(imprecise, g.sets > 1).c_str(), power(EXACT_ESTIMATE_LIMIT).c_str(),
                               g.findings.largest_estimate)),
             {FOUND_IMPRECISE, ""}}};
}

Lines nearZeroNote(const Gathered& g)
{
    const WavelengthRange& near_zero = g.findings.near_zero;
    if (near_zero.count == 0)
        return {};
    return {{inSets(g, g.sets_near_zero,
                    formatText("holvane: the exact %s %s %s so near 0 that doubles keep fewer of %s digits: %s"
                               " relative error may reach %.1e, above the exact integration's %s",
                               near_zero.count == 1 ? "response" : "responses", where(near_zero, g.sets > 1).c_str(),
                               near_zero.count == 1 ? "is" : "are", near_zero.count == 1 ? "its" : "their",
                               near_zero.count == 1 ? "its" : "their", g.findings.largest_rounding,
                               power(EXACT_BOUND).c_str())),
             {FOUND_NEAR_ZERO, ""}}};
}

} // namespace

// The count, not the bounds, tells whether a range is empty: the first wavelength sets both
// bounds, as comparing it with the bounds of an empty range could bring in a wavelength that never
// occurred. After that fmin and fmax prefer a number to a not-a-number, which still adds to the
// count.
void add(WavelengthRange& range, double nm)
{
    range.shortest_nm = range.count == 0 ? nm : std::fmin(range.shortest_nm, nm);
    range.longest_nm = range.count == 0 ? nm : std::fmax(range.longest_nm, nm);
    ++range.count;
}

// Joins two ranges. An empty one is skipped so that its meaningless bounds do not widen the other:
// 400 to 500 joined with an empty range stays 400 to 500. The counts are added, so a wavelength
// present in both counts twice.
void add(WavelengthRange& into, const WavelengthRange& range)
{
    if (range.count == 0)
        return;
    into.shortest_nm = into.count == 0 ? range.shortest_nm : std::fmin(into.shortest_nm, range.shortest_nm);
    into.longest_nm = into.count == 0 ? range.longest_nm : std::fmax(into.longest_nm, range.longest_nm);
    into.count += range.count;
}

std::string noteNumber(double x, int most_digits)
{
    if (!std::isfinite(x) || x == 0)
        return wavelengthText(x); // nan, -nan, inf, -inf, 0, -0
    // The fewest significant digits that read back as x, printf's rounding
    // of its exact value.
    char text[64];
    double kept = x; // the value of the digits kept, read exactly on every system
    for (int digits = 1; digits <= most_digits; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, x);
        const char* start = text + (text[0] == '-');
        double back = 0;
        nearestDouble(start, start + std::strlen(start), false, back);
        kept = text[0] == '-' ? -back : back;
        if (kept == x)
            break;
    }
    // As Python's repr writes it: plain from 1e-4 to below 1e16, else with
    // an exponent of at least two digits.
    const char* e = std::strchr(text, 'e');
    const int exponent = std::atoi(e + 1);
    if (most_digits < 17 && exponent >= -4 && exponent < 16)
        return wavelengthText(kept);
    if (exponent < -4 || exponent >= 16) {
        std::string mantissa(text, static_cast<std::size_t>(e - text));
        if (mantissa.find('.') != std::string::npos) {
            while (mantissa.back() == '0')
                mantissa.pop_back();
            if (mantissa.back() == '.')
                mantissa.pop_back();
        }
        return mantissa + formatText("e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    }
    return wavelengthText(x);
}

namespace {

// The wavelength's own causes: they hold whatever the parameters.
std::string wavelengthCause(double wavelength_nm)
{
    if (std::isnan(wavelength_nm))
        return ": a wavelength that is not a number has no response";
    if (wavelength_nm == HUGE_VAL)
        return ": an infinite wavelength has no response";
    if (!(wavelength_nm > 0) || !std::isfinite(wavelength_nm))
        return ": a wavelength that is not a positive number has no response";
    return "";
}

// A line of sight turned away from the lamps at least as far as they are
// shielded: the interval of emission angles is empty, or, where the zenith
// angle is minus the shielding angle, as wide as the rounding of the two
// angles to radians. No ray is integrated, whatever the other rows, and
// the response is 0.
std::string turnedAwayCause(const Model& m, double response)
{
    const bool at_boundary = m.b - m.a <= 4 * DBL_EPSILON * std::fabs(m.b);
    if (response == 0 && m.z_rad < 0 && !std::isnan(m.z_max) && (!(m.a < m.b) || at_boundary))
        return ": " + formatText("the line of sight, at a zenith angle of %s degrees, is turned away from the lamps by at"
                          " least their shielding angle of %s degrees, so no ray of theirs meets it",
                          noteNumber(writtenParameter(m, &Model::z_deg)).c_str(),
                          noteNumber(writtenParameter(m, &Model::z_max)).c_str());
    return "";
}

// A row outside its domain as the cause: in the words of what it does
// where it has them, else by its row.
std::string rowText(const Model& m, int row)
{
    const double value = writtenParameter(m, row);
    if (row == rowHeldIn(&Model::D) && value == 0)
        return ": the distance to the light source is 0";
    if (row == rowHeldIn(&Model::z_max) && value == 0)
        return ": the shielding angle is 0, so no ray reaches the line of sight";
    if ((row == rowHeldIn(&Model::HA) || row == rowHeldIn(&Model::HR)) && value <= 0)
        return ": a characteristic height is zero or negative";
    return formatText(": %s is %s %s, outside the model", named(row).c_str(), noteNumber(value).c_str(),
                      PARAMETER_TABLE[row - 1].unit);
}

// The rows outside their domain that make the response what it is: the
// first whose putting back alone changes what kind of number it is; where
// none does and several are outside, the first that alone makes it so.
std::string rowCause(const Model& m, const RowTests& t)
{
    const std::vector<int> rows = rowsOutside(m);
    for (int row : rows)
        if (t.back[row - 1] != t.now)
            return rowText(m, row);
    if (rows.size() < 2)
        return "";
    for (int row : rows)
        if (t.alone[row - 1] == t.now)
            return rowText(m, row);
    for (int row : rows)
        if (t.alone[row - 1] != NumberKind::positive)
            return rowText(m, row);
    return "";
}

// The shielding angle's own causes, the rows being in their domains.
std::string shieldingCause(const Model& m, const NotPositive& r)
{
    // The trapezoid rule's first pass over an interval of millions of
    // radians has more points than its budget, and none is started.
    if (r.method == Method::trapezoid && std::isnan(r.response) && std::isfinite(m.b - m.a)
        && !firstPassFits(m.a, m.b, RESPONSE_STEP))
        return ": " + formatText("at a shielding angle of %s degrees the %s integration's interval is %s rad wide,"
                          " and its first pass would take more than %ld points, so none is started",
                          noteNumber(writtenParameter(m, &Model::z_max)).c_str(), methodRow(r.method).called,
                          noteValue(m.b - m.a).c_str(), MAX_PASS_POINTS);
    // Rays below the horizontal meet the line of sight, produced backwards,
    // below the ground, where the depth below the point is negative: in the
    // default's formula the transmission underflows there where the
    // scattering overflows, and on the steepest of them it grows beyond any
    // double (below).
    if (beyondHorizon(m) && std::isnan(r.response))
        return ": a shielding angle above 90 degrees takes rays below the horizontal into the integral,"
               " where the model's transmission underflows while its scattering overflows";
    if (beyondHorizon(m) && std::isinf(r.response))
        return ": a shielding angle above 90 degrees takes rays below the horizontal into the integral, which"
               " meet the line of sight below the ground, where the model's transmission grows beyond the largest"
               " double";
    return "";
}

// The lowest height at which the integral's rays meet the line of sight
// [m]: that of its steepest ray, or 0 where the rays reach the horizontal.
double lowestMeeting(const Model& m)
{
    if (!(m.b < PI / 2))
        return 0;
    const double tangents = m.tan_z + std::tan(m.b);
    return tangents > 0 ? m.D / tangents : HUGE_VAL;
}

// The model's arithmetic at this wavelength.
std::string arithmeticCause(const Model& m, const NotPositive& r)
{
    const double wavelength_nm = r.wavelength_nm, response = r.response;
    const Depths d = depthsAt(m, wavelength_nm / 1000);
    if (!std::isfinite(d.R) || d.R > 1e100)
        return formatText(": at %s nm the molecular optical depth, 0.00879 lambda^-4.09, is %s, beyond the model's"
                          " arithmetic",
                          noteNumber(wavelength_nm).c_str(), noteValue(d.R).c_str());
    if (!std::isfinite(d.A) || d.A > 1e100)
        return formatText(": at %s nm the aerosol optical depth of rows 4 to 6 (%s at %s um, Angstrom exponent %s)"
                          " is %s, beyond the model's arithmetic",
                          noteNumber(wavelength_nm).c_str(), noteNumber(m.given.TAU_A0).c_str(),
                          noteNumber(m.given.LAMBDA_0).c_str(), noteNumber(m.given.ALPHA).c_str(),
                          noteValue(d.A).c_str());
    if (d.R == 0 && d.A == 0)
        return formatText(": at %s nm both optical depths are 0, so nothing scatters the light",
                          noteNumber(wavelength_nm).c_str());
    if (response == 0 && m.b - m.a < 1e-150)
        return ": " + formatText("the shielding angle of %s degrees lets so narrow a cone of rays through that the"
                          " response underflows to 0",
                          noteNumber(writtenParameter(m, &Model::z_max)).c_str());
    if (response == 0 && d.total < 1e-100)
        return formatText(": at %s nm the optical depths are %s and %s, so next to nothing scatters the light, and"
                          " the response underflows to 0",
                          noteNumber(wavelength_nm).c_str(), noteValue(d.R).c_str(), noteValue(d.A).c_str());
    // Where every ray meets the line of sight thousands of scale heights
    // up, e^(-z/H) of both layers is below any double: there is no air
    // there to scatter, whatever the transmission on the way.
    const double lowest = lowestMeeting(m);
    if (response == 0 && lowest > 700 * std::fmax(m.HR, m.HA))
        return ": " + formatText("the rays meet the line of sight %s km up or higher, beyond the air, so nothing"
                          " scatters their light, and the response underflows to 0",
                          noteValue(lowest / 1000).c_str());
    if (response == 0)
        return ": the air absorbs all the light on the way, and the response underflows to 0";
    // The default's formula at the horizontal ray that ends the interval:
    // the layer's depth, a difference of nearly equal numbers, rounds below
    // 0 there, and 1 / cos theta, some 1e16, makes the transmission
    // infinite where the exact integration's is not.
    if (response == HUGE_VAL && writtenParameter(m, &Model::z_max) == 90 && std::isfinite(r.exact_response))
        return formatText(": the %s integration's own result: at the horizontal ray, where the shielding angle of"
                          " 90 degrees ends the interval, its layer's optical depth, a difference of nearly equal"
                          " numbers, rounds below 0, and 1 / cos theta makes the transmission infinite; the exact"
                          " response is %s",
                          methodRow(r.method).called, noteValue(r.exact_response).c_str());
    if (!std::isfinite(response))
        return ": the model's arithmetic overflows on the way, and gives no number";
    return "";
}

// The rows a cause puts back take these values: the built-in set's, and
// a shielding angle of 90 degrees (the built-in 180 lets rays below the
// horizontal in).
Parameters putBack()
{
    Parameters p;
    p.z_max_deg = 90;
    return p;
}

// The model of m's set with these rows set to their put-back values.
Model withRowsBack(const Model& m, const std::vector<int>& rows)
{
    const Parameters back = putBack();
    Parameters p = m.given;
    for (int row : rows)
        p.*PARAMETER_TABLE[row - 1].given = back.*PARAMETER_TABLE[row - 1].given;
    // The angles not put back keep their quarters (as written, where the
    // file gave them).
    const bool sight_back = p.z_deg != m.given.z_deg, shielding_back = p.z_max_deg != m.given.z_max_deg;
    return modelOf(p, sight_back ? quartersOfDegrees(p.z_deg) : m.sight,
                   shielding_back ? quartersOfDegrees(p.z_max_deg) : m.upper);
}

} // namespace

double nearZeroRounding(const Model& m, double response)
{
    // Half the smallest subnormal, 2^-1075, is no double itself.
    const double integral = std::fabs(response * m.cos_sight * m.D * m.Q_0);
    return 0.5 * (0x1p-1074 / std::fabs(response) + 0x1p-1074 * angleBetween(m.lower, m.upper) / integral);
}

NumberKind kindOf(double x)
{
    if (std::isnan(x))
        return NumberKind::nan;
    if (x == HUGE_VAL)
        return NumberKind::plus_infinite;
    if (x == -HUGE_VAL)
        return NumberKind::minus_infinite;
    return x > 0 ? NumberKind::positive : x < 0 ? NumberKind::negative : NumberKind::zero;
}

std::vector<int> rowsOutside(const Model& m)
{
    std::vector<int> rows;
    for (int row = outOfDomain(m); row != 0; row = outOfDomain(m, row + 1))
        rows.push_back(row);
    return rows;
}

std::vector<RowTests> rowTestsAt(const Model& m, const double* wavelengths_nm, std::size_t n, int threads)
{
    std::vector<RowTests> tests(n);
    const std::vector<int> rows = rowsOutside(m);
    if (rows.empty() || n == 0)
        return tests;
    std::vector<double> um(n), responses(n);
    for (std::size_t j = 0; j < n; ++j)
        um[j] = wavelengths_nm[j] / 1000;
    // The kind of each wavelength's exact response with this model.
    const auto kinds = [&](const Model& model) {
        exactResults(model, um.data(), static_cast<int>(n), responses.data(), nullptr, threads);
        std::vector<NumberKind> kind(n);
        for (std::size_t j = 0; j < n; ++j)
            kind[j] = kindOf(responses[j]);
        return kind;
    };
    const std::vector<NumberKind> now = kinds(m);
    for (std::size_t j = 0; j < n; ++j)
        tests[j].now = now[j];
    for (int row : rows) {
        const std::vector<NumberKind> back = kinds(withRowsBack(m, {row}));
        for (std::size_t j = 0; j < n; ++j)
            tests[j].back[row - 1] = back[j];
        if (rows.size() < 2)
            continue;
        std::vector<int> others;
        for (int other : rows)
            if (other != row)
                others.push_back(other);
        const std::vector<NumberKind> alone = kinds(withRowsBack(m, others));
        for (std::size_t j = 0; j < n; ++j)
            tests[j].alone[row - 1] = alone[j];
    }
    return tests;
}

std::string notPositiveCause(const Model& m, const NotPositive& r)
{
    // The first that applies, in this order.
    std::string cause = wavelengthCause(r.wavelength_nm);
    if (cause.empty())
        cause = turnedAwayCause(m, r.response);
    if (cause.empty() && outOfDomain(m) != 0)
        cause = rowCause(m, r.tests ? *r.tests : rowTestsAt(m, &r.wavelength_nm, 1).front());
    if (cause.empty())
        cause = shieldingCause(m, r);
    if (cause.empty() && m.Q_0 < 0 && r.response < 0)
        cause = ": " + formatText("the scaling factor is %s, and the responses take its sign",
                                  noteNumber(m.given.Q_0).c_str());
    if (cause.empty())
        cause = arithmeticCause(m, r);
    return cause;
}

void gather(Gathered& g, const Model& m)
{
    for (int row = 1; row <= PARAMETER_ROWS; ++row) {
        if (inDomain(PARAMETER_TABLE[row - 1].domain, shownParameter(m, row)))
            continue;
        if (g.sets_out_of_domain[row - 1]++ == 0)
            g.out_of_domain_value[row - 1] = writtenParameter(m, row);
    }
}

void merge(Findings& into, const Findings& f)
{
    into.method = f.method;
    add(into.unmet, f.unmet);
    if (f.disagreeing.count > 0 && f.largest_difference > into.largest_difference) {
        into.largest_difference = f.largest_difference;
        into.largest_difference_nm = f.largest_difference_nm;
    }
    add(into.disagreeing, f.disagreeing);
    add(into.default_only, f.default_only);
    add(into.exact_only, f.exact_only);
    into.largest_estimate = std::fmax(into.largest_estimate, f.largest_estimate);
    add(into.imprecise, f.imprecise);
    into.largest_rounding = std::fmax(into.largest_rounding, f.largest_rounding);
    add(into.near_zero, f.near_zero);
    for (const auto& [cause, range] : f.not_positive)
        add(into.not_positive[cause], range);
    into.not_positive_count += f.not_positive_count;
    into.integrated += f.integrated;
    if (into.infinite.count == 0 && f.infinite.count > 0) {
        into.infinite_nm = f.infinite_nm;
        into.infinite_measured = f.infinite_measured;
        into.infinite_response = f.infinite_response;
    }
    add(into.infinite, f.infinite);
}

// Adds 1 to a per-set count where the set has what it counts and was not
// counted there before.
static void countOnce(long& count, bool has, std::uint32_t bit, Counted& counted)
{
    if (has && !(counted.counts & bit)) {
        ++count;
        counted.counts |= bit;
    }
}

void gather(Gathered& g, const Findings& f, const Model& m, Counted& counted)
{
    if (!(counted.counts & COUNTED_SET)) {
        ++g.sets;
        gather(g, m);
        counted.counts |= COUNTED_SET;
    }
    Findings in_all = f;
    in_all.not_positive.clear(); // gathered by cause below, with their sets
    merge(g.findings, in_all);
    countOnce(g.sets_unmet, f.unmet.count > 0, COUNTED_UNMET, counted);
    countOnce(g.sets_disagreeing, f.disagreeing.count > 0, COUNTED_DISAGREEING, counted);
    countOnce(g.sets_one_sided, f.default_only.count > 0 || f.exact_only.count > 0, COUNTED_ONE_SIDED, counted);
    countOnce(g.sets_imprecise, f.imprecise.count > 0, COUNTED_IMPRECISE, counted);
    countOnce(g.sets_near_zero, f.near_zero.count > 0, COUNTED_NEAR_ZERO, counted);
    // Responses that are numbers all the same, beyond the horizon: said of
    // every set with any, whatever its other wavelengths are.
    if (beyondHorizon(m) && f.integrated > f.not_positive_count && !(counted.counts & COUNTED_BEYOND_HORIZON)) {
        const double shielding_deg = m.given.z_max_deg;
        g.beyond_lowest_deg = g.sets_beyond_horizon == 0 ? shielding_deg : std::fmin(g.beyond_lowest_deg, shielding_deg);
        g.beyond_highest_deg = g.sets_beyond_horizon == 0 ? shielding_deg : std::fmax(g.beyond_highest_deg, shielding_deg);
        ++g.sets_beyond_horizon;
        counted.counts |= COUNTED_BEYOND_HORIZON;
    }
    if (f.infinite.count > 0)
        g.largest_scale = std::fmax(g.largest_scale, std::fabs(m.Q_0));
    countOnce(g.sets_infinite, f.infinite.count > 0, COUNTED_INFINITE, counted);
    for (const auto& [cause, range] : f.not_positive) {
        auto& [gathered_range, in_sets] = g.not_positive[cause];
        add(gathered_range, range);
        if (std::find(counted.causes.begin(), counted.causes.end(), cause) == counted.causes.end()) {
            ++in_sets;
            counted.causes.push_back(cause);
        }
    }
}

// For a set whose findings arrive all at once. Each call starts with an empty Counted, so a second
// call for the same set would count it as another set.
void gather(Gathered& g, const Findings& f, const Model& m)
{
    Counted nothing_yet;
    gather(g, f, m, nothing_yet);
}

void gather(Gathered& g, const Suppression& s, const Model& m)
{
    ++g.figures;
    // A ratio of two responses of the scaling factor's sign is one of
    // scattered light: the factor cancels.
    const double sign = m.Q_0 < 0 ? -1 : 1;
    // Comparing after multiplying by the sign accepts two negative responses under a negative
    // factor: with Q_0 = -2, responses of -3 and -1.5 become 3 and 1.5. A not-a-number fails the
    // comparison, and infinities are ruled out separately.
    const bool meaningful = sign * s.at_450 > 0 && std::isfinite(s.at_450) && sign * s.at_600 > 0
                            && std::isfinite(s.at_600);
    // The count goes up only when the figure is meaningless, since && stops before the increment
    // otherwise; its old value of 0 marks the first one, which is kept for the note.
    if (!meaningful && g.figures_meaningless++ == 0)
        g.meaningless = s;
    // With a finite figure on one side only, a relative difference says nothing, so the case is
    // counted by itself and left out of the comparison below.
    if (std::isfinite(s.figure) != std::isfinite(s.exact)) {
        if (g.figures_one_sided++ == 0)
            g.one_sided = s;
        return;
    }
    // Relative to the exact figure: 2.01 against 2 gives 0.005. The negated comparison also turns
    // away a not-a-number, which arises when neither figure is finite.
    const double difference = std::fabs(s.figure - s.exact) / s.exact;
    if (!(difference > CHECK_TOLERANCE) || !std::isfinite(s.exact))
        return;
    ++g.figures_off;
    // Overwritten by each figure that is off. suppressionNote quotes it only when a single figure
    // was gathered, where it can be no other.
    g.figure_off = s;
    g.largest_figure_difference = std::fmax(g.largest_figure_difference, difference);
}

const NoteRow NOTES[NOTE_COUNT] = {
    {"outside the domain", NoteKind::model, NoteTime::parameters, domainNote},
    {"not positive", NoteKind::model, NoteTime::pass, notPositiveNote},
    {"beyond the horizon", NoteKind::model, NoteTime::pass, beyondHorizonNote},
    {"unmet tolerance", NoteKind::accuracy, NoteTime::pass, unmetNote},
    {"check", NoteKind::accuracy, NoteTime::pass, checkNote},
    {"one-sided check", NoteKind::model, NoteTime::pass, oneSidedNote},
    {"imprecise", NoteKind::accuracy, NoteTime::pass, impreciseNote},
    {"near zero", NoteKind::accuracy, NoteTime::pass, nearZeroNote},
    {"infinite corrected values", NoteKind::model, NoteTime::pass, infiniteNote},
    {"suppression check", NoteKind::accuracy, NoteTime::figure_check, suppressionNote},
    {"one-sided suppression check", NoteKind::model, NoteTime::figure_check, oneSidedFigureNote},
    {"meaningless figure", NoteKind::model, NoteTime::figure, meaninglessFigureNote},
};

// The lines are made fresh by each row's function, so their text and concerns can be moved into
// the notes; g itself is only read.
std::vector<Note> notesOf(const Gathered& g, NoteTime time, const std::string& spectrum)
{
    std::vector<Note> notes;
    for (const NoteRow& row : NOTES)
        if (row.time == time)
            for (NoteLine& line : row.lines(g))
                notes.push_back({row.name, row.kind, time, std::move(line.text), spectrum, std::move(line.concerns)});
    return notes;
}

// Splits text into one note per line, without the line breaks. A last line without a break is
// kept, because the end is capped at the text's size, and a final break adds no empty note:
// "a\nb\n" gives "a" and "b", and an empty text none.
std::vector<Note> readingNotes(const std::string& text, const std::string& spectrum, const char* name)
{
    std::vector<Note> notes;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        notes.push_back({name, NoteKind::file, NoteTime::pass, text.substr(at, end - at), spectrum, {}});
        at = end + 1;
    }
    return notes;
}

const std::vector<NoteKindNames>& noteKindNames()
{
    static const std::vector<NoteKindNames> NAMES = {
        {NoteKind::model, "ModelWarning", "model"},
        {NoteKind::accuracy, "AccuracyWarning", "accuracy"},
        {NoteKind::file, "HolvaneWarning", "file"},
    };
    return NAMES;
}

const NoteKindNames& namesOf(NoteKind kind)
{
    for (const NoteKindNames& names : noteKindNames())
        if (names.kind == kind)
            return names;
    return noteKindNames()[0];
}

std::string inPythonWords(const std::string& text)
{
    // Each method as the program's notes name it, and as Python's method=.
    std::vector<std::pair<std::string, std::string>> words;
    for (const MethodRow& row : METHODS) {
        const std::string python = formatText("method=\"%s\"", row.name);
        words.push_back({formatText("holvane --%s gives", row.name), python + " gives"});
        words.push_back({formatText("the %s integration gives", row.called), python + " gives"});
        words.push_back({formatText("and the %s one does not", row.called), "and " + python + " does not"});
    }
    std::string said = text;
    for (const auto& [program, python] : words)
        for (std::size_t at; (at = said.find(program)) != std::string::npos;)
            said.replace(at, program.size(), python);
    return said;
}

// With named set, the spectrum's name goes in after the program's: "holvane: the response..." for
// a.txt becomes "holvane: a.txt: the response...". A note without a spectrum or without that
// prefix is left as it is, apart from the line break.
std::string noteLine(const Note& note, bool named)
{
    // The reading's notes name their file already.
    static const std::string prefix = "holvane: ";
    if (!named || note.spectrum.empty() || note.kind == NoteKind::file || note.text.compare(0, prefix.size(), prefix) != 0)
        return note.text + "\n";
    return prefix + note.spectrum + ": " + note.text.substr(prefix.size()) + "\n";
}

std::string notesText(const std::vector<Note>& notes, bool named)
{
    std::string text;
    for (const Note& note : notes)
        text += noteLine(note, named);
    return text;
}

// Expects a Gathered that holds one parameter set alone; with more, the flags would mix what
// different sets showed. The bits are those the notes on domains, the horizon and the figures
// carry in their concerns. The FOUND_ flags of single wavelengths are not set here.
std::uint32_t setFlags(const Gathered& alone)
{
    std::uint32_t flags = 0;
    for (int row = 1; row <= PARAMETER_ROWS; ++row)
        flags |= alone.sets_out_of_domain[row - 1] > 0 ? domainFlag(row) : 0;
    flags |= alone.sets_beyond_horizon > 0 ? SET_BEYOND_HORIZON : 0;
    flags |= alone.figures_off > 0 ? FIGURE_OFF : 0;
    flags |= alone.figures_one_sided > 0 ? FIGURE_ONE_SIDED : 0;
    flags |= alone.figures_meaningless > 0 ? FIGURE_MEANINGLESS : 0;
    return flags;
}

} // namespace holvane
