// holvane <spectrum filename>: corrects one measured night-sky spectrum for
// the scattered-light response of the atmosphere and writes it beside the
// input as <name>_cor.txt.
#include "holvane.h"
#include "platform.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("Usage: holvane <spectrum filename>\n"
                    "Parameters are stored in 'holvaneconfig.txt'-file\n");
        waitForKey();
        return 1;
    }
    const std::string spectrum_name = argv[1];
    const std::string corrected_name = correctedName(spectrum_name);

    std::FILE* corrected = openReplacement(corrected_name);
    if (!corrected) {
        std::printf("Unable to open the file: %s\n", corrected_name.c_str());
        return 1;
    }
    std::FILE* spectrum = std::fopen(spectrum_name.c_str(), "r");
    if (!spectrum) {
        std::printf("Unable to open the file: %s\n", spectrum_name.c_str());
        discardReplacement(corrected);
        return 1;
    }
    std::FILE* config = std::fopen(CONFIG_NAME, "r");
    if (!config) {
        std::printf("Unable to open the file: %s\n", CONFIG_NAME);
        discardReplacement(corrected);
        std::fclose(spectrum);
        return 1;
    }

    if (const int bad_row = readParameters(config)) {
        std::printf("Unable to read parameter %d from the file: %s\n", bad_row, CONFIG_NAME);
        discardReplacement(corrected);
        std::fclose(spectrum);
        std::fclose(config);
        return 1;
    }
    writeHeaderBlock(corrected);

    spectrumPass(spectrum, corrected);

    if (!commitReplacement(corrected, corrected_name)) {
        std::printf("Unable to close the file: %s\n", corrected_name.c_str());
        return 1;
    }
    if (std::fclose(spectrum) != 0) {
        std::printf("Unable to close the file: %s\n", spectrum_name.c_str());
        return 1;
    }
    if (std::fclose(config) != 0) {
        std::printf("Unable to close the file: %s\n", CONFIG_NAME);
        return 1;
    }
    std::printf("'%s'-file successfully written, finishing.\n", corrected_name.c_str());

    printSuppression();

    waitForKey();
    return 0;
}
