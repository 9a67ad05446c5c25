#include "pass.h"
#include "platform.h"

#include <cmath>

namespace {

// "at 350 nm" or "at 12 wavelengths from 350 to 362.5 nm"
std::string where(const WavelengthRange& range)
{
    if (range.count == 1)
        return formatText("at %s nm", wavelengthText(range.shortest_nm).c_str());
    return formatText("at %ld wavelengths from %s to %s nm", range.count,
                      wavelengthText(range.shortest_nm).c_str(), wavelengthText(range.longest_nm).c_str());
}

} // namespace

void writeCorrectedLine(std::FILE* out, double wavelength_nm, double corrected)
{
    // "%.0f\t%.3e\n" for whole nanometres
    std::fprintf(out, "%s\t%s\n", wavelengthText(wavelength_nm).c_str(), formatted("%.3e", corrected).c_str());
}

PassResult correctSpectrum(std::FILE* in, std::FILE* out, const Snapshot& s, Method method)
{
    PassResult result{SpectrumReader(in), {}, {}};
    std::vector<SpectrumLine> block;
    std::vector<double> wavelengths_nm, responses, exact;
    for (bool first = true;; first = false) {
        const bool more = readBlock(result.reader, block);
        if (result.reader.lines.error != 0 || (!more && !first))
            break;
        wavelengths_nm.clear();
        for (const SpectrumLine& line : block)
            if (line.text.empty())
                wavelengths_nm.push_back(line.wavelength_nm);
        const std::size_t data = wavelengths_nm.size();
        // The suppression figure's two wavelengths go with the first block:
        // 600 / 1000 and 450 / 1000 are the doubles 0.6 and 0.45.
        if (first) {
            wavelengths_nm.push_back(600);
            wavelengths_nm.push_back(450);
        }
        responses.resize(wavelengths_nm.size());
        exact.resize(wavelengths_nm.size());
        responsesAt(s, method, wavelengths_nm.data(), wavelengths_nm.size(), responses.data(), exact.data(),
                    &result.findings, data);
        if (first)
            result.suppression = {responses[data + 1] / responses[data], exact[data + 1] / exact[data]};
        std::size_t k = 0;
        for (const SpectrumLine& line : block) {
            if (!line.text.empty()) {
                std::fwrite(line.text.data(), 1, line.text.size(), out);
                continue;
            }
            lambda_nm = line.wavelength_nm;
            writeCorrectedLine(out, lambda_nm, line.measured / responses[k++]);
        }
        showBlock(block, responses.data());
    }
    return result;
}

std::string unmetNote(const WavelengthRange& unmet)
{
    if (unmet.count == 0)
        return "";
    if (unmet.count == 1)
        return formatText("holvane: the integration %s stopped before it met its tolerance: the value"
                          " there is less exact\n",
                          where(unmet).c_str());
    return formatText("holvane: the integrations %s stopped before they met their tolerance: the values"
                      " there are less exact\n",
                      where(unmet).c_str());
}

std::string checkNote(const Findings& findings)
{
    const WavelengthRange& off = findings.disagreeing;
    if (off.count == 0)
        return "";
    const std::string largest = formatText("%.1e", findings.largest_difference);
    if (off.count == 1)
        return formatText("holvane: the response %s differs from the exact one by %s: holvane --exact"
                          " gives the exact responses, and the same digits on every system\n",
                          where(off).c_str(), largest.c_str());
    return formatText("holvane: the responses %s differ from the exact ones by more than 1e-3, by up to %s"
                      " at %s nm: holvane --exact gives the exact responses, and the same digits on every"
                      " system\n",
                      where(off).c_str(), largest.c_str(), wavelengthText(findings.largest_difference_nm).c_str());
}

std::string suppressionNote(const Suppression& suppression)
{
    const double difference = std::fabs(suppression.figure - suppression.exact) / suppression.exact;
    if (!(difference > CHECK_TOLERANCE) || !std::isfinite(suppression.exact))
        return "";
    return formatText("holvane: the suppression figure %s differs from the exact one, %s, by %.1e: holvane"
                      " --exact gives the exact figure, and the same digits on every system\n",
                      formatted("%f", suppression.figure).c_str(), formatted("%f", suppression.exact).c_str(),
                      difference);
}

std::string impreciseNote(const Findings& findings)
{
    const WavelengthRange& imprecise = findings.imprecise;
    if (imprecise.count == 0)
        return "";
    return formatText("holvane: the exact integration %s estimates its relative error above 1e-8, at up"
                      " to %.1e: the responses there are less exact\n",
                      where(imprecise).c_str(), findings.largest_estimate);
}

namespace {

bool beyondHorizon(const Snapshot& s)
{
    return (s.z_max / PI) * 180 > 90;
}

} // namespace

std::string beyondHorizonNote(const Findings& findings, const Snapshot& s)
{
    if (!beyondHorizon(s) || findings.not_positive.count > 0 || findings.integrated == 0)
        return "";
    return formatText("holvane: the shielding angle of %s degrees is above 90, which takes rays below the"
                      " horizontal into the integral, where the model does not hold: the responses are"
                      " numbers, but not the scattered light of any lamps\n",
                      formatted("%g", (s.z_max / PI) * 180).c_str());
}

std::string notPositiveCause(const Snapshot& s)
{
    if (beyondHorizon(s))
        return ": a shielding angle above 90 degrees takes rays below the horizontal into the integral,"
               " where the model's transmission underflows while its scattering overflows";
    if (s.z_max == 0)
        return ": the shielding angle is 0, so no ray reaches the line of sight";
    if (s.D == 0)
        return ": the distance to the light source is 0";
    if (!(s.HA > 0) || !(s.HR > 0))
        return ": a characteristic height is zero or negative";
    return "";
}

std::string notPositiveNote(const WavelengthRange& not_positive, const std::string& cause)
{
    if (not_positive.count == 0)
        return "";
    if (not_positive.count == 1)
        return formatText("holvane: the response %s is not a positive number%s\n", where(not_positive).c_str(),
                          cause.c_str());
    return formatText("holvane: the responses %s are not positive numbers%s\n", where(not_positive).c_str(),
                      cause.c_str());
}

std::string notPositiveNote(const WavelengthRange& not_positive, const Snapshot& s)
{
    return notPositiveNote(not_positive, notPositiveCause(s));
}

std::string findingsNote(const Findings& findings, const Suppression& suppression, const Snapshot& s)
{
    return notPositiveNote(findings.not_positive, s) + beyondHorizonNote(findings, s) + unmetNote(findings.unmet)
           + checkNote(findings)
           + suppressionNote(suppression) + impreciseNote(findings);
}

void printSuppression(double suppression)
{
    writeText(stdout, formatText("Suppression 450nm/600nm: %s\n", formatted("%f", suppression).c_str()));
}
