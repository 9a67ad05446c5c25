#include "notes.h"
#include "files.h"

#include <cmath>

namespace holvane {

namespace {

// "at 350 nm" or "at 12 wavelengths from 350 to 362.5 nm"
std::string where(const WavelengthRange& range)
{
    if (range.count == 1)
        return formatText("at %s nm", wavelengthText(range.shortest_nm).c_str());
    return formatText("at %ld wavelengths from %s to %s nm", range.count,
                      wavelengthText(range.shortest_nm).c_str(), wavelengthText(range.longest_nm).c_str());
}

// A tolerance as the notes write it: "1e-3".
std::string power(double tolerance)
{
    return formatText("1e%d", static_cast<int>(std::lround(std::log10(tolerance))));
}

// A note's line, and where it speaks of several parameter sets, in how
// many of them it holds.
std::string inSets(const Gathered& g, long count, const std::string& text)
{
    if (g.sets <= 1)
        return text + "\n";
    return text + formatText(" (in %ld of %ld parameter sets)\n", count, g.sets);
}

bool beyondHorizon(const Model& m)
{
    return (m.z_max / PI) * 180 > 90;
}

const char* const EXACT_HINT = "holvane --exact gives the exact responses, and the same digits on every system";

std::string notPositiveText(const WavelengthRange& not_positive, const std::string& cause)
{
    if (not_positive.count == 1)
        return formatText("holvane: the response %s is not a positive number%s", where(not_positive).c_str(),
                          cause.c_str());
    return formatText("holvane: the responses %s are not positive numbers%s", where(not_positive).c_str(),
                      cause.c_str());
}

std::string beyondHorizonText(const Model& m)
{
    return formatText("holvane: the shielding angle of %s degrees is above 90, which takes rays below the"
                      " horizontal into the integral, where the model does not hold: the responses are"
                      " numbers, but not the scattered light of any lamps",
                      formatted("%g", (m.z_max / PI) * 180).c_str());
}

std::string notPositiveNote(const Gathered& g)
{
    std::string text;
    for (const auto& [cause, found] : g.not_positive)
        text += inSets(g, found.second, notPositiveText(found.first, cause));
    return text;
}

std::string beyondHorizonNote(const Gathered& g)
{
    return g.sets_beyond_horizon == 0 ? "" : inSets(g, g.sets_beyond_horizon, g.beyond_horizon);
}

std::string unmetNote(const Gathered& g)
{
    const WavelengthRange& unmet = g.findings.unmet;
    if (unmet.count == 0)
        return "";
    if (unmet.count == 1)
        return inSets(g, g.sets_unmet,
                      formatText("holvane: the integration %s stopped before it met its tolerance: the value"
                                 " there is less exact",
                                 where(unmet).c_str()));
    return inSets(g, g.sets_unmet,
                  formatText("holvane: the integrations %s stopped before they met their tolerance: the values"
                             " there are less exact",
                             where(unmet).c_str()));
}

std::string checkNote(const Gathered& g)
{
    const Findings& f = g.findings;
    const WavelengthRange& off = f.disagreeing;
    if (off.count == 0)
        return "";
    const std::string largest = formatText("%.1e", f.largest_difference);
    if (off.count == 1)
        return inSets(g, g.sets_disagreeing,
                      formatText("holvane: the response %s differs from the exact one by %s: %s", where(off).c_str(),
                                 largest.c_str(), EXACT_HINT));
    return inSets(g, g.sets_disagreeing,
                  formatText("holvane: the responses %s differ from the exact ones by more than %s, by up to %s"
                             " at %s nm: %s",
                             where(off).c_str(), power(CHECK_TOLERANCE).c_str(), largest.c_str(),
                             wavelengthText(f.largest_difference_nm).c_str(), EXACT_HINT));
}

std::string suppressionNote(const Gathered& g)
{
    if (g.figures_off == 0)
        return "";
    if (g.figures == 1) {
        const Suppression& s = g.figure_off;
        return formatText("holvane: the suppression figure %s differs from the exact one, %s, by %.1e: holvane"
                          " --exact gives the exact figure, and the same digits on every system\n",
                          formatted("%f", s.figure).c_str(), formatted("%f", s.exact).c_str(),
                          g.largest_figure_difference);
    }
    return inSets(g, g.figures_off,
                  formatText("holvane: the suppression figure differs from the exact one by more than %s, by up"
                             " to %.1e: method=\"exact\" gives the exact figure, and the same digits on every"
                             " system",
                             power(CHECK_TOLERANCE).c_str(), g.largest_figure_difference));
}

std::string impreciseNote(const Gathered& g)
{
    const WavelengthRange& imprecise = g.findings.imprecise;
    if (imprecise.count == 0)
        return "";
    return inSets(g, g.sets_imprecise,
                  formatText("holvane: the exact integration %s estimates its relative error above %s, at up"
                             " to %.1e: the responses there are less exact",
                             where(imprecise).c_str(), power(EXACT_ESTIMATE_LIMIT).c_str(),
                             g.findings.largest_estimate));
}

} // namespace

void add(WavelengthRange& range, double nm)
{
    range.shortest_nm = range.count == 0 ? nm : std::fmin(range.shortest_nm, nm);
    range.longest_nm = range.count == 0 ? nm : std::fmax(range.longest_nm, nm);
    ++range.count;
}

void add(WavelengthRange& into, const WavelengthRange& range)
{
    if (range.count == 0)
        return;
    into.shortest_nm = into.count == 0 ? range.shortest_nm : std::fmin(into.shortest_nm, range.shortest_nm);
    into.longest_nm = into.count == 0 ? range.longest_nm : std::fmax(into.longest_nm, range.longest_nm);
    into.count += range.count;
}

std::string notPositiveCause(const Model& m)
{
    if (beyondHorizon(m))
        return ": a shielding angle above 90 degrees takes rays below the horizontal into the integral,"
               " where the model's transmission underflows while its scattering overflows";
    if (m.z_max == 0)
        return ": the shielding angle is 0, so no ray reaches the line of sight";
    if (m.D == 0)
        return ": the distance to the light source is 0";
    if (!(m.HA > 0) || !(m.HR > 0))
        return ": a characteristic height is zero or negative";
    return "";
}

void gather(Gathered& g, const Findings& f, const Model& m)
{
    ++g.sets;
    add(g.findings.unmet, f.unmet);
    g.sets_unmet += f.unmet.count > 0;
    if (f.disagreeing.count > 0 && f.largest_difference > g.findings.largest_difference) {
        g.findings.largest_difference = f.largest_difference;
        g.findings.largest_difference_nm = f.largest_difference_nm;
    }
    add(g.findings.disagreeing, f.disagreeing);
    g.sets_disagreeing += f.disagreeing.count > 0;
    g.findings.largest_estimate = std::fmax(g.findings.largest_estimate, f.largest_estimate);
    add(g.findings.imprecise, f.imprecise);
    g.sets_imprecise += f.imprecise.count > 0;
    add(g.findings.not_positive, f.not_positive);
    g.findings.integrated += f.integrated;
    // Responses that are numbers all the same, beyond the horizon.
    if (beyondHorizon(m) && f.not_positive.count == 0 && f.integrated > 0 && g.sets_beyond_horizon++ == 0)
        g.beyond_horizon = beyondHorizonText(m);
    if (f.not_positive.count > 0) {
        auto& [range, in_sets] = g.not_positive[notPositiveCause(m)];
        add(range, f.not_positive);
        ++in_sets;
    }
}

void gather(Gathered& g, const Suppression& s)
{
    ++g.figures;
    const double difference = std::fabs(s.figure - s.exact) / s.exact;
    if (!(difference > CHECK_TOLERANCE) || !std::isfinite(s.exact))
        return;
    ++g.figures_off;
    g.figure_off = s;
    g.largest_figure_difference = std::fmax(g.largest_figure_difference, difference);
}

const NoteRow NOTES[NOTE_COUNT] = {
    {"not positive", NoteKind::model, notPositiveNote},
    {"beyond the horizon", NoteKind::model, beyondHorizonNote},
    {"unmet tolerance", NoteKind::accuracy, unmetNote},
    {"check", NoteKind::accuracy, checkNote},
    {"suppression check", NoteKind::accuracy, suppressionNote},
    {"imprecise", NoteKind::accuracy, impreciseNote},
};

std::string notesText(const Gathered& g)
{
    std::string text;
    for (const NoteRow& note : NOTES)
        text += note.text(g);
    return text;
}

} // namespace holvane
