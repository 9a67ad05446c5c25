/*
 * Runs parameter text through the driver's reader and returns the bad row, 0 if none.
 */
#include "support.h"
#include "../driver/config.h"
#include "../driver/pass.h"
#include "../driver/spectrum.h"

int configure(const std::string& text)
{
    std::FILE* in = scratchFile(text);
    int bad_row = -1;
    // The reader echoes rows to stdout; the capture swallows them.
    captureStdout([&] { bad_row = readParameters(in).bad_row; });
    std::fclose(in);
    return bad_row;
}
