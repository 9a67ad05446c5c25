// The spectrum pass and the suppression figure.
#include "holvane.h"
#include "../model/response.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>

namespace {

double suppression;

bool blank(const std::string& line)
{
    for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool digitAt(const std::string& line, std::size_t i)
{
    return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]));
}

// Digits on both sides of a ',' or ';' (blanks, a sign or a point between
// them allowed): numbers in a comma- or semicolon-separated export, or
// decimal commas.
bool looksSeparated(const std::string& line)
{
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] != ',' && line[i] != ';')
            continue;
        std::size_t before = i;
        while (before > 0 && (line[before - 1] == ' ' || line[before - 1] == '\t'))
            --before;
        std::size_t after = i + 1;
        while (after < line.size() && (line[after] == ' ' || line[after] == '\t'))
            ++after;
        if (after < line.size() && (line[after] == '-' || line[after] == '+' || line[after] == '.'))
            ++after;
        if (before > 0 && digitAt(line, before - 1) && digitAt(line, after))
            return true;
    }
    return false;
}

std::uint64_t bits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

} // namespace

Spectrum readSpectrum(std::FILE* in)
{
    Spectrum spectrum;
    std::string line;
    for (long number = 1; readLine(in, line); ++number) {
        // Only a hash in the very first byte marks a comment.
        if (line[0] == '#') {
            spectrum.lines.push_back({line, 0, 0});
            continue;
        }
        double wavelength_nm, measured;
        if (std::sscanf(line.c_str(), "%lf%lf", &wavelength_nm, &measured) == 2) {
            spectrum.lines.push_back({"", wavelength_nm, measured});
            ++spectrum.data_lines;
            continue;
        }
        if (blank(line))
            continue;
        if (spectrum.skipped++ == 0) {
            spectrum.first_skipped = number;
            spectrum.first_skipped_separated = looksSeparated(line);
        }
    }
    return spectrum;
}

void writeCorrected(std::FILE* out, const Spectrum& spectrum)
{
    // Every distinct wavelength is integrated once, all of them together,
    // the two of the suppression figure among them. They are told apart by
    // their bits: 0 and -0 have different responses.
    std::vector<double> wavelengths_um;
    std::map<std::uint64_t, int> known;
    auto indexOf = [&](double wavelength_um) {
        const auto found = known.emplace(bits(wavelength_um), static_cast<int>(wavelengths_um.size()));
        if (found.second)
            wavelengths_um.push_back(wavelength_um);
        return found.first->second;
    };
    std::vector<int> response_of(spectrum.lines.size());
    for (std::size_t k = 0; k < spectrum.lines.size(); ++k)
        if (spectrum.lines[k].text.empty())
            response_of[k] = indexOf(spectrum.lines[k].wavelength_nm / 1000);
    const int r600 = indexOf(0.6);
    const int r450 = indexOf(0.45);
    std::vector<double> responses(wavelengths_um.size());
    calcResults(wavelengths_um.data(), static_cast<int>(wavelengths_um.size()), responses.data());

    for (std::size_t k = 0; k < spectrum.lines.size(); ++k) {
        const SpectrumLine& line = spectrum.lines[k];
        if (!line.text.empty()) {
            std::fwrite(line.text.data(), 1, line.text.size(), out);
            continue;
        }
        lambda_nm = line.wavelength_nm;
        // "%.0f\t%.3e\n"
        std::fprintf(out, "%s\t%s\n", formatted("%.0f", lambda_nm).c_str(),
                     formatted("%.3e", line.measured / responses[response_of[k]]).c_str());
    }
    suppression = responses[r450] / responses[r600];
}

void printSuppression()
{
    std::printf("Suppression 450nm/600nm: %s\n", formatted("%f", suppression).c_str());
}
