// The console program's command line.
#pragma once

#include "../driver/run.h"

namespace holvane {

// argv[0] the program's name, then [--exact] [--output-dir DIR]
// [--files-from LIST] [--] <spectrum filename>..., or --help, -h or
// --version. Runs the spectra as the driver runs them (correctSpectra),
// saying everything on the console. Returns the exit status: 0 for a
// completed run, 1 for any failure.
int run(int argc, char** argv, const RunHooks& hooks = {});

// The exit status of a run whose console lines all reached standard
// output: status, or 1 with a note on the error stream where a write of
// them failed (a full disk, a closed pipe), as GNU tools do.
int checkedOutput(int status);

} // namespace holvane
