// holvane [--exact] [--output-dir DIR] [--files-from LIST] <spectrum
// filename>...: the console program's command line, its help, and the run
// it asks for, as the driver runs it for every face.
#include "command_line.h"
#include "../driver/config.h"
#include "../driver/platform.h"

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace holvane {

namespace {

// The help text: this, each method's option but the default's, and the
// other options.
const char* const HELP =
    "\n"
    "Corrects a measured night-sky spectrum for the way air molecules and aerosol\n"
    "scatter a distant town's light into the line of sight, and prints the\n"
    "suppression figure R(450 nm) / R(600 nm).\n"
    "\n"
    "  <spectrum filename>  the measured spectrum: a line that begins with '#' is a\n"
    "                       comment; a data line begins with the wavelength [nm]\n"
    "                       and the measured value, separated by blanks or tabs\n"
    "                       (or a spectrometer's export of separated values);\n"
    "                       several may be given, each corrected as alone\n"
    "  holvaneconfig.txt    ten parameters, one number at the start of each line,\n"
    "                       read from the working directory\n"
    "  <name>_cor.txt       the corrected spectrum, written beside the input: the\n"
    "                       name cut at its first \".txt\", and \"_cor.txt\" appended\n"
    "\n";

// The options that take a value, in the order the usage line and the help
// give them: each one's name, its value's name, and its help lines.
struct ValueOption {
    const char* name;
    const char* value;
    const char* help;
};
const ValueOption VALUE_OPTIONS[] = {
    {"--output-dir", "DIR",
     "write each corrected file into the folder DIR, under its\n"
     "usual name (night/a.txt gives DIR/a_cor.txt), instead\n"
     "of beside its spectrum"},
    {"--files-from", "LIST",
     "correct the spectra named in the file LIST as well, one\n"
     "a line (- reads them from the standard input), as one\n"
     "run: a night of more names than a command line holds"},
    {"--columns", "W,V",
     "read the wavelength from column W and the measured\n"
     "value from column V (from 1), in any spectrum file"},
};

// The options after those with values.
const char* const HELP_OPTIONS =
    "  --                   ends the options: the spectra after it may begin with '-'\n"
    "  -h, --help           print this text\n"
    "  --version            print the version\n"
    "\n"
    "The formats, the parameters and every message: see the manual page\n"
    "holvane(1), or on Windows README.txt beside holvane.exe. The whole guide is\n"
    "README.md, in /usr/share/doc/holvane where the package installed it.\n";

// "[--exact] [--output-dir DIR] ...": the options of the methods other
// than the default, then those with values.
std::string usageOptions()
{
    std::string options;
    for (const MethodRow& row : METHODS)
        if (!row.is_default)
            options += formatText("[--%s] ", row.name);
    for (const ValueOption& option : VALUE_OPTIONS)
        options += formatText("[%s %s] ", option.name, option.value);
    return options;
}

void printUsage()
{
    writeText(stdout, formatText("Usage: holvane %s<spectrum filename>...\n"
                                 "Parameters are stored in 'holvaneconfig.txt'-file\n",
                                 usageOptions().c_str()));
}

// An option's help: its first line after the option, the others under it.
std::string helpLines(const std::string& first, const std::string& text)
{
    std::string lines;
    for (std::size_t at = 0, line = 0; at < text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines += formatText("  %-21s%s\n", line == 0 ? first.c_str() : "", text.substr(at, end - at).c_str());
        at = end + 1;
    }
    return lines;
}

// The method an option names ("--exact"), or null.
const MethodRow* methodOption(const std::string& arg)
{
    const MethodRow* row = arg.compare(0, 2, "--") == 0 ? methodNamed(arg.substr(2)) : nullptr;
    return row && !row->is_default ? row : nullptr;
}


// "--NAME VALUE" or "--NAME=VALUE", once, with a value that is not empty:
// whether args[at] is that option (at then on its value). Another such
// option, or one without its value, is a mistake (usage).
bool valueOption(const std::vector<std::string>& args, std::size_t& at, const std::string& name, std::string& value,
                 bool& given, bool& usage)
{
    const std::string& arg = args[at];
    const bool joined = arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=';
    if (!joined && arg != name)
        return false;
    if (!joined && at + 1 >= args.size()) {
        usage = true;
        return true;
    }
    value = joined ? arg.substr(name.size() + 1) : args[++at];
    usage = usage || given || value.empty();
    given = true;
    return true;
}

// Adds the spectra named in the file list (or "-": the standard input),
// one a line, blank lines aside, to names: a night larger than the command
// line is one run all the same. A list that cannot be read, or names
// none, is the report's failure, and returns false.
bool namesFrom(const std::string& list, std::vector<std::string>& names, RunReport& report)
{
    const bool standard_input = list == "-";
    std::FILE* in = standard_input ? stdin : openForReading(list);
    const std::string shown = standard_input ? "the standard input" : list;
    if (!in) {
        const int error = errno;
        report.message = formatText("Unable to open the file: %s\n", list.c_str());
        report.reason = systemReason(list, error);
        return false;
    }
    LineReader reader(in);
    const std::size_t before = names.size();
    long nul_line = 0;
    for (std::string line; readLine(reader, line);) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // A name holds no NUL byte: the system would take it cut short there.
        if (line.find('\0') != std::string::npos && nul_line == 0)
            nul_line = reader.number;
        if (!line.empty())
            names.push_back(line);
    }
    if (!standard_input)
        std::fclose(in);
    if (nul_line != 0 && reader.error == 0) {
        report.message = formatText("Unable to read line %ld of the file: %s\n", nul_line, shown.c_str());
        report.reason = formatText("holvane: %s: line %ld holds a NUL byte, which no file name holds\n",
                                   shown.c_str(), nul_line);
        return false;
    }
    if (reader.error != 0) {
        report.message = formatText("Unable to read the file: %s\n", shown.c_str());
        report.reason = systemReason(shown, reader.error);
        return false;
    }
    if (names.size() == before) {
        report.message = formatText("Unable to find a spectrum filename in the file: %s\n", shown.c_str());
        return false;
    }
    return true;
}

void printHelp()
{
    printUsage();
    writeText(stdout, HELP);
    // Each method's lines, its bound in "%g" form, the later ones indented
    // under the first; then the options with values.
    for (const MethodRow& row : METHODS)
        if (!row.is_default)
            writeText(stdout, helpLines("--" + std::string(row.name), formatText(row.help, row.bound)));
    for (const ValueOption& option : VALUE_OPTIONS)
        writeText(stdout, helpLines(std::string(option.name) + " " + option.value, option.help));
    writeText(stdout, HELP_OPTIONS);
}

// What the command line asks for; usage where it is a mistake.
struct CommandLine {
    const MethodRow* method = nullptr; // an option's, or null for the default
    std::string output_dir, files_from, columns;
    bool output_dir_given = false, files_from_given = false, columns_given = false;
    int column[2] = {0, 0};
    std::vector<std::string> spectra;
    bool usage = false;
    std::string why; // a note after the usage on what is wrong, where it can say
};

// Why a --columns value is no choice of two columns, or "".
std::string columnsWhy(const std::string& value, long w, long v, bool whole)
{
    if (!whole || w < 1 || v < 1)
        return formatText("holvane: --columns \"%s\": give the wavelength's and the measured value's columns as"
                          " two numbers from 1, such as --columns 1,2\n",
                          value.c_str());
    if (w == v)
        return formatText("holvane: --columns \"%s\": the wavelength and the measured value are two columns, not"
                          " one\n",
                          value.c_str());
    if (w > 1000 || v > 1000)
        return formatText("holvane: --columns \"%s\": a column beyond the 1000th is not read\n", value.c_str());
    return "";
}

// Options first; "--" ends them. After them, an argument that looks like
// one is a mistake rather than a file (name it ./-x).
CommandLine commandLineOf(const std::vector<std::string>& args)
{
    CommandLine c;
    std::size_t first = 1;
    for (; first < args.size() && args[first].compare(0, 1, "-") == 0; ++first) {
        if (args[first] == "--") {
            ++first;
            break;
        }
        if (valueOption(args, first, "--output-dir", c.output_dir, c.output_dir_given, c.usage)
            || valueOption(args, first, "--files-from", c.files_from, c.files_from_given, c.usage))
            continue;
        const bool twice = c.columns_given;
        if (valueOption(args, first, "--columns", c.columns, c.columns_given, c.usage)) {
            // "W,V": two column numbers from 1, digits alone.
            const std::string& value = c.columns;
            const std::size_t comma = value.find(',');
            const auto digits = [](const std::string& text) {
                return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
            };
            const bool whole = comma != std::string::npos && digits(value.substr(0, comma))
                               && digits(value.substr(comma + 1));
            const long w = whole ? std::strtol(value.c_str(), nullptr, 10) : 0;
            const long v = whole ? std::strtol(value.c_str() + comma + 1, nullptr, 10) : 0;
            const std::string why = twice ? "" : columnsWhy(value, w, v, whole);
            c.usage = c.usage || !why.empty();
            if (c.why.empty())
                c.why = why;
            c.column[0] = static_cast<int>(w);
            c.column[1] = static_cast<int>(v);
            continue;
        }
        const MethodRow* named = methodOption(args[first]);
        c.usage = c.usage || !named || c.method;
        c.method = named;
    }
    c.spectra.assign(args.begin() + static_cast<std::ptrdiff_t>(std::min(first, args.size())), args.end());
    const bool after_dashes = first >= 2 && first <= args.size() && args[first - 1] == "--";
    for (const std::string& spectrum : c.spectra)
        c.usage = c.usage || (spectrum.compare(0, 1, "-") == 0 && !after_dashes);
    c.usage = c.usage || (c.spectra.empty() && !c.files_from_given);
    return c;
}

// A run that ends before the spectra: its lines said, the report to
// hooks.finished, a key waited for where the window would close.
int endedEarly(const std::string& message, const std::string& why, const RunHooks& hooks,
               const RunReport* report = nullptr)
{
    writeText(stdout, message);
    warn(why);
    if (report && hooks.finished)
        hooks.finished(*report);
    waitForKey();
    return 1;
}

// How far a long run has got, on one line of the error stream redrawn in
// place, where that stream is a terminal: from a second into the run, at
// most five times a second, cleared before any line the run says. Plain
// text: a carriage return and blanks, no escape sequences.
class Progress {
public:
    explicit Progress(std::size_t spectra) : spectra_(spectra), on_(errorStreamIsTerminal()) {}

    void starting(const std::string& spectrum)
    {
        ++index_;
        name_ = fileNameOf(spectrum);
        struct stat st;
        size_ = stat(spectrum.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0;
        spectrum_start_ = Clock::now();
    }

    void block(const CorrectedBlock& block)
    {
        for (const SpectrumLine& line : block.lines)
            lines_ += line.text.empty();
        if (!on_)
            return;
        const Clock::time_point now = Clock::now();
        if (seconds(start_, now) < 1 || (shown_ && seconds(drawn_, now) < 0.2))
            return;
        drawn_ = now;
        const double rate = lines_ / seconds(start_, now);
        std::string text = formatText("holvane: %s: %.0f lines, %.3g lines/s", name_.c_str(), lines_, rate);
        if (size_ > 0 && block.bytes_read > 0 && block.bytes_read < size_) {
            const double done = block.bytes_read / size_;
            text += formatText(", %.0f", 100 * done) + "%"
                    + formatText(", %.0f s left", seconds(spectrum_start_, now) * (1 / done - 1));
        }
        if (spectra_ > 1)
            text += formatText(" (spectrum %ld of %ld)", static_cast<long>(index_), static_cast<long>(spectra_));
        // One line of a terminal: never wrapped, so that it is redrawn in place.
        if (text.size() > 79)
            text.resize(79);
        std::fputs(("\r" + text + std::string(width_ > text.size() ? width_ - text.size() : 0, ' ')).c_str(), stderr);
        std::fflush(stderr);
        width_ = text.size();
        shown_ = true;
    }

    // Clears the line, so that what the run says next stands alone.
    void clear()
    {
        if (!shown_)
            return;
        std::fputs(("\r" + std::string(width_, ' ') + "\r").c_str(), stderr);
        std::fflush(stderr);
        shown_ = false;
        width_ = 0;
    }

private:
    using Clock = std::chrono::steady_clock;
    static double seconds(Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double>(to - from).count();
    }
    std::size_t spectra_, index_ = 0;
    bool on_, shown_ = false;
    std::string name_;
    double size_ = 0, lines_ = 0;
    std::size_t width_ = 0;
    Clock::time_point start_ = Clock::now(), spectrum_start_ = start_, drawn_ = start_;
};

} // namespace

int checkedOutput(int status)
{
    flushOutput();
    if (outputError() == 0 && !std::ferror(stdout))
        return status;
    const int error = outputError() != 0 ? outputError() : EIO;
    std::fprintf(stderr, "holvane: write error on standard output: %s\n", std::strerror(error));
    return 1;
}

int run(int argc, char** argv, const RunHooks& hooks)
{
    useUtf8Console();
    failWritesPastFileSizeLimit();
    const std::vector<std::string> args = commandLine(argc, argv);
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        printHelp();
        return 0;
    }
    if (args.size() == 2 && args[1] == "--version") {
        writeText(stdout, formatText("holvane %s\n", HOLVANE_VERSION));
        return 0;
    }
    CommandLine c = commandLineOf(args);
    if (c.usage) {
        printUsage();
        warn(c.why);
        waitForKey();
        return 1;
    }
    // The names in the list follow those on the command line, as one run.
    RunReport report;
    if (c.files_from_given && !namesFrom(c.files_from, c.spectra, report))
        return endedEarly(report.message, report.reason, hooks, &report);
    // A thread count the user set that is no count refuses the run; one
    // above the cores is capped, and said.
    const ThreadRequest threads = threadRequest();
    if (!threads.refusal.empty())
        return endedEarly(threads.refusal, "", hooks);
    warn(threads.note);
    RunHooks given = hooks;
    given.output_dir = c.output_dir;
    given.pass.columns[0] = c.column[0];
    given.pass.columns[1] = c.column[1];
    // A long run says how far it has got, where no caller takes its lines.
    Progress progress(c.spectra.size());
    if (!given.said && !given.pass.observe) {
        given.starting = [&, starting = given.starting](const std::string& spectrum) {
            progress.starting(spectrum);
            if (starting)
                starting(spectrum);
        };
        given.pass.observe = [&](const CorrectedBlock& block) { progress.block(block); };
        given.said = [&](bool error_stream, const std::string& text) {
            progress.clear();
            if (error_stream) {
                warn(text);
            } else {
                writeText(stdout, text);
                flushOutput();
            }
        };
    }
    report = correctSpectra(c.spectra, c.method ? c.method->method : defaultMethod(), given);
    progress.clear();
    if (hooks.finished)
        hooks.finished(report);
    waitForKey();
    return exitStatus(report);
}

} // namespace holvane
