// The spectrum pass and the suppression figure.
#include "holvane.h"
#include "platform.h"
#include "../model/response.h"
#include "../numeric/bits.h"

#include <cctype>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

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

// A number with a decimal comma among other fields (between blanks, tabs
// and semicolons): digits, one comma and digits, no point ("350,0\t44,79",
// "440;1,5e3"). A line of one such field alone ("550,1") is more likely
// two numbers separated by a comma.
bool hasDecimalComma(const std::string& line)
{
    int fields = 0;
    bool found = false;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t end = std::min(line.find_first_of(" \t;\r\n", i), line.size());
        fields += end > i;
        std::size_t k = i + (line[i] == '-' || line[i] == '+');
        const std::size_t digits = k;
        while (digitAt(line, k))
            ++k;
        if (k > digits && k < end && line[k] == ',' && digitAt(line, k + 1)) {
            for (++k; digitAt(line, k);)
                ++k;
            if (k < end && (line[k] == 'e' || line[k] == 'E')) {
                k += 1 + (k + 1 < end && (line[k + 1] == '-' || line[k + 1] == '+'));
                while (digitAt(line, k))
                    ++k;
            }
            found = found || k == end;
        }
        i = end + 1;
    }
    return found && fields >= 2;
}

// Digits on both sides of a ',' or ';' (blanks, a sign or a point between
// them allowed): numbers in a comma- or semicolon-separated export.
bool hasSeparatedNumbers(const std::string& line)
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

Hint hintOf(const std::string& line)
{
    if (hasDecimalComma(line))
        return Hint::decimal_comma;
    return hasSeparatedNumbers(line) ? Hint::separated : Hint::none;
}

} // namespace

bool readBlock(SpectrumReader& reader, std::vector<SpectrumLine>& block)
{
    block.clear();
    long data_lines = 0;
    std::size_t comment_bytes = 0;
    std::string line;
    while (data_lines < BLOCK_LINES && comment_bytes < BLOCK_BYTES && readLine(reader.lines, line)) {
        // Only a hash in the very first byte marks a comment.
        if (line[0] == '#') {
            comment_bytes += line.size();
            block.push_back({line, 0, 0});
            continue;
        }
        double wavelength_nm, measured;
        int wavelength_end = 0, measured_end = 0;
        if (std::sscanf(line.c_str(), "%lf%n%lf%n", &wavelength_nm, &wavelength_end, &measured,
                        &measured_end) == 2
            && !decimalCommaAfter(line, wavelength_end) && !decimalCommaAfter(line, measured_end)) {
            block.push_back({"", wavelength_nm, measured});
            ++data_lines;
            ++reader.data_lines;
            continue;
        }
        if (blank(line))
            continue;
        if (reader.skipped++ == 0)
            reader.first_skipped = reader.lines.number;
        if (reader.hint == Hint::none && (reader.hint = hintOf(line)) != Hint::none)
            reader.hint_line = reader.lines.number;
    }
    return !block.empty();
}

void responsesAt(const double* wavelengths_nm, std::size_t n, double* responses, Unmet* unmet)
{
    // Every distinct wavelength is integrated once, all of them together.
    // They are told apart by their bits: 0 and -0 have different
    // responses, and a not-a-number equals nothing, not even itself.
    std::unordered_map<std::uint64_t, int> known;
    std::vector<double> distinct_nm, distinct_um;
    std::vector<int> slot(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto found = known.emplace(bits(wavelengths_nm[i]), static_cast<int>(distinct_nm.size()));
        if (found.second) {
            distinct_nm.push_back(wavelengths_nm[i]);
            distinct_um.push_back(wavelengths_nm[i] / 1000);
        }
        slot[i] = found.first->second;
    }
    const int m = static_cast<int>(distinct_um.size());
    std::vector<double> distinct_responses(distinct_um.size());
    const std::unique_ptr<bool[]> met(new bool[distinct_um.size()]);
    calcResults(distinct_um.data(), m, distinct_responses.data(), met.get(), usableCores());
    for (std::size_t i = 0; i < n; ++i)
        responses[i] = distinct_responses[slot[i]];
    for (int j = 0; unmet && j < m; ++j) {
        if (met[j])
            continue;
        const double nm = distinct_nm[j];
        unmet->shortest_nm = unmet->count == 0 ? nm : std::fmin(unmet->shortest_nm, nm);
        unmet->longest_nm = unmet->count == 0 ? nm : std::fmax(unmet->longest_nm, nm);
        ++unmet->count;
    }
}

PassResult correctSpectrum(std::FILE* in, std::FILE* out)
{
    PassResult result{SpectrumReader(in), NAN, {}};
    std::vector<SpectrumLine> block;
    std::vector<double> wavelengths_nm, responses;
    for (bool first = true;; first = false) {
        const bool more = readBlock(result.reader, block);
        if (result.reader.lines.error != 0 || (!more && !first))
            break;
        wavelengths_nm.clear();
        for (const SpectrumLine& line : block)
            if (line.text.empty())
                wavelengths_nm.push_back(line.wavelength_nm);
        // The suppression figure's two wavelengths go with the first block:
        // 600 / 1000 and 450 / 1000 are the doubles 0.6 and 0.45.
        if (first) {
            wavelengths_nm.push_back(600);
            wavelengths_nm.push_back(450);
        }
        responses.resize(wavelengths_nm.size());
        responsesAt(wavelengths_nm.data(), wavelengths_nm.size(), responses.data(), &result.unmet);
        if (first)
            result.suppression = responses[responses.size() - 1] / responses[responses.size() - 2];
        std::size_t k = 0;
        for (const SpectrumLine& line : block) {
            if (!line.text.empty()) {
                std::fwrite(line.text.data(), 1, line.text.size(), out);
                continue;
            }
            lambda_nm = line.wavelength_nm;
            // "%.0f\t%.3e\n" for whole nanometres
            std::fprintf(out, "%s\t%s\n", wavelengthText(lambda_nm).c_str(),
                         formatted("%.3e", line.measured / responses[k++]).c_str());
        }
    }
    return result;
}

std::string unmetNote(const Unmet& unmet)
{
    if (unmet.count == 0)
        return "";
    if (unmet.count == 1)
        return note("holvane: the integration at %s nm stopped before it met its tolerance: the value"
                    " there is less exact\n",
                    wavelengthText(unmet.shortest_nm).c_str());
    return note("holvane: the integrations at %ld wavelengths from %s to %s nm stopped before they met"
                " their tolerance: the values there are less exact\n",
                unmet.count, wavelengthText(unmet.shortest_nm).c_str(),
                wavelengthText(unmet.longest_nm).c_str());
}

void printSuppression(double suppression)
{
    std::printf("Suppression 450nm/600nm: %s\n", formatted("%f", suppression).c_str());
}
