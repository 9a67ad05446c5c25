// One run of the program, from its arguments to its exit status: the
// console program's whole work, and the web page's on files held in memory.
#pragma once

#include "pass.h"

#include <functional>
#include <string>
#include <vector>

namespace holvane {

// What a run says of one spectrum: its corrected file, written or not;
// where it failed, the run's message and its reason (errno where the
// system gave one); and the notes on it, in the order they are given.
struct SpectrumOutcome {
    std::string spectrum, corrected;
    bool written = false;   // the corrected file is complete and in place
    std::string message;    // the failure's line on standard output; "" where none
    std::string reason;     // its lines on the error stream
    int error = 0;
    bool interrupted = false; // the pass was ended by PassHooks::interrupted
    std::vector<Note> notes;
};

// What a run says: where it failed as a whole (its message and reason: the
// parameter file, or two spectra with one corrected file); its notes on the
// parameters; each spectrum's outcome; and the suppression figure with its
// notes, where the run got that far.
struct RunReport {
    std::string message, reason;
    std::vector<Note> notes;
    std::vector<SpectrumOutcome> spectra;
    long failed = 0;
    bool has_figure = false;
    Suppression figure;
    std::vector<Note> figure_notes;
};

// What a run is given besides its arguments: the pass's hooks (where its
// responses come from, who is shown each block), the output folder,
// whether a signal that
// ends the process removes the corrected file being written (the console
// program's; a caller that handles signals itself ends the pass through
// PassHooks::interrupted instead), and who is told each spectrum's start
// and outcome and the whole report of a run that got to its figure.
struct RunHooks {
    PassHooks pass;
    std::string output_dir; // where the corrected files go; "" beside their spectra
    bool remove_on_signal = true;
    std::function<void(const std::string& spectrum)> starting; // a spectrum's pass begins
    std::function<void(const SpectrumOutcome& outcome)> told;  // a spectrum of several is done
    std::function<void(const RunReport& report)> finished;
};

// The run's refusal of spectra two of which would be corrected into one
// file (in output_dir, where one is given), the later replacing the
// earlier: its message, or "". Each name is resolved once.
std::string sameCorrectedFile(const std::vector<std::string>& spectra, const std::string& output_dir = "");

// Corrects the spectra one after another with the parameter set model,
// each into its own corrected file exactly as a run on it alone would, the
// responses shared where they share wavelengths; a spectrum that fails
// leaves its old corrected file and the others are corrected all the
// same; then the suppression figure. Each outcome goes to hooks.told as it
// is known. Prints nothing.
RunReport correctSpectra(const std::vector<std::string>& spectra, const Model& model, Method method,
                         const RunHooks& hooks);

// The lines a run of several spectra prints of one outcome: its notes on
// the error stream, each naming the spectrum, then its success or failure.
void tell(const SpectrumOutcome& outcome);

// argv[0] the program's name, then [--exact] <spectrum filename>, or
// --help, -h or --version. Returns the exit status: 0 for a completed run,
// 1 for any failure.
int run(int argc, char** argv, const RunHooks& hooks = {});

} // namespace holvane
