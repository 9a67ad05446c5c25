// Lines and names of the program's text files.
#include "holvane.h"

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
