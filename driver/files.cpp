// Lines, numbers and names of the program's text files.
#include "files.h"
#include "numbers.h"
#include "platform.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace holvane {

namespace {

// The next piece of the file, where the last one is used up; false where
// there is none.
bool nextPiece(LineReader& reader)
{
    if (reader.at < reader.piece.size())
        return true;
    if (reader.ended)
        return false;
    constexpr std::size_t PIECE = 1 << 16;
    reader.piece.resize(PIECE);
    reader.at = 0;
    errno = 0;
    const std::size_t got = std::fread(&reader.piece[0], 1, PIECE, reader.in);
    reader.piece.resize(got);
    if (got < PIECE) {
        reader.ended = true;
        if (std::ferror(reader.in))
            reader.failed = errno != 0 ? errno : EIO;
    }
    return got > 0;
}

} // namespace

bool readLine(LineReader& reader, std::string& line)
{
    line.clear();
    if (reader.error != 0)
        return false;
    bool whole = false;
    while (!whole && nextPiece(reader)) {
        const char* start = reader.piece.data() + reader.at;
        const std::size_t left = reader.piece.size() - reader.at;
        const void* end = std::memchr(start, '\n', left);
        const std::size_t n = end ? static_cast<std::size_t>(static_cast<const char*>(end) - start) + 1 : left;
        line.append(start, n);
        reader.at += n;
        whole = end != nullptr;
    }
    // A read that failed within a line, or before the next one, ends the
    // reading there.
    if (!whole && reader.failed != 0) {
        reader.error = reader.failed;
        return false;
    }
    if (reader.number++ == 0) {
        // Notepad's "UTF-8 with BOM" and spreadsheets' "CSV UTF-8" begin
        // with the mark; UTF-16 files with FF FE or FE FF.
        if (line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        else if (line.compare(0, 2, "\xFF\xFE") == 0 || line.compare(0, 2, "\xFE\xFF") == 0)
            reader.encoding = Encoding::utf16;
    }
    return !line.empty();
}

int numberAt(const std::string& line, int at, double& value)
{
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* p = begin + at;
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    if (p == end || *p == '-' || *p == '+')
        return -1;
    // "0x" with no hexadecimal digit after it is the number 0 and the
    // letter x.
    const auto hex_digit = [&](const char* q) {
        return q < end && std::isxdigit(static_cast<unsigned char>(*q));
    };
    const bool hex = end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')
                     && (hex_digit(p + 2) || (p[2] == '.' && hex_digit(p + 3)));
    double x = 0;
    const char* after = hex ? nearestDouble(p + 2, end, true, x) : nullptr;
    if (!after)
        after = nearestDouble(p, end, false, x);
    if (!after)
        return -1;
    // "%lf" stops a not-a-number before a parenthesised tag: "nan(1)".
    if (std::isnan(x) && after - p > 3 && p[3] == '(')
        after = p + 3;
    value = negative ? -x : x;
    return static_cast<int>(after - begin);
}

bool decimalCommaAfter(const std::string& line, int end)
{
    const std::size_t at = static_cast<std::size_t>(end);
    return at + 1 < line.size() && (line[at] == ',' || line[at] == ';')
           && std::isdigit(static_cast<unsigned char>(line[at + 1]));
}

std::string utf16Note(const std::string& name, Encoding encoding)
{
    return encoding == Encoding::utf16
               ? formatText("holvane: %s is in UTF-16, which is not read: save it as UTF-8 or ANSI text\n",
                            name.c_str())
               : "";
}

std::string correctedName(const std::string& spectrum_name)
{
    return spectrum_name.substr(0, spectrum_name.find(".txt")) + "_cor.txt";
}

std::string correctedPath(const std::string& spectrum_name, const std::string& output_dir)
{
    if (output_dir.empty())
        return correctedName(spectrum_name);
    const bool ends_in_separator = fileNameOf(output_dir).empty();
    return output_dir + (ends_in_separator ? "" : "/") + correctedName(fileNameOf(spectrum_name));
}

std::string formatted(const char* conversion, double x)
{
    if (std::isnan(x))
        return std::signbit(x) ? "-nan" : "nan";
    char text[512]; // room for "%f" of the largest double
    std::snprintf(text, sizeof text, conversion, x);
    return text;
}

char* writeWavelength(char* out, double wavelength_nm)
{
    const bool whole = !std::isfinite(wavelength_nm) || std::floor(wavelength_nm) == wavelength_nm;
    return writeNumber(out, wavelength_nm, whole ? 0 : -1, false);
}

std::string wavelengthText(double wavelength_nm)
{
    char text[NUMBER_ROOM];
    return std::string(text, writeWavelength(text, wavelength_nm));
}

std::string formatText(const char* format, ...)
{
    std::va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

} // namespace holvane
