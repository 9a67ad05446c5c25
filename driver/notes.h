// What the integrations of a run found that a user must hear of, and the
// notes that say it: one table, in the order the error stream gives them,
// that the program, the Python module and the page all go through. A new
// note is a new row.
#pragma once

#include "../model/parameters.h"
#include "../model/response.h"

#include <cmath>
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
    WavelengthRange unmet;        // trapezoid: stopped at the pass cap or the point budget
    WavelengthRange disagreeing;  // trapezoid: off the exact response by more than CHECK_TOLERANCE
    double largest_difference = 0, largest_difference_nm = 0;
    WavelengthRange default_only; // the trapezoid's response is a number, the exact one is not
    WavelengthRange exact_only;   // and the other way round
    WavelengthRange imprecise;    // exact: estimated error above EXACT_ESTIMATE_LIMIT
    double largest_estimate = 0;
    // Responses that are not finite positive numbers, by their cause
    // (notPositiveCause), and how many in all.
    std::map<std::string, WavelengthRange> not_positive;
    long not_positive_count = 0;
    long integrated = 0;          // distinct wavelengths of the spectrum integrated
};

// The suppression figure, R(450 nm) / R(600 nm), by the run's method and,
// in a default run, exactly; and the two responses of the run's method.
struct Suppression {
    double figure = NAN, exact = NAN;
    double at_450 = NAN, at_600 = NAN;
};

// The findings of one parameter set or of many, gathered for the notes:
// each note of many sets says in how many of them it holds.
struct Gathered {
    long sets = 0;
    Findings findings; // of all sets together; the largest differences over all
    long sets_unmet = 0, sets_disagreeing = 0, sets_one_sided = 0, sets_imprecise = 0;
    std::map<std::string, std::pair<WavelengthRange, long>> not_positive; // by cause: range, sets
    long sets_beyond_horizon = 0;
    std::string beyond_horizon; // the note of the first such set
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

// Adds one parameter set's findings (its rows out of their domains among
// them), and its suppression figure.
void gather(Gathered& gathered, const Findings& findings, const Model& m);
void gather(Gathered& gathered, const Suppression& suppression);

// What a note is about, for those who sort them (Python's warning classes).
enum class NoteKind {
    model,    // the responses are not the model's scattered light
    accuracy, // an integration is less exact than it should be
};

// When a run gives a note: after the echo of the parameters; after the
// pass over a spectrum; the checks of the suppression figure, right after
// that (after all of them, where a run corrects several spectra); or after
// the suppression figure.
enum class NoteTime { parameters, pass, figure_check, figure };

// One note: its name, its kind, when it is given, and its lines, each
// ending in a line break ("" where there is nothing to say).
struct NoteRow {
    const char* name;
    NoteKind kind;
    NoteTime time;
    std::string (*text)(const Gathered& gathered);
};
constexpr int NOTE_COUNT = 10;
extern const NoteRow NOTES[NOTE_COUNT];

// The notes given at that time, in the table's order: what the error
// stream is given then.
std::string notesText(const Gathered& gathered, NoteTime time);

// Why the response at wavelength_nm with the parameter set m is not a
// positive number: where the parameters show it, the first such cause
// (": a shielding angle above 90 degrees ...", ": the zenith angle of the
// spectrometer is 120 [deg], outside the model"); else where the
// wavelength does; "" where neither shows one.
std::string notPositiveCause(const Model& m, double wavelength_nm = 550, double response = NAN);

// A number in a note, in the short form: the corrected file's form where
// it is short, else "%g" (1e+300, not 301 digits).
std::string noteNumber(double x);

} // namespace holvane
