// The spectrum pass: the responses of each block's wavelengths, the
// corrected file's lines, and the suppression figure.
#pragma once

#include "notes.h"
#include "spectrum.h"
#include "../model/parameters.h"
#include "../model/response.h"
#include "../numeric/bits.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace holvane {

// What the integrations of a run found before, with the same parameter
// set and method, for the next spectra: a run of several spectra on one
// grid, as from one instrument, integrates each wavelength once.
//   blocks: each block of wavelengths integrated (a grid's blocks are the
//     same from spectrum to spectrum), by a hash of its wavelengths' bits:
//     the wavelengths, their responses and exact responses, and what their
//     integrations found. At most BLOCK_LIMIT wavelengths in all (24 bytes
//     each); a block beyond that is not kept.
//   integrals: single wavelengths of blocks not seen before, by their bits:
//     the exact integral and the method's; at most LIMIT of them, emptied
//     when a block would take it beyond. A run on one spectrum keeps only
//     these (keep_blocks false): its blocks share wavelengths, but no block
//     comes twice.
struct ResponseCache {
    struct Block {
        std::vector<std::uint64_t> nm_bits;
        std::size_t data = 0;
        std::vector<double> responses, exact;
        Findings findings;
    };
    static constexpr std::size_t BLOCK_LIMIT = std::size_t(1) << 20;
    bool keep_blocks = true; // false where no later spectrum can repeat a block (a run on one)
    std::unordered_multimap<std::uint64_t, Block> blocks;
    std::size_t block_wavelengths = 0;
    using Map = std::unordered_map<std::uint64_t, std::pair<Integral, Integral>>;
    static constexpr std::size_t LIMIT = 65536;
    Map integrals;
};

// The responses by which the spectrum pass divides measured values at these
// wavelengths [nm], integrated by method with the parameter set m: each
// distinct wavelength (told apart by its bits: 0 and -0, one not-a-number
// and another) at wavelength_nm / 1000 um, all of them together. The
// trapezoid rule's responses are checked against exact ones, which go to
// exact where it is given (with Method::exact, the responses themselves).
// Adds what it finds to *findings: of the first `data` wavelengths (those
// of the spectrum), all but the pass cap's and the budget's stops, which
// are said of every wavelength. The integrations run on that many threads
// (0: every core the process may use). With cache, the wavelengths it holds
// are taken from it, and those integrated are added to it.
void responsesAt(const Model& m, Method method, const double* wavelengths_nm, std::size_t n, double* responses,
                 double* exact = nullptr, Findings* findings = nullptr,
                 std::size_t data = static_cast<std::size_t>(-1), int threads = 0, ResponseCache* cache = nullptr);

// The same, and in flags[i] what was found of wavelength i (FOUND_*), and
// in causes[i] the cause of its response where that is not positive
// (notPositiveCause), for those who must tell which elements a note
// concerns.
void flaggedResponsesAt(const Model& m, Method method, const double* wavelengths_nm, std::size_t n,
                        double* responses, double* exact, Findings* findings, std::size_t data, int threads,
                        ResponseCache* cache, std::uint8_t* flags, std::string* causes);

// What gives a pass its responses: responsesAt, or whatever stands in for
// it where the pass alone is tried (the fuzz target) or the model as
// written is timed (the benchmark).
using Respond = void (*)(const Model& m, Method method, const double* wavelengths_nm, std::size_t n,
                         double* responses, double* exact, Findings* findings, std::size_t data, int threads,
                         ResponseCache* cache);

// A block of the spectrum as corrected: its lines, and for its data lines
// in their order the responses and the corrected values.
struct CorrectedBlock {
    const std::vector<SpectrumLine>& lines;
    const std::vector<double>& responses;
    const std::vector<double>& corrected;
    long bytes_read = -1; // of the spectrum file so far, where it is one: for progress
};

// What a pass is given besides its files: where its responses come from,
// who is shown each block as it is corrected (the web page's plots), the
// integrals of the run so far, where it corrects several spectra, and who
// is asked after each block whether to end the pass there (Python, whose
// Ctrl-C is heard between blocks).
struct PassHooks {
    Respond respond = responsesAt;
    std::function<void(const CorrectedBlock&)> observe;
    ResponseCache* cache = nullptr;
    std::function<bool()> interrupted;
    int threads = 0; // the integrations' threads; 0: usableCores()
    int columns[2] = {0, 0}; // a delimited file's wavelength and measured columns (from 1), where chosen
};

// The spectrum pass as it went.
struct PassResult {
    SpectrumReader reader;
    Suppression suppression;
    Findings findings;
    bool interrupted = false; // ended after a block by hooks.interrupted
    bool write_failed = false; // ended where a write to the corrected file failed
    int write_error = 0;       // and its errno
};

// Reads the spectrum file block by block, integrates the responses of each
// block's wavelengths (the suppression figure's two with the first block)
// with the parameter set m, and writes the comments and one corrected line
// per data line, in input order. A failed read ends the pass
// (result.reader.lines.error), and so does a failed write
// (result.write_failed): the rest could not reach the file.
PassResult correctSpectrum(std::FILE* in, std::FILE* out, const Model& m, Method method = Method::trapezoid,
                           const PassHooks& hooks = {});

// Where a pass takes its blocks from: readBlock from a spectrum file, or
// another source of lines (Python's arrays), which leaves the reader be.
// Returns false where there are no more.
using NextBlock = std::function<bool(SpectrumReader& reader, std::vector<SpectrumLine>& block)>;

// The same pass over the blocks that next gives (the reader reads in,
// where next reads at all).
PassResult correctBlocks(std::FILE* out, const Model& m, Method method, const PassHooks& hooks, const NextBlock& next,
                         std::FILE* in = nullptr);

// The corrected file's lines of a block, given the responses of its data
// lines in order: each comment as it is, each data line as its wavelength
// as it reads back, a tab, and measured / response in "%.3e" form, made on
// that many threads (0: usableCores()). The corrected values go to
// corrected, in the same order. Returns whether every byte was written:
// false once any write to out has failed.
bool writeCorrectedLines(std::FILE* out, const std::vector<SpectrumLine>& block, const std::vector<double>& responses,
                         std::vector<double>& corrected, int threads = 0);

// A spectrum file corrected from an open file into an open one, as a run
// corrects it: the header block, the pass, and what it found, gathered
// (with the suppression figure where with_figure says so). failure says why
// a file could not be corrected, its text the run's message: a read that
// failed (error, its errno), or lines none of which is data (detail, the
// note on them); it is empty where the spectrum was corrected. An
// interrupted pass has no failure of its own (pass.interrupted), nor one
// whose writes failed (pass.write_failed), which is the corrected file's.
struct CorrectedFile {
    PassResult pass;
    Gathered gathered;
    std::string failure, detail;
    int error = 0;
};
CorrectedFile correctSpectrumFile(std::FILE* in, std::FILE* out, const std::string& name, const Model& m,
                                  Method method, const PassHooks& hooks, bool with_figure);

// The suppression figure of the parameter set m by method, and the exact
// one, integrated by respond (the cache's where it holds them); adds what
// the integrations found to *findings.
Suppression suppressionOf(const Model& m, Method method, Findings* findings, ResponseCache* cache,
                          Respond respond = responsesAt, int threads = 0);

// The line that prints the suppression figure, with its line break
// ("Suppression 450nm/600nm: 1.858400\n"), and the figure's name in
// the notes' words ("R(450 nm) / R(600 nm)").
std::string suppressionLine(double suppression);
std::string figureName();

// Prints the suppression figure R(450 nm) / R(600 nm).
void printSuppression(double suppression);

} // namespace holvane
