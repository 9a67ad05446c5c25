/*
 * Passes parameter text through a scratch file to the program's own reader, discarding the console
 * echo, so tests get the values or model a run would.
 */
#include "support.h"
#include "../driver/config.h"
#include "../driver/pass.h"
#include "../driver/spectrum.h"

int configure(const std::string& text, holvane::Parameters& p)
{
    std::FILE* in = scratchFile(text);
    holvane::ParameterFile file;
    captureStdout([&] { file = holvane::readParameters(in); });
    std::fclose(in);
    p = file.parameters;
    return file.bad_row;
}

int configure(const std::string& text, holvane::Model& m)
{
    std::FILE* in = scratchFile(text);
    holvane::ParameterFile file;
    captureStdout([&] { file = holvane::readParameters(in); });
    std::fclose(in);
    // Overwrites m even when bad_row is nonzero.
    m = holvane::modelOf(file);
    return file.bad_row;
}
