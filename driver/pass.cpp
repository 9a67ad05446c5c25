#include "pass.h"
#include "config.h"
#include "numbers.h"
#include "platform.h"

#include <cmath>

namespace holvane {

void writeCorrectedLines(std::FILE* out, const std::vector<SpectrumLine>& block, const std::vector<double>& responses,
                         std::vector<double>& corrected)
{
    corrected.clear();
    // The block's lines are made in one buffer and written at once.
    thread_local std::string text;
    text.clear();
    char line[2 * NUMBER_ROOM];
    for (const SpectrumLine& spectrum_line : block) {
        if (!spectrum_line.text.empty()) {
            text += spectrum_line.text;
            continue;
        }
        corrected.push_back(spectrum_line.measured / responses[corrected.size()]);
        // "%.0f\t%.3e\n" for whole nanometres
        char* end = writeWavelength(line, spectrum_line.wavelength_nm);
        *end++ = '\t';
        end = writeNumber(end, corrected.back(), 3, true);
        *end++ = '\n';
        text.append(line, end);
    }
    std::fwrite(text.data(), 1, text.size(), out);
}

PassResult correctSpectrum(std::FILE* in, std::FILE* out, const Model& m, Method method, const PassHooks& hooks)
{
    PassResult result{SpectrumReader(in), {}, {}};
    std::vector<SpectrumLine> block;
    std::vector<double> wavelengths_nm, responses, exact, corrected;
    for (bool first = true;; first = false) {
        const bool more = readBlock(result.reader, block);
        if (result.reader.lines.error != 0 || (!more && !first))
            break;
        wavelengths_nm.clear();
        for (const SpectrumLine& line : block)
            if (line.text.empty())
                wavelengths_nm.push_back(line.wavelength_nm);
        const std::size_t data = wavelengths_nm.size();
        // The suppression figure's two wavelengths go with the first block.
        if (first) {
            wavelengths_nm.push_back(FIGURE_RED_NM);
            wavelengths_nm.push_back(FIGURE_BLUE_NM);
        }
        responses.resize(wavelengths_nm.size());
        exact.resize(wavelengths_nm.size());
        hooks.respond(m, method, wavelengths_nm.data(), wavelengths_nm.size(), responses.data(), exact.data(),
                      &result.findings, data, hooks.threads, hooks.cache);
        if (first)
            result.suppression = figureOf(responses[data + 1], responses[data], exact[data + 1], exact[data]);
        responses.resize(data);
        writeCorrectedLines(out, block, responses, corrected);
        if (hooks.observe)
            hooks.observe({block, responses, corrected});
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
    if (corrected.pass.interrupted)
        return corrected;
    if (read.lines.error != 0) {
        corrected.failure = formatText("Unable to read the file: %s\n", name.c_str());
        corrected.error = read.lines.error;
        return corrected;
    }
    // Lines were there, but none of them could be read as data: reporting
    // success with an empty result would hide that the file was not read.
    if (read.data_lines == 0 && read.skipped > 0) {
        corrected.failure = formatText("Unable to find a data line in the file: %s\n", name.c_str());
        corrected.detail = skippedNote(name, read) + utf16Note(name, read.lines.encoding);
        return corrected;
    }
    gather(corrected.gathered, corrected.pass.findings, m);
    if (with_figure)
        gather(corrected.gathered, corrected.pass.suppression);
    return corrected;
}

Suppression suppressionOf(const Model& m, Method method, Findings* findings, ResponseCache* cache, Respond respond,
                          int threads)
{
    const double at_nm[] = {FIGURE_RED_NM, FIGURE_BLUE_NM};
    double used[2], exact[2];
    respond(m, method, at_nm, 2, used, exact, findings, 0, threads, cache);
    return figureOf(used[1], used[0], exact[1], exact[0]);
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
