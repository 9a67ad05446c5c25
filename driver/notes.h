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
    WavelengthRange imprecise;    // exact: estimated error above EXACT_ESTIMATE_LIMIT
    double largest_estimate = 0;
    WavelengthRange not_positive; // responses that are not finite positive numbers
    long integrated = 0;          // distinct wavelengths of the spectrum integrated
};

// The suppression figure, R(450 nm) / R(600 nm), by the run's method and,
// in a default run, exactly.
struct Suppression {
    double figure = NAN, exact = NAN;
};

// The findings of one parameter set or of many, gathered for the notes:
// each note of many sets says in how many of them it holds.
struct Gathered {
    long sets = 0;
    Findings findings; // of all sets together; the largest differences over all
    long sets_unmet = 0, sets_disagreeing = 0, sets_imprecise = 0;
    std::map<std::string, std::pair<WavelengthRange, long>> not_positive; // by cause: range, sets
    long sets_beyond_horizon = 0;
    std::string beyond_horizon; // the note of the first such set
    long figures = 0, figures_off = 0;
    Suppression figure_off;     // with one figure, that figure where it is off
    double largest_figure_difference = 0;
};

// Adds one parameter set's findings, and its suppression figure.
void gather(Gathered& gathered, const Findings& findings, const Model& m);
void gather(Gathered& gathered, const Suppression& suppression);

// What a note is about, for those who sort them (Python's warning classes).
enum class NoteKind {
    model,    // the responses are not the model's scattered light
    accuracy, // an integration is less exact than it should be
};

// One note: its name, its kind, and its lines, each ending in a line break
// ("" where there is nothing to say).
struct NoteRow {
    const char* name;
    NoteKind kind;
    std::string (*text)(const Gathered& gathered);
};
constexpr int NOTE_COUNT = 6;
extern const NoteRow NOTES[NOTE_COUNT];

// Every note, in the table's order: what the error stream is given.
std::string notesText(const Gathered& gathered);

// Why the responses with the parameter set m are not positive numbers,
// where the parameters show it (": a shielding angle above 90 degrees
// ..."), or "".
std::string notPositiveCause(const Model& m);

} // namespace holvane
