// Any bytes as the spectrum file. The pass must write one line per comment
// line (the same bytes) and one line of the form "<wavelength>\t%.3e" per
// data line (the wavelength a plain decimal, whole or not), in input order,
// and nothing else; a UTF-8 byte order mark at the start is not copied.
#include "../driver/config.h"
#include "../driver/delimited.h"
#include "../driver/pass.h"
#include "../driver/spectrum.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace holvane;

namespace {

// "-"? then digits with or without decimals, "inf" or "nan" (or, in
// exponent form, "%.3e"); returns the position after it, or npos.
std::size_t number(const std::string& s, std::size_t i, bool exponent_form)
{
    if (i < s.size() && s[i] == '-')
        ++i;
    for (const char* word : {"inf", "nan"})
        if (s.compare(i, 3, word) == 0)
            return i + 3;
    if (!exponent_form) {
        const std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
        if (i == start)
            return std::string::npos;
        if (i < s.size() && s[i] == '.') {
            const std::size_t decimals = ++i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
            if (i == decimals || s[i - 1] == '0') // a shortest decimal ends in a digit other than 0
                return std::string::npos;
        }
        return i;
    }
    // d.ddde+dd, at least two exponent digits
    if (i + 7 > s.size() || !std::isdigit(static_cast<unsigned char>(s[i])) || s[i + 1] != '.')
        return std::string::npos;
    for (std::size_t k = i + 2; k < i + 5; ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k])))
            return std::string::npos;
    i += 5;
    if (s[i] != 'e' || (s[i + 1] != '+' && s[i + 1] != '-'))
        return std::string::npos;
    i += 2;
    const std::size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    return i - start >= 2 ? i : std::string::npos;
}

bool dataLineForm(const std::string& line)
{
    std::size_t i = number(line, 0, false);
    if (i == std::string::npos || i >= line.size() || line[i] != '\t')
        return false;
    i = number(line, i + 1, true);
    return i != std::string::npos && i + 1 == line.size() && line[i] == '\n';
}

// The pass is what is fuzzed here, the model has tests of its own: a cheap
// stand-in for the response. A real integration at a wavelength far below
// the visible (under about 100 nm) underflows, never meets its tolerance and
// takes seconds, which would drown the fuzzer. The stand-in still takes the
// kinds of value the real response can take: ordinary, subnormal, zero,
// infinite and not-a-number.
void standIn(const Model&, Method, const double* wavelengths_nm, std::size_t n, double* responses, double* exact,
             Findings*, std::size_t, int, ResponseCache*)
{
    const double values[] = {3.5713e-16, 4e-320, 0.0, HUGE_VAL, NAN, 1e300};
    for (std::size_t j = 0; j < n; ++j) {
        const double index = std::fabs(wavelengths_nm[j] * 1e3);
        responses[j] = std::isfinite(index) ? values[static_cast<long long>(std::fmod(index, 6))] : NAN;
        if (exact)
            exact[j] = responses[j];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    char* out_data = nullptr;
    std::size_t out_size = 0;
    std::FILE* out = open_memstream(&out_data, &out_size);
    if (!in || !out)
        std::abort();
    PassHooks hooks;
    hooks.respond = standIn;
    correctSpectrum(in, out, modelOf(Parameters{}), Method::trapezoid, hooks);
    std::fclose(in);
    std::fclose(out);

    std::string input(reinterpret_cast<const char*>(data), size);
    // A UTF-8 byte order mark is no part of the first line.
    if (input.compare(0, 3, "\xEF\xBB\xBF") == 0)
        input.erase(0, 3);
    const std::string output(out_data, out_size);
    std::free(out_data);
    // The input's lines; where none is two numbers between blanks, they
    // may be delimited values, as the reader finds from the first block
    // (an input here is smaller than one).
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < input.size();) {
        const std::size_t end = std::min(input.find('\n', start), input.size() - 1) + 1;
        lines.push_back(input.substr(start, end - start));
        start = end;
    }
    double wavelength, measured;
    std::vector<char> is_data(lines.size());
    std::vector<double> wavelengths_nm(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        is_data[i] = lines[i][0] != '#' && dataLine(lines[i], wavelengths_nm[i], measured);
    DelimitedForm form;
    std::string why;
    const int columns[2] = {0, 0};
    const FormFound found = formOf(lines, lines.size(), is_data, wavelengths_nm, columns, form, why);
    // A file that could mean two things is not read at all.
    if (found == FormFound::refused) {
        if (!output.empty())
            std::abort();
        return 0;
    }
    const bool delimited = found == FormFound::delimited;
    std::uint8_t shapes;
    std::size_t at = 0; // where the next expected output line starts
    for (const std::string& line : lines) {
        if (line[0] == '#') {
            if (output.compare(at, line.size(), line) != 0)
                std::abort();
            at += line.size();
            continue;
        }
        // Two numbers, neither of them cut short by a decimal comma, or the
        // form's two columns.
        if (found == FormFound::unread
            || !(delimited ? delimitedLine(line, form, wavelength, measured, shapes)
                           : dataLine(line, wavelength, measured)))
            continue;
        const std::size_t line_end = output.find('\n', at);
        if (line_end == std::string::npos || !dataLineForm(output.substr(at, line_end + 1 - at)))
            std::abort();
        at = line_end + 1;
    }
    if (at != output.size())
        std::abort();
    return 0;
}
