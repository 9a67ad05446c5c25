// Lines, numbers and names of the program's text files.
#include "holvane.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>

bool readLine(LineReader& reader, std::string& line)
{
    line.clear();
    errno = 0;
    int c;
    while ((c = std::getc(reader.in)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    if (std::ferror(reader.in)) {
        reader.error = errno != 0 ? errno : EIO;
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

bool decimalCommaAfter(const std::string& line, int end)
{
    const std::size_t at = static_cast<std::size_t>(end);
    return at + 1 < line.size() && (line[at] == ',' || line[at] == ';')
           && std::isdigit(static_cast<unsigned char>(line[at + 1]));
}

std::string utf16Note(const std::string& name, Encoding encoding)
{
    return encoding == Encoding::utf16
               ? note("holvane: %s is in UTF-16, which is not read: save it as UTF-8 or ANSI text\n",
                      name.c_str())
               : "";
}

std::string correctedName(const std::string& spectrum_name)
{
    return spectrum_name.substr(0, spectrum_name.find(".txt")) + "_cor.txt";
}

std::string formatted(const char* conversion, double x)
{
    if (std::isnan(x))
        return std::signbit(x) ? "-nan" : "nan";
    char text[512]; // room for "%f" of the largest double
    std::snprintf(text, sizeof text, conversion, x);
    return text;
}

std::string wavelengthText(double wavelength_nm)
{
    if (!std::isfinite(wavelength_nm) || std::floor(wavelength_nm) == wavelength_nm)
        return formatted("%.0f", wavelength_nm);
    // The shortest fixed form of the smallest subnormal has 326 characters.
    char text[400];
    const char* end =
        std::to_chars(text, text + sizeof text, wavelength_nm, std::chars_format::fixed).ptr;
    return std::string(text, static_cast<std::size_t>(end - text));
}

std::string note(const char* format, ...)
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

void warn(const std::string& text)
{
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
}
