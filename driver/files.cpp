// Lines and names of the program's text files.
#include "holvane.h"

#include <cmath>

bool readLine(std::FILE* in, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::getc(in)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n')
            break;
    }
    return !line.empty();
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
