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
// parameter file, or refused, two spectra with one corrected file or a
// corrected file that is a spectrum); its notes on the parameters; each
// spectrum's outcome; the count of those that failed and its line; and the
// suppression figure with its notes, where the run got that far.
struct RunReport {
    std::string message, reason;
    bool refused = false; // by the same-file check, before anything was written
    std::vector<Note> notes;
    std::vector<SpectrumOutcome> spectra;
    long failed = 0;
    std::string summary;  // "k of n spectra failed: ...", where several spectra were given and any failed
    bool has_figure = false;
    Suppression figure;
    std::vector<Note> figure_notes;
};

// What a run is given besides its spectra: the pass's hooks (where its
// responses come from, who is shown each block), the output folder, the
// parameter set where the caller holds one (else the parameter file is
// read), whether a signal that ends the process removes the corrected file
// being written (the console program's; a caller that handles signals
// itself ends the pass through PassHooks::interrupted instead), who is told
// each spectrum's start and outcome and the whole report of a run, and who
// is given every line the run says (else the console is).
struct RunHooks {
    PassHooks pass;
    std::string output_dir; // where the corrected files go; "" beside their spectra
    const Model* model = nullptr;
    bool remove_on_signal = true;
    std::function<void(const std::string& spectrum)> starting; // a spectrum's pass begins
    std::function<void(const SpectrumOutcome& outcome)> told;  // a spectrum is done
    std::function<void(const RunReport& report)> finished;
    std::function<void(bool error_stream, const std::string& lines)> said;
};

// The run's refusal of spectra two of which would be corrected into one
// file (in output_dir, where one is given), the later replacing the
// earlier, or one of whose corrected files is one of the spectra: its
// message, or "". Each name is resolved once.
std::string sameCorrectedFile(const std::vector<std::string>& spectra, const std::string& output_dir = "");

// The run on these spectra, the one every face runs: the same-file check;
// on one spectrum, its files opened; the parameter file read and echoed
// (or hooks.model taken); then each spectrum corrected into its own
// corrected file exactly as a run on it alone would, the responses shared
// where they share wavelengths; a spectrum that fails leaves its old
// corrected file and the others are corrected all the same; then the
// suppression figure. Everything it says, in its order, goes to
// hooks.said (else the console); the report holds it all.
RunReport correctSpectra(const std::vector<std::string>& spectra, Method method, const RunHooks& hooks);

// The exit status of a run of this report: 0 where it completed and every
// spectrum was corrected, 1 for any failure.
inline int exitStatus(const RunReport& report)
{
    return report.failed == 0 && report.message.empty() ? 0 : 1;
}

// The method a run takes without an option: the table's default.
Method defaultMethod();

// A run's line on the spectra that failed, of so many: "k of n spectra
// failed: a.txt, b.txt" and its line break.
std::string failedSummary(const std::vector<std::string>& failed, std::size_t spectra);

// The system's reason for a failure with the file of this name, as a line
// of the error stream: "holvane: NAME: REASON" and more.
std::string systemReason(const std::string& name, int error, const std::string& more = "");

} // namespace holvane
