// The spectrum pass: the responses of each block's wavelengths, the
// corrected lines, the suppression figure, and what the integrations found
// that a user must hear of.
#pragma once

#include "config.h"
#include "spectrum.h"
#include "../model/ray.h"

#include <cstdio>
#include <string>

// Distinct wavelengths with something to say about them: how many, and the
// shortest and longest of them [nm].
struct WavelengthRange {
    long count = 0;
    double shortest_nm = 0, longest_nm = 0;
};

// A trapezoid response that differs from the exact one by more than this,
// relative to the exact one, is said to.
constexpr double CHECK_TOLERANCE = 1e-3;

// An exact response whose quadrature estimates its own error above this,
// relative to the response, is said to be less exact.
constexpr double EXACT_ESTIMATE_LIMIT = 1e-8;

// What the integrations of a run found, over all its blocks.
struct Findings {
    WavelengthRange unmet;        // trapezoid: stopped at the pass cap or the point budget
    WavelengthRange disagreeing;  // trapezoid: off the exact response by more than CHECK_TOLERANCE
    double largest_difference = 0, largest_difference_nm = 0;
    WavelengthRange imprecise;    // exact: estimated error above EXACT_ESTIMATE_LIMIT
    double largest_estimate = 0;
    WavelengthRange not_positive; // responses that are not finite positive numbers
    long integrated = 0;          // distinct wavelengths of the spectrum integrated
};

// The responses by which the spectrum pass divides measured values at these
// wavelengths [nm], integrated by method with the parameter set of s: each
// distinct wavelength (told apart by its bits: 0 and -0, one not-a-number
// and another) at wavelength_nm / 1000 um, all of them together. The
// trapezoid rule's responses are checked against exact ones, which go to
// exact where it is given (with Method::exact, the responses themselves).
// Adds what it finds to *findings: of the first `data` wavelengths (those
// of the spectrum), all but the pass cap's and the budget's stops, which
// are said of every wavelength.
// (In responses.cpp, which the program links with the model; the pass
// fuzz target and the program as written bring stand-ins of their own.)
// The integrations run on that many threads (0: every core the process may
// use).
void responsesAt(const Snapshot& s, Method method, const double* wavelengths_nm, std::size_t n,
                 double* responses, double* exact = nullptr, Findings* findings = nullptr,
                 std::size_t data = static_cast<std::size_t>(-1), int threads = 0);

// The suppression figure, R(450 nm) / R(600 nm), by the run's method and,
// in a default run, exactly.
struct Suppression {
    double figure = NAN, exact = NAN;
};

// The spectrum pass as it went.
struct PassResult {
    SpectrumReader reader;
    Suppression suppression;
    Findings findings;
};

// Reads the spectrum file block by block, integrates the responses of each
// block's wavelengths (the suppression figure's two with the first block)
// with the parameter set of s, and writes the
// comments and one corrected line per data line, in input order. A failed
// read ends the pass (result.reader.lines.error).
PassResult correctSpectrum(std::FILE* in, std::FILE* out, const Snapshot& s,
                           Method method = Method::trapezoid);

// One corrected line: the wavelength as it reads back, a tab, and the
// corrected value in "%.3e" form.
void writeCorrectedLine(std::FILE* out, double wavelength_nm, double corrected);

// The error-stream notes on what the integrations found, each "" where
// there is nothing to say: integrations stopped before their tolerance;
// trapezoid responses off the exact ones; a suppression figure off the
// exact one; exact responses with a large error estimate; and responses
// that are not finite positive numbers, with the cause where the
// parameter set s shows it.
std::string unmetNote(const WavelengthRange& unmet);
std::string checkNote(const Findings& findings);
std::string suppressionNote(const Suppression& suppression);
std::string impreciseNote(const Findings& findings);
std::string notPositiveNote(const WavelengthRange& not_positive, const Snapshot& s);

// Where the shielding angle of s is above 90 degrees and yet every response
// is a positive number: the note that they are outside the model all the
// same, or "".
std::string beyondHorizonNote(const Findings& findings, const Snapshot& s);

// Why the responses with the parameter set of s are not positive numbers,
// where the parameters show it (": a shielding angle above 90 degrees
// ..."), or "".
std::string notPositiveCause(const Snapshot& s);
std::string notPositiveNote(const WavelengthRange& not_positive, const std::string& cause);

// All of them, in that order, for a pass with the parameter set of s.
std::string findingsNote(const Findings& findings, const Suppression& suppression, const Snapshot& s);

// Prints the suppression figure R(450 nm) / R(600 nm).
void printSuppression(double suppression);
