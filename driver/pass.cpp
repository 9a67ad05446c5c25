// The spectrum pass and the suppression figure.
#include "holvane.h"
#include "../model/response.h"

void spectrumPass(std::FILE* in, std::FILE* out)
{
    std::string line;
    while (readLine(in, line)) {
        // Only a hash in the very first byte marks a comment.
        if (line[0] == '#') {
            std::fwrite(line.data(), 1, line.size(), out);
            continue;
        }
        double wavelength_nm, measured;
        if (std::sscanf(line.c_str(), "%lf%lf", &wavelength_nm, &measured) != 2)
            continue;
        lambda_nm = wavelength_nm;
        lambda_um = lambda_nm / 1000;
        // Every line gets its own integration, also for a repeated wavelength.
        const double response = calcResult();
        // "%.0f\t%.3e\n"
        std::fprintf(out, "%s\t%s\n", formatted("%.0f", lambda_nm).c_str(),
                     formatted("%.3e", measured / response).c_str());
    }
}

void printSuppression()
{
    lambda_um = 0.6;
    const double r600 = calcResult();
    lambda_um = 0.45;
    const double r450 = calcResult();
    std::printf("Suppression 450nm/600nm: %s\n", formatted("%f", r450 / r600).c_str());
}
