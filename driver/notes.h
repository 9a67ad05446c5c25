// What the integrations of a run found that a user must hear of, and the
// notes that say it: one table, in the order the error stream gives them,
// that the program, the Python module and the page all go through. A new
// note is a new row.
#pragma once

#include "../model/parameters.h"
#include "../model/response.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace holvane {

// A trapezoid response that differs from the exact one by more than this,
// relative to the exact one, is said to.
constexpr double CHECK_TOLERANCE = 1e-3;

// Distinct wavelengths with something to say about them: how many, and the
// shortest and longest of them [nm].
struct WavelengthRange {
    long count = 0;
    double shortest_nm = 0, longest_nm = 0;
};

void add(WavelengthRange& range, double nm);
void add(WavelengthRange& into, const WavelengthRange& range);

// What the integrations with one parameter set found, over all its blocks.
struct Findings {
    Method method = Method::trapezoid; // whose responses they are, as the notes name it
    WavelengthRange unmet;        // trapezoid: stopped at the pass cap or the point budget
    WavelengthRange disagreeing;  // trapezoid: off the exact response by more than CHECK_TOLERANCE
    double largest_difference = 0, largest_difference_nm = 0;
    WavelengthRange default_only; // the trapezoid's response is a number, the exact one is not
    WavelengthRange exact_only;   // and the other way round
    WavelengthRange imprecise;    // exact: estimated error above EXACT_ESTIMATE_LIMIT
    double largest_estimate = 0;
    WavelengthRange near_zero;    // exact: so near 0 that the subnormal doubles' rounding exceeds EXACT_BOUND
    double largest_rounding = 0;
    // Responses that are not finite positive numbers, by their cause
    // (notPositiveCause), and how many in all.
    std::map<std::string, WavelengthRange> not_positive;
    long not_positive_count = 0;
    long integrated = 0;          // distinct wavelengths of the spectrum integrated
    // Corrected values that are infinite where the response is a finite
    // number other than 0 and the measured value finite: the measured value
    // over the response beyond the largest double; the first of them, its
    // wavelength, measured value and response.
    WavelengthRange infinite;
    double infinite_nm = 0, infinite_measured = 0, infinite_response = 0;
};

// The relative error that the rounding of subnormal doubles alone may give
// the exact response of a model: half their spacing, 2^-1075, over the
// response and over the integral (whose integrand, over the interval's
// width, rounds no finer). Below about 1e-300 it exceeds EXACT_BOUND.
double nearZeroRounding(const Model& m, double response);

// The suppression figure's two wavelengths [nm]: the figure is
// R(450 nm) / R(600 nm). Divided by 1000 they are the doubles 0.45 and 0.6.
constexpr double FIGURE_BLUE_NM = 450, FIGURE_RED_NM = 600;

// The suppression figure, R(450 nm) / R(600 nm), by the run's method and,
// in a default run, exactly; and the two responses of the run's method.
struct Suppression {
    double figure = NAN, exact = NAN;
    double at_450 = NAN, at_600 = NAN;
};

// The figure's two wavelengths in the order they are integrated (the
// order of the reference results): red, then blue.
constexpr double FIGURE_NM[2] = {FIGURE_RED_NM, FIGURE_BLUE_NM};

// The figure of the responses at FIGURE_NM, by the run's method and
// exactly, each red then blue.
inline Suppression figureOf(const double* used, const double* exact)
{
    return {used[1] / used[0], exact[1] / exact[0], used[1], used[0]};
}

// The findings of one parameter set or of many, gathered for the notes:
// each note of many sets says in how many of them it holds.
struct Gathered {
    long sets = 0;
    Findings findings; // of all sets together; the largest differences over all
    long sets_unmet = 0, sets_disagreeing = 0, sets_one_sided = 0, sets_imprecise = 0, sets_near_zero = 0;
    std::map<std::string, std::pair<WavelengthRange, long>> not_positive; // by cause: range, sets
    long sets_beyond_horizon = 0;
    double beyond_lowest_deg = 0, beyond_highest_deg = 0; // their shielding angles
    long sets_infinite = 0;
    double largest_scale = 0; // the largest |scaling factor| of the sets with infinite corrected values
    long figures = 0, figures_off = 0, figures_one_sided = 0, figures_meaningless = 0;
    Suppression figure_off;     // with one figure, that figure where it is off
    Suppression one_sided;      // the first figure of which one integration gave no number
    Suppression meaningless;    // the first figure whose responses are not positive numbers
    double largest_figure_difference = 0;
    // Each row out of its domain: in how many sets, and its first value
    // there (in the file's units).
    long sets_out_of_domain[PARAMETER_ROWS] = {};
    double out_of_domain_value[PARAMETER_ROWS] = {};
};

// Adds what the integrations with one parameter set found to what they
// found before (of other blocks, or of other parts of a call).
void merge(Findings& into, const Findings& findings);

// Adds one parameter set's rows out of their domains.
void gather(Gathered& gathered, const Model& m);

// What a Gathered has counted of one parameter set: the set itself, its
// figure, which of its per-set counts and which causes. A set whose
// findings come in parts (a long call from Python, whose oldest sets are
// gathered before their last elements are integrated) is counted once.
struct Counted {
    std::uint32_t counts = 0; // COUNTED_* bits
    std::vector<std::string> causes;
};
constexpr std::uint32_t COUNTED_SET = 1, COUNTED_UNMET = 2, COUNTED_DISAGREEING = 4, COUNTED_ONE_SIDED = 8,
                        COUNTED_IMPRECISE = 16, COUNTED_BEYOND_HORIZON = 32, COUNTED_INFINITE = 64,
                        COUNTED_FIGURE = 128, COUNTED_NEAR_ZERO = 256;

// Adds one parameter set's findings (its rows out of their domains among
// them), and its suppression figure: of a set not gathered before, or of
// one whose earlier parts counted is kept.
void gather(Gathered& gathered, const Findings& findings, const Model& m);
void gather(Gathered& gathered, const Findings& findings, const Model& m, Counted& counted);
void gather(Gathered& gathered, const Suppression& suppression, const Model& m);

// What a note is about, for those who sort them (Python's warning classes).
enum class NoteKind {
    model,    // the responses are not the model's scattered light
    accuracy, // an integration is less exact than it should be
    file,     // the reading of a spectrum file: lines skipped, its encoding
};

// When a run gives a note: after the echo of the parameters; after the
// pass over a spectrum; the checks of the suppression figure, right after
// that (after all of them, where a run corrects several spectra); or after
// the suppression figure.
enum class NoteTime { parameters, pass, figure_check, figure };

// What the integrations found of one element of a result (a wavelength of
// a parameter set), as bits: those of one wavelength's integration,
// the trapezoid's response a number and the exact one not, or the other
// way round (FOUND_DEFAULT_ONLY, FOUND_EXACT_ONLY), an exact response so
// near 0 that it cannot keep its bound (FOUND_NEAR_ZERO),
constexpr std::uint8_t FOUND_UNMET = 1, FOUND_DISAGREEING = 2, FOUND_DEFAULT_ONLY = 4, FOUND_IMPRECISE = 8,
                       FOUND_NOT_POSITIVE = 16, FOUND_EXACT_ONLY = 32, FOUND_NEAR_ZERO = 64;
// and those of its parameter set (setFlags): beyond the horizon with
// numbers, a figure off the exact one, a figure of which only one
// integration is a number, a figure of responses that are not positive,
// and from DOMAIN_SHIFT on, a row out of its domain (domainFlag).
constexpr std::uint32_t SET_BEYOND_HORIZON = 1u << 7, FIGURE_OFF = 1u << 8, FIGURE_ONE_SIDED = 1u << 9,
                        FIGURE_MEANINGLESS = 1u << 10;
constexpr int DOMAIN_SHIFT = 11;
constexpr std::uint32_t domainFlag(int row)
{
    return 1u << (DOMAIN_SHIFT + row - 1);
}
// One element's code is 32 bits: a finding of one wavelength more, or a
// flag of its set more, must take a bit no other holds.
constexpr std::uint32_t FOUND_ALL = FOUND_UNMET | FOUND_DISAGREEING | FOUND_DEFAULT_ONLY | FOUND_IMPRECISE
                                    | FOUND_NOT_POSITIVE | FOUND_EXACT_ONLY | FOUND_NEAR_ZERO;
static_assert(FOUND_ALL < SET_BEYOND_HORIZON, "the findings of a wavelength overlap the flags of its set");
static_assert((SET_BEYOND_HORIZON | FIGURE_OFF | FIGURE_ONE_SIDED | FIGURE_MEANINGLESS) < (1u << DOMAIN_SHIFT),
              "the flags of a set overlap its rows out of their domain");

// The flags of a parameter set gathered alone (with its figure, where it
// has one).
std::uint32_t setFlags(const Gathered& alone);

// Which elements of a result a note is about: those with any of flags
// set, or those whose response is not positive for cause
// (notPositiveCause); with neither, all of them.
struct Concerns {
    std::uint32_t flags = 0;
    std::string cause;
};

// How each face names a note's kind: Python's warning class and the page's
// class for it.
struct NoteKindNames {
    NoteKind kind;
    const char* python;
    const char* page;
};
const NoteKindNames& namesOf(NoteKind kind);
// Every kind's names, as the faces make their classes of them.
const std::vector<NoteKindNames>& noteKindNames();

// A note's text in Python's words: the program's option and its names of
// the integrations ("holvane --exact gives", "the default integration
// gives") as the module's method= names them.
std::string inPythonWords(const std::string& text);

// One line of a note, without its line break, and what it is about.
struct NoteLine {
    std::string text;
    Concerns concerns;
};

// One note: its name, its kind, when it is given, and its lines (none
// where there is nothing to say).
struct NoteRow {
    const char* name;
    NoteKind kind;
    NoteTime time;
    std::vector<NoteLine> (*lines)(const Gathered& gathered);
};
constexpr int NOTE_COUNT = 12;
extern const NoteRow NOTES[NOTE_COUNT];

// A note as a run reports it: the row's name ("reading" and "no data" for
// the notes on reading a spectrum file), its kind, when it is given, its
// line without the line break, the spectrum it is about ("" for those on
// the parameters and the figure), and the elements it concerns.
struct Note {
    const char* name;
    NoteKind kind;
    NoteTime time;
    std::string text;
    std::string spectrum;
    Concerns concerns;
};

// The notes given at that time, in the table's order, about spectrum.
std::vector<Note> notesOf(const Gathered& gathered, NoteTime time, const std::string& spectrum = "");

// The notes on reading a spectrum file, from their lines.
std::vector<Note> readingNotes(const std::string& text, const std::string& spectrum, const char* name = "reading");

// A note's line on the error stream, with its line break; named, after
// "holvane: ", the name of its spectrum (where a run corrects several and
// the note does not name its file already).
std::string noteLine(const Note& note, bool named);
std::string notesText(const std::vector<Note>& notes, bool named);

// What kind of number a response is, as the causes compare them.
enum class NumberKind : std::uint8_t { positive, zero, negative, plus_infinite, minus_infinite, nan };
NumberKind kindOf(double x);

// The rows of m's set outside their domains, in order.
std::vector<int> rowsOutside(const Model& m);

// What the rows outside their domains do to the exact response at one
// wavelength: its kind; its kind with each such row alone put back in its
// domain (back[row - 1]); and, where two or more are outside, with each
// alone left outside (alone[row - 1]). A row is put back to the built-in
// value (the shielding angle to 90 degrees).
struct RowTests {
    NumberKind now = NumberKind::positive;
    NumberKind back[PARAMETER_ROWS] = {};
    NumberKind alone[PARAMETER_ROWS] = {};
};

// The row tests at n wavelengths [nm] at once: one exact integration of
// them all for each set the tests need (none where every row is in its
// domain).
std::vector<RowTests> rowTestsAt(const Model& m, const double* wavelengths_nm, std::size_t n, int threads = 1);

// A response that is not a positive number, as its cause is looked for:
// its wavelength, the response, the method that gave it, the exact
// response of a default run's check (NAN where there is none), and the
// row tests at its wavelength (found here where none are given).
struct NotPositive {
    double wavelength_nm = 550;
    double response = NAN;
    Method method = Method::exact;
    double exact_response = NAN;
    const RowTests* tests = nullptr;
};

// Why the response is not a positive number, the first cause that the
// inputs show: the wavelength's own (no number, not positive); a line of
// sight turned away from the lamps; the rows outside their domains that
// make the number what it is, by their row (": row 1 (Zenith angle of the
// spectrometer) is 120 [deg], outside the model"), or in the words of what
// they do (a distance of 0, a shielding angle of 0, a characteristic height
// of 0 or less); the shielding angle's (a default whose first pass does not
// fit its budget, rays below the horizontal); a negative scaling factor;
// then the model's arithmetic at this wavelength (an optical depth that
// overflows, both depths 0, a cone too narrow, rays that meet the line of
// sight beyond the air, the air that absorbs all the light, a default
// run's infinite response at the horizontal ray where the exact response
// of its check is a number, or one that is no number); "" where none
// shows one. Numbers in it are the file's, as written.
std::string notPositiveCause(const Model& m, const NotPositive& response);

// A number in a note, one way for every number: the fewest significant
// digits that read back as the same double, plain from 1e-4 to below
// 1e16 (450.15, 0.0001), else with an exponent of at least two digits
// (1e-10, 1e+300), as Python's repr writes it. With most_digits below
// 17, at most that many digits, the value's own rounding.
std::string noteNumber(double x, int most_digits = 17);

// A value the model computed (a response, an optical depth) in a note:
// noteNumber's form to six significant digits, so that the last bits in
// which systems' libraries differ do not show.
inline std::string noteValue(double x)
{
    return noteNumber(x, 6);
}

} // namespace holvane
