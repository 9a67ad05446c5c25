/*
 * Corrects a spectrum block by block: a block is read, its wavelengths' responses are integrated,
 * the measured values are divided by them, and the lines are written before the next block is
 * fetched. An empty text marks a data line throughout, and the k-th data line of a block belongs
 * to the k-th response and the k-th corrected value, so all must walk the lines alike.
 * correctSpectrumFile puts the header block before the pass and gathers the findings after it.
 * Stream errors, read errors and interruptions end the loop and travel back in the result.
 */
#include "pass.h"
#include "config.h"
#include "numbers.h"
#include "platform.h"
#include "../numeric/threads.h"

#include <cerrno>
#include <cmath>

namespace holvane {

bool writeCorrectedLines(std::FILE* out, const std::vector<SpectrumLine>& block, const std::vector<double>& responses,
                         std::vector<double>& corrected, int threads)
{
    // The size of corrected doubles as the index of the next response, so it must start at 0, and
    // responses needs an entry for every data line. A response of 0 is not screened: the quotient,
    // infinite or not-a-number, is written as it comes.
    corrected.clear();
    // Lets a piece starting in mid-block find its values without counting from the top: comment,
    // data, data gives 0, 0, 1.
    std::vector<std::size_t> data_before(block.size()); // data lines before each line
    for (std::size_t i = 0; i < block.size(); ++i) {
        data_before[i] = corrected.size();
        if (block[i].text.empty())
            corrected.push_back(block[i].measured / responses[corrected.size()]);
    }
    // The block's lines are made on every core, a piece each, and written
    // in order at once.
    constexpr std::size_t PIECE = 4096;
    thread_local std::vector<std::string> kept; // their buffers, from block to block
    // The reference binds the calling thread's buffers; a worker naming kept itself would get its
    // own thread's empty vector.
    std::vector<std::string>& pieces = kept;
    // Rounded up: 4097 lines make two pieces, an empty block none.
    pieces.resize((block.size() + PIECE - 1) / PIECE);
    for (std::string& text : pieces)
        text.clear();
    onPieces(block.size() >= 2 * PIECE ? (threads > 0 ? threads : usableCores()) : 1, block.size(), PIECE,
             [&](std::size_t from, std::size_t to) {
                 // Each piece fills a string of its own, so the workers need no lock; the index
                 // relies on from being a multiple of PIECE.
                 std::string& text = pieces[from / PIECE];
                 // writeNumber may use NUMBER_ROOM characters from wherever it starts, so the
                 // wavelength and its tab must fit in the first half.
                 char line[2 * NUMBER_ROOM];
                 for (std::size_t i = from; i < to; ++i) {
                     if (!block[i].text.empty()) {
                         text += block[i].text;
                         continue;
                     }
                     // "%.0f\t%.3e\n" for whole nanometres
                     char* end = writeWavelength(line, block[i].wavelength_nm);
                     *end++ = '\t';
                     end = writeNumber(end, corrected[data_before[i]], 3, true);
                     *end++ = '\n';
                     text.append(line, end);
                 }
             });
    bool written = !std::ferror(out);
    for (std::size_t k = 0; written && k < pieces.size(); ++k)
        written = std::fwrite(pieces[k].data(), 1, pieces[k].size(), out) == pieces[k].size();
    return written && !std::ferror(out);
}

namespace {

// The data lines whose corrected value is infinite though their response
// is a finite number other than 0 and their measured value finite.
void noteInfinities(const std::vector<SpectrumLine>& block, const std::vector<double>& responses,
                    const std::vector<double>& corrected, Findings& findings)
{
    std::size_t k = 0;
    for (const SpectrumLine& line : block) {
        if (!line.text.empty())
            continue;
        const double r = responses[k], c = corrected[k];
        // Advanced before the tests below, or a skipped line would shift all later pairs.
        ++k;
        // What remains is overflow of the division, as 1e300 / 1e-10 beyond the largest double,
        // about 1.8e308.
        if (std::isfinite(c) || !std::isfinite(r) || r == 0 || !std::isfinite(line.measured))
            continue;
        // The count runs over the whole pass, so these three numbers stay those of its first such
        // line.
        if (findings.infinite.count == 0) {
            findings.infinite_nm = line.wavelength_nm;
            findings.infinite_measured = line.measured;
            findings.infinite_response = r;
        }
        add(findings.infinite, line.wavelength_nm);
    }
}

} // namespace

PassResult correctSpectrum(std::FILE* in, std::FILE* out, const Model& m, Method method, const PassHooks& hooks)
{
    return correctBlocks(out, m, method, hooks, readBlock, in);
}

PassResult correctBlocks(std::FILE* out, const Model& m, Method method, const PassHooks& hooks, const NextBlock& next,
                         std::FILE* in)
{
    PassResult result{SpectrumReader(in), {}, {}};
    result.reader.threads = hooks.threads;
    result.reader.columns[0] = hooks.columns[0];
    result.reader.columns[1] = hooks.columns[1];
    // The header block went before: a failed write there ends the pass too.
    if (std::ferror(out)) {
        result.write_failed = true;
        // errno may be 0 by now; EIO keeps write_error non-zero whenever write_failed is set.
        result.write_error = errno != 0 ? errno : EIO;
        return result;
    }
    std::vector<SpectrumLine> block;
    std::vector<double> wavelengths_nm, responses, exact, corrected;
    for (bool first = true;; first = false) {
        const bool more = next(result.reader, block);
        // The first round runs even without lines, so that the suppression figure is still
        // integrated; next is then called once more and must return false again.
        if (result.reader.lines.error != 0 || (!more && !first))
            break;
        wavelengths_nm.clear();
        for (const SpectrumLine& line : block)
            if (line.text.empty())
                wavelengths_nm.push_back(line.wavelength_nm);
        const std::size_t data = wavelengths_nm.size();
        // The suppression figure's two wavelengths go with the first block.
        if (first)
            wavelengths_nm.insert(wavelengths_nm.end(), FIGURE_NM, FIGURE_NM + 2);
        responses.resize(wavelengths_nm.size());
        exact.resize(wavelengths_nm.size());
        hooks.respond(m, method, wavelengths_nm.data(), wavelengths_nm.size(), responses.data(), exact.data(),
                      &result.findings, data, hooks.threads, hooks.cache);
        // With 3 data lines the figure's two values sit at 3 and 4; they must be read before the
        // resize cuts them off.
        if (first)
            result.suppression = figureOf(&responses[data], &exact[data]);
        responses.resize(data);
        if (!writeCorrectedLines(out, block, responses, corrected, hooks.threads)) {
            result.write_failed = true;
            result.write_error = errno != 0 ? errno : EIO;
            break;
        }
        noteInfinities(block, responses, corrected, result.findings);
        // The observer gets references to vectors that the next block overwrites, so it must copy
        // what it keeps.
        if (hooks.observe)
            hooks.observe({block, responses, corrected, in ? std::ftell(in) : -1L});
        if (hooks.interrupted && hooks.interrupted()) {
            result.interrupted = true;
            break;
        }
    }
    return result;
}

CorrectedFile correctSpectrumFile(std::FILE* in, std::FILE* out, const std::string& name, const Model& m,
                                  Method method, const PassHooks& hooks, bool with_figure)
{
    writeHeaderBlock(out, m, method);
    CorrectedFile corrected{correctSpectrum(in, out, m, method, hooks), {}, "", "", 0};
    const SpectrumReader& read = corrected.pass.reader;
    // Both leave failure empty, so a caller must look at these flags too before taking the file as
    // corrected.
    if (corrected.pass.interrupted || corrected.pass.write_failed)
        return corrected;
    if (read.lines.error != 0) {
        corrected.failure = formatText("Unable to read the file: %s\n", name.c_str());
        corrected.error = read.lines.error;
        return corrected;
    }
    corrected.failure = readingFailure(name, read, corrected.detail);
    if (!corrected.failure.empty())
        return corrected;
    gather(corrected.gathered, corrected.pass.findings, m);
    if (with_figure)
        gather(corrected.gathered, corrected.pass.suppression, m);
    return corrected;
}

Suppression suppressionOf(const Model& m, Method method, Findings* findings, ResponseCache* cache, Respond respond,
                          int threads)
{
    double used[2], exact[2];
    // With data 0 neither wavelength counts as one of the spectrum's in the findings.
    respond(m, method, FIGURE_NM, 2, used, exact, findings, 0, threads, cache);
    return figureOf(used, exact);
}

std::string suppressionLine(double suppression)
{
    return formatText("Suppression %snm/%snm: %s\n", noteNumber(FIGURE_BLUE_NM).c_str(),
                      noteNumber(FIGURE_RED_NM).c_str(), formatted("%f", suppression).c_str());
}

std::string figureName()
{
    return formatText("R(%s nm) / R(%s nm)", noteNumber(FIGURE_BLUE_NM).c_str(), noteNumber(FIGURE_RED_NM).c_str());
}

void printSuppression(double suppression)
{
    writeText(stdout, suppressionLine(suppression));
}

} // namespace holvane
