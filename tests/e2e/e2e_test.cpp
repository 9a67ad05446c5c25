// The built program, run in a fresh working directory: exit statuses,
// messages, which files it leaves behind, and whole runs compared byte for
// byte with the fixtures in cases/.
#include "../../toolbox/process.h"
#include "../../toolbox/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

using namespace holvane;

namespace fs = std::filesystem;

namespace {

// printf's text of these numbers.
template <class... Numbers>
std::string printed(const char* format, Numbers... numbers)
{
    // The buffer holds the longest text the tests build here: three lines, each with one %.17g of
    // at most 24 characters. A longer text would be cut by snprintf rather than overflow.
    // Seventeen significant digits bring any double back unchanged, so a number such as 3501.2 /
    // 10 reaches the program through a plain file as the very double the test computed.
    char text[256];
    std::snprintf(text, sizeof text, format, numbers...);
    return text;
}

// No Streams argument is given, so out and err come back apart and can be checked one by one.
// Tests about the order of lines across the two streams call runProgram themselves with
// Streams::together. The names in args are relative to dir, the folder the program runs in.
Outcome run(const fs::path& dir, const std::vector<std::string>& args)
{
    return runProgram(HOLVANE_EXE, dir, args);
}

// googletest builds a new fixture object for each test, so no test sees files another one left.
// The tests put their input into dir, run the program there and compare the folder's listing
// before and after. Cases that loop inside one test do share the folder, and clear or overwrite
// what an earlier case made.
class Program : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempFolder("holvane-e2e-"); }
    // TearDown also runs after a failed ASSERT has left the test body, so the folder is gone by
    // the time a failure is looked into. What a failing check needs to show must therefore be in
    // its message.
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// The usage text, as --help begins with it: made from the options' table,
// so that the tests hold it against the help, not against a copy.
std::string usageText(const fs::path& dir)
{
    // Carriage returns are dropped, so the text has plain "\n" line ends on every system and can
    // be cut by position. Callers pass it through native before they compare it with raw output.
    std::string help = run(dir, {"--help"}).out;
    help.erase(std::remove(help.begin(), help.end(), '\r'), help.end());
    // The usage is the help's first two lines. The inner find stops at the first line break and
    // the outer one at the second: for "a\nb\nc" they give 1 and 3, and the four characters
    // "a\nb\n" are returned, the last break included.
    const std::size_t end = help.find('\n', help.find('\n') + 1);
    return help.substr(0, end + 1);
}

// Argument lists that are no valid command: each ends with status 1 and the usage alone on
// standard output, and changes nothing in the folder.
TEST_F(Program, UsageTouchesNoFile)
{
    // A good spectrum and a good parameter file are in place, so a command accepted by mistake
    // would run through and leave night_cor.txt, which the listing would show. Without them the
    // run would fail for another reason and the status would prove nothing.
    spit(dir / "night.txt", "550 1\n");
    spit(dir / "holvaneconfig.txt", REFERENCE);
    const std::string usage = usageText(dir);
    const auto before = listing(dir);
    // In turn: no argument, an option without a spectrum, an option after the spectrum's name, an
    // option given twice, an unknown option, and a second name that begins with "-". The last is
    // refused because "--" does not come before it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--exact"},
          std::vector<std::string>{"night.txt", "--exact"}, std::vector<std::string>{"--exact", "--exact", "night.txt"},
          std::vector<std::string>{"--trapezoid", "night.txt"}, std::vector<std::string>{"night.txt", "-x.txt"}}) {
        const Outcome r = run(dir, args);
        EXPECT_EQ(r.status, 1);
        // The comparison is of the whole output, so the usage must come without a parameter echo
        // or a message before it on standard output.
        EXPECT_EQ(r.out, native(usage));
        EXPECT_EQ(listing(dir), before);
    }
}

// One failure for each file a run opens: the spectrum, the parameter file and the corrected file.
// The message goes to standard output and the system's reason to the error stream, and the folder
// must be as it was, with no half-written or temporary file.
TEST_F(Program, OpenFailuresLeaveNoFileBehind)
{
    fs::create_directory(dir / "x_cor.txt"); // a corrected name that cannot be written
    spit(dir / "x.txt", "550 1\n");
    spit(dir / "night.txt", "550 1\n");
    fs::create_directory(dir / "folder.txt"); // a folder given as the spectrum
    // The corrected name of folder.txt is folder_cor.txt. It exists from the start, so the test
    // can tell whether a run that cannot read its spectrum has already emptied or replaced the
    // earlier result.
    spit(dir / "folder_cor.txt", "earlier result\n");
    // The message names the file; the error stream gives the system's reason.
    const std::string missing = std::strerror(ENOENT);
    const struct {
        const char* what;
        // These are strings rather than character pointers because the reasons are put together at
        // run time from strerror, whose wording belongs to the system. The reason is held against
        // the beginning of the error stream only.
        std::string argument, message, reason;
        // False for the one case about the parameter file itself. In the others that file must be
        // there, or its absence could be the failure that is reported.
        bool config;
    } cases[] = {
        {"missing spectrum", "missing.txt", "Unable to open the file: missing.txt\n",
         "holvane: missing.txt: " + missing + "\n", true},
        {"missing parameter file", "night.txt", "Unable to open the file: holvaneconfig.txt\n",
         "holvane: holvaneconfig.txt: " + missing + " (looked for in ", false},
        {"corrected file in a missing directory", "nowhere/night.txt",
         "Unable to open the file: nowhere/night_cor.txt\n",
         "holvane: nowhere/night_cor.txt: " + missing + "\n", true},
        {"corrected name is a directory", "x.txt", "Unable to open the file: x_cor.txt\n",
         "holvane: x_cor.txt: " + std::string(std::strerror(EISDIR)) + "\n", true},
        {"spectrum is a directory", "folder.txt", "Unable to open the file: folder.txt\n",
         "holvane: folder.txt: " + std::string(std::strerror(EISDIR)) + "\n", true},
    };
    for (const auto& c : cases) {
        // The file is taken away first and written again where a case wants it, so a case without
        // it does not inherit the one before. fs::remove of a file that is not there returns false
        // and does not throw, which the first round relies on.
        fs::remove(dir / "holvaneconfig.txt");
        if (c.config)
            spit(dir / "holvaneconfig.txt", REFERENCE);
        const auto before = listing(dir);
        const Outcome r = run(dir, {c.argument});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, native(c.message)) << c.what;
        const std::string reason = native(c.reason);
        // Only the beginning is compared, because the parameter file's reason goes on with the
        // name of a folder that differs from run to run. If the error stream is shorter than the
        // reason, substr returns what there is and the comparison fails without an exception.
        EXPECT_EQ(r.err.substr(0, reason.size()), reason) << c.what;
        EXPECT_EQ(listing(dir), before) << c.what;
        EXPECT_EQ(slurp(dir / "folder_cor.txt"), "earlier result\n") << c.what;
    }
    // The parameter file is looked for in the working directory, and the
    // reason says which one that was.
    fs::remove(dir / "holvaneconfig.txt");
    // This needs night.txt in place and the parameter file absent, as the line above leaves them.
    // Only the last part of the folder's path is expected at the end, so the test does not depend
    // on how the system spells the path to its temporary folder.
    const std::string err = run(dir, {"night.txt"}).err;
    const std::string end = dir.filename().string() + native(")\n");
    // The size is tested first because the sizes are unsigned: with a shorter error stream the
    // difference would wrap round to a huge position and compare would throw. The strict
    // comparison also asks for some text before the folder's name.
    EXPECT_TRUE(err.size() > end.size() && err.compare(err.size() - end.size(), end.size(), end) == 0)
        << err;
}

// The parameters are echoed while they are read, so the rows before the bad one are already
// printed when the run ends. The run stops before it makes a corrected file.
TEST_F(Program, BadParameterRowEndsTheRun)
{
    spit(dir / "night.txt", "550 1\n");
    // The third row is empty. It still counts as a row: the failure is reported for parameter 3,
    // and 0.4 is not moved up to take its place.
    spit(dir / "holvaneconfig.txt", "45\n8\n\n0.4\n");
    const auto before = listing(dir);
    const Outcome r = run(dir, {"night.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, native("Reading the parameters...\n"
                            "Zenith angle of the spectrometer: 45.000000 [deg]\n"
                            "Distance to the light source: 8.000000 [km]\n"
                            "Unable to read parameter 3 from the file: holvaneconfig.txt\n"));
    EXPECT_EQ(listing(dir), before);
}

// Two runs over one spectrum, first with a parameter file that breaks off and then with a whole
// one. Together they show that the earlier result is replaced only once the run has succeeded.
TEST_F(Program, FailedRunKeepsAnEarlierResultAndASuccessfulOneReplacesIt)
{
    // The measured value is chosen for an easy quotient. The response at 550 nm under these
    // parameters is about 3.5713e-16, so 3.5713e-13 over it is 1000, printed as 1.000e+03.
    spit(dir / "night.txt", "550 3.5713e-13\n");
    spit(dir / "night_cor.txt", "earlier result\n");
    // One row of ten: reading fails at the second parameter, while the spectrum itself is good.
    // The earlier result must outlive this.
    spit(dir / "holvaneconfig.txt", "45\n");
    EXPECT_EQ(run(dir, {"night.txt"}).status, 1);
    EXPECT_EQ(slurp(dir / "night_cor.txt"), "earlier result\n");

    spit(dir / "holvaneconfig.txt", REFERENCE);
    const Outcome r = run(dir, {"night.txt"});
    EXPECT_EQ(r.status, 0);
    const std::string written = slurp(dir / "night_cor.txt");
    const std::string last_line = native("550\t1.000e+03\n");
    // The data line is compared at the end of the file, since comment lines stand before it. The
    // value follows the wavelength after a tab.
    EXPECT_EQ(written.substr(written.size() - last_line.size()), last_line);
    // An exact set rather than a search for the corrected file: a temporary file left beside it
    // would fail here too.
    EXPECT_EQ(listing(dir), (std::set<std::string>{"holvaneconfig.txt", "night.txt", "night_cor.txt"}));
}

// The corrected name keeps the folder and the slash as the argument had them and puts _cor before
// the extension: data/night1.txt gives data/night1_cor.txt. The whole of standard output is
// compared, so this also pins the order of echo, success line and figure.
TEST_F(Program, SuccessLineNamesTheCorrectedFileAsDerived)
{
    fs::create_directory(dir / "data");
    // A spectrum with comments alone is a success and gets its corrected file. It also shows that
    // the suppression figure comes from the parameters, since there is no data line it could be
    // taken from.
    spit(dir / "data" / "night1.txt", "# only a comment\n");
    spit(dir / "holvaneconfig.txt", REFERENCE);
    const Outcome r = run(dir, {"data/night1.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, native(std::string(REFERENCE_ECHO)
                            + "'data/night1_cor.txt'-file successfully written, finishing.\n"
                              "Suppression 450nm/600nm: 1.858422\n"));
    EXPECT_TRUE(fs::exists(dir / "data" / "night1_cor.txt"));
}

// The exact integration's bytes on values where a response one bit off
// prints another last digit, or an infinity: boundary/ holds a spectrum
// whose every corrected value lies on a rounding boundary of its printed
// digits (made by make_spectrum.py from the Linux program's responses) and
// the Linux program's output on it, which every build gives byte for byte.
TEST_F(Program, ExactBytesOnRoundingBoundariesAreTheSameEverywhere)
{
    // boundary/ lies beside cases/ and not in it, so the loop in Fixtures does not take it for one
    // of its own. CASES_DIR must come without a slash at its end, or parent_path would give cases/
    // itself.
    const fs::path c = fs::path(CASES_DIR).parent_path() / "boundary";
    fs::copy_file(c / "holvaneconfig.txt", dir / "holvaneconfig.txt");
    fs::copy_file(c / "spectrum.txt", dir / "spectrum.txt");
    // The exact integration is asked for because its digits are the same on each system. Where the
    // default's trapezoid rule stops depends on the system's pow, so its output could not be held
    // against one stored file.
    const Outcome r = run(dir, {"--exact", "spectrum.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, native(slurp(c / "stdout")));
    EXPECT_EQ(r.err, native(slurp(c / "stderr")));
    EXPECT_EQ(slurp(dir / "spectrum_cor.txt"), native(slurp(c / "spectrum_cor.txt")));
}

// Each folder in cases/ holds holvaneconfig.txt and spectrum.txt, the
// expected standard output (stdout) and corrected file (spectrum_cor.txt;
// none: none may be left, or the earlier one stays as it was), the expected
// error stream (stderr; none: empty) and exit status (status; none: 0), and
// a NOTE saying what the case guards. With earlier_cor.txt, the run finds
// that as an earlier corrected file; with args, the program is given those
// arguments (one to a line) in place of "spectrum.txt".
TEST_F(Program, Fixtures)
{
    // Counts the folders that were run. With an empty cases/ the loop would check nothing and the
    // test would pass, so the count is held above 0 at the end.
    int cases = 0;
    // The order of a directory iterator is unspecified, so no case may rely on another. Each one
    // runs in a folder of its own, named after it, and the same name marks its failures.
    for (const auto& entry : fs::directory_iterator(CASES_DIR)) {
        const fs::path c = entry.path();
        const std::string name = c.filename().string();
        const fs::path work = dir / name;
        fs::create_directory(work);
        fs::copy_file(c / "holvaneconfig.txt", work / "holvaneconfig.txt");
        fs::copy_file(c / "spectrum.txt", work / "spectrum.txt");
        // Read before the run, since it decides three things: what the run finds as
        // spectrum_cor.txt, what must still be there when no corrected file is expected, and which
        // names may be left in the folder.
        const bool earlier = fs::exists(c / "earlier_cor.txt");
        if (earlier)
            fs::copy_file(c / "earlier_cor.txt", work / "spectrum_cor.txt");
        std::vector<std::string> args;
        if (fs::exists(c / "args")) {
            const std::string text = slurp(c / "args");
            // Cuts the text at its line breaks. For "--exact\nspectrum.txt\n" the starts are 0 and
            // 8, and the next would be 21, the size, which ends the loop. The last argument must
            // end in a line break like the others, since the step to the next start is counted
            // from it. An empty line would be passed on as an empty argument.
            for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
                args.push_back(text.substr(at, text.find('\n', at) - at));
        } else {
            args = {"spectrum.txt"};
        }
        const Outcome r = run(work, args);
        // std::stoi stops at the first character that is no digit, so the file may end in a line
        // break.
        EXPECT_EQ(r.status, fs::exists(c / "status") ? std::stoi(slurp(c / "status")) : 0) << name;
        EXPECT_EQ(r.out, native(slurp(c / "stdout"))) << name;
        // A case without a stderr file is not unchecked: its error stream must be empty, so a new
        // note in the program shows up in the fixtures it touches.
        EXPECT_EQ(r.err, fs::exists(c / "stderr") ? native(slurp(c / "stderr")) : "") << name;
        if (fs::exists(c / "spectrum_cor.txt")) {
            EXPECT_EQ(slurp(work / "spectrum_cor.txt"), native(slurp(c / "spectrum_cor.txt"))) << name;
        } else if (earlier) {
            // Compared without native, unlike the expected outputs: this file was copied byte for
            // byte before the run and must come out untouched, not written anew with the system's
            // line ends.
            EXPECT_EQ(slurp(work / "spectrum_cor.txt"), slurp(c / "earlier_cor.txt")) << name;
        }
        std::set<std::string> left = {"holvaneconfig.txt", "spectrum.txt"};
        if (earlier || fs::exists(c / "spectrum_cor.txt"))
            left.insert("spectrum_cor.txt");
        // The exact set of names also covers a case with neither an earlier nor an expected
        // corrected file: there spectrum_cor.txt must not exist, and no case may leave a temporary
        // file.
        EXPECT_EQ(listing(work), left) << name;
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

// Parameters outside the model's domain: the run goes on as usual, and the
// error stream names each row outside its domain after the echo, the cause
// of responses that are not positive numbers (the first that applies), and
// after the figure that it is no ratio of scattered light. With --exact,
// so that the digits are the same on every system.
TEST_F(Program, ParametersOutsideTheModelAreNamed)
{
    // Every config here holds the ten parameters, one to a row, mostly with a single row changed
    // from a common set, so the notes can be put down to that row. The last cases try the ends of
    // the domains and how values are written out.
    const struct {
        const char* what;
        const char* config;
        // The whole error stream, empty where the parameters are inside the model. The three kinds
        // of note come independently: a zenith angle of exactly 90 is outside the domain but still
        // gives positive responses, so it has only its row's note, while a distance of 10^6 km is
        // inside the domain and has only the notes on the responses and the figure.
        const char* err;
    } cases[] = {
        {"zenith beyond the horizon", "120\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 1 (Zenith angle of the spectrometer) is 120 [deg]: the model assumes a line of sight above the horizon, at a zenith angle between -90 and 90 degrees\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: row 1 (Zenith angle of the spectrometer) is 120 [deg], outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = -3.1444e-15 and R(600 nm) = -4.40821e-15 are not both positive numbers\n"
        },
        {"zenith exactly 90", "90\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 1 (Zenith angle of the spectrometer) is 90 [deg]: the model assumes a line of sight above the horizon, at a zenith angle between -90 and 90 degrees\n"
        },
        {"zenith -90", "-90\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 1 (Zenith angle of the spectrometer) is -90 [deg]: the model assumes a line of sight above the horizon, at a zenith angle between -90 and 90 degrees\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: the line of sight, at a zenith angle of -90 degrees, is turned away from the lamps by at least their shielding angle of 45 degrees, so no ray of theirs meets it\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = 0 and R(600 nm) = 0 are not both positive numbers\n"
        },
        {"negative distance", "45\n-8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 2 (Distance to the light source) is -8 [km]: the model assumes a light source at a finite distance above 0\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: row 2 (Distance to the light source) is -8 [km], outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = -inf and R(600 nm) = -inf are not both positive numbers\n"
        },
        {"distance 0", "45\n0\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 2 (Distance to the light source) is 0 [km]: the model assumes a light source at a finite distance above 0\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: the distance to the light source is 0\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = inf and R(600 nm) = inf are not both positive numbers\n"
        },
        {"distance of 10^6 km: the rays meet the line of sight far above the air", "45\n1e6\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: the rays meet the line of sight 500000 km up or higher, beyond the air, so nothing scatters their light, and the response underflows to 0\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = 0 and R(600 nm) = 0 are not both positive numbers\n"
        },
        {"shielding 0", "45\n8\n0\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 3 (Shielding zenith angle) is 0 [deg]: the model assumes lamps that send light upwards, a finite shielding angle above 0 degrees\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: the shielding angle is 0, so no ray reaches the line of sight\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = 0 and R(600 nm) = 0 are not both positive numbers\n"
        },
        {"shielding -10", "45\n8\n-10\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 3 (Shielding zenith angle) is -10 [deg]: the model assumes lamps that send light upwards, a finite shielding angle above 0 degrees\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: row 3 (Shielding zenith angle) is -10 [deg], outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = 0 and R(600 nm) = 0 are not both positive numbers\n"
        },
        {"shielding 120", "45\n8\n120\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: the shielding angle of 120 degrees is above 90, which takes rays below the horizontal into the integral, where the model does not hold: the responses are numbers, but not the scattered light of any lamps\n"
        },
        {"negative aerosol depth", "45\n8\n45\n-0.25\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 4 (Aerosol optical depth at reference wavelength) is -0.25 [-]: the model assumes a finite aerosol optical depth of 0 or more\n"
        },
        {"reference wavelength 0", "45\n8\n45\n0.4\n0\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 5 (Reference wavelength) is 0 [mkm]: the model assumes a finite reference wavelength above 0\n"
        },
        {"infinite Angstrom exponent", "45\n8\n45\n0.4\n0.5\ninf\n0.9\n2\n8\n100000\n",
         "holvane: row 6 (Angstrom exponent) is inf [-]: the model assumes a finite Angstrom exponent\n"
         "holvane: the response at 450 nm is not a positive number: row 6 (Angstrom exponent) is inf [-], outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = nan and R(600 nm) = 5.7455e-16 are not both positive numbers\n"
        },
        {"asymmetry 1.5", "45\n8\n45\n0.4\n0.5\n1\n1.5\n2\n8\n100000\n",
         "holvane: row 7 (Coefficient of asymmetry) is 1.5 [-]: the model assumes an asymmetry coefficient between -1 and 1\n"
        },
        {"asymmetry -1", "45\n8\n45\n0.4\n0.5\n1\n-1\n2\n8\n100000\n",
         "holvane: row 7 (Coefficient of asymmetry) is -1 [-]: the model assumes an asymmetry coefficient between -1 and 1\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: row 7 (Coefficient of asymmetry) is -1 [-], outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = nan and R(600 nm) = nan are not both positive numbers\n"
        },
        {"aerosol height -2", "45\n8\n45\n0.4\n0.5\n1\n0.9\n-2\n8\n100000\n",
         "holvane: row 8 (Characteristic height of the aerosol layer) is -2 [km]: the model assumes a finite characteristic height above 0\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: a characteristic height is zero or negative\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = -inf and R(600 nm) = -inf are not both positive numbers\n"
        },
        {"molecular height 0", "45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n0\n100000\n",
         "holvane: row 9 (Characteristic height of the molecular atmosphere) is 0 [km]: the model assumes a finite characteristic height above 0\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: a characteristic height is zero or negative\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = nan and R(600 nm) = nan are not both positive numbers\n"
        },
        {"molecular height -8", "45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n-8\n100000\n",
         "holvane: row 9 (Characteristic height of the molecular atmosphere) is -8 [km]: the model assumes a finite characteristic height above 0\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: a characteristic height is zero or negative\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = nan and R(600 nm) = nan are not both positive numbers\n"
        },
        {"scaling factor 0", "45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n0\n",
         "holvane: row 10 (Scaling factor of the corrected spectrum) is 0 [-]: the model assumes a finite scaling factor other than 0\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: row 10 (Scaling factor of the corrected spectrum) is 0 [-], outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = inf and R(600 nm) = inf are not both positive numbers\n"
        },
        {"distance 0 and shielding 120: infinite responses, by the distance", "45\n0\n120\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 2 (Distance to the light source) is 0 [km]: the model assumes a light source at a finite distance above 0\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: the distance to the light source is 0\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = inf and R(600 nm) = inf are not both positive numbers\n"
        },
        {"shielding -10 and height -8: the shielding first by its row", "45\n8\n-10\n0.4\n0.5\n1\n0.9\n2\n-8\n100000\n",
         "holvane: row 3 (Shielding zenith angle) is -10 [deg]: the model assumes lamps that send light upwards, a finite shielding angle above 0 degrees\n"
         "holvane: row 9 (Characteristic height of the molecular atmosphere) is -8 [km]: the model assumes a finite characteristic height above 0\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: row 3 (Shielding zenith angle) is -10 [deg], outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = 0 and R(600 nm) = 0 are not both positive numbers\n"
        },
        {"layers 10 m high beyond the horizon: the pieces' error estimates add up", "60\n8\n95\n0.4\n0.5\n1\n0.9\n0.01\n0.01\n1\n",
         "holvane: the shielding angle of 95 degrees is above 90, which takes rays below the horizontal into the integral, where the model does not hold: the responses are numbers, but not the scattered light of any lamps\n"
         "holvane: the exact integration at 450 nm estimates its relative error above 1e-8, at up to 1.3e-07: the responses there are less exact\n"
        },
        // Each domain's ends as the table has them, and values shown as written.
        {"aerosol depth 0: the lower end is in the domain", "45\n8\n45\n0\n0.5\n1\n0.9\n2\n8\n100000\n", ""},
        {"asymmetry 1: the upper end is outside", "45\n8\n45\n0.4\n0.5\n1\n1\n2\n8\n100000\n",
         "holvane: row 7 (Coefficient of asymmetry) is 1 [-]: the model assumes an asymmetry coefficient between -1 and 1\n"
        },
        {"an infinite distance: its row is the cause, not the air", "45\ninf\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 2 (Distance to the light source) is inf [km]: the model assumes a light source at a finite distance above 0\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: row 2 (Distance to the light source) is inf [km], outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = 0 and R(600 nm) = 0 are not both positive numbers\n"
        },
        {"a shielding angle of 9 digits, shown as written", "45\n8\n-58.8175711\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 3 (Shielding zenith angle) is -58.8175711 [deg]: the model assumes lamps that send light upwards, a finite shielding angle above 0 degrees\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: row 3 (Shielding zenith angle) is -58.8175711 [deg], outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = 0 and R(600 nm) = 0 are not both positive numbers\n"
        },
        {"a depth of 17 characters, the longest shown whole", "45\n8\n45\n-0.12345678901234\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 4 (Aerosol optical depth at reference wavelength) is -0.12345678901234 [-]: the model assumes a finite aerosol optical depth of 0 or more\n"
        },
        {"zenith 95, shielding 89: negative responses, the interval split at pi - zenith", "95\n8\n89\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n",
         "holvane: row 1 (Zenith angle of the spectrometer) is 95 [deg]: the model assumes a line of sight above the horizon, at a zenith angle between -90 and 90 degrees\n"
         "holvane: the responses at 3 wavelengths from 450 to 600 nm are not positive numbers: row 1 (Zenith angle of the spectrometer) is 95 [deg], outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = -7.47778e-13 and R(600 nm) = -1.15114e-12 are not both positive numbers\n"
        },

    };
    // The three wavelengths are the reason why the notes speak of 3 wavelengths from 450 to 600
    // nm. Changing them changes the expected text. The case with an infinite Angstrom exponent
    // names 450 nm alone, because the responses at the other two stay positive.
    spit(dir / "s.txt", "450 1\n550 1\n600 1\n");
    for (const auto& c : cases) {
        spit(dir / "holvaneconfig.txt", c.config);
        const Outcome r = run(dir, {"--exact", "s.txt"});
        // Parameters outside the model are a warning and not a failure: the status stays 0, the
        // spectrum is corrected and the figure is printed, even where it is no ratio of scattered
        // light.
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, native(c.err)) << c.what;
        EXPECT_NE(r.out.find("Suppression 450nm/600nm: "), std::string::npos) << c.what;
    }
}

// A failure's lines, as a console shows them with both streams together
// (2>&1): the message first, then the reason.
TEST_F(Program, AFailuresMessageComesBeforeItsReason)
{
    // Row 4 is bad in both cases. For the missing spectrum this means that its failure must be met
    // before the parameters are read, as the output is expected to end with the spectrum's message
    // and reason, not with row 4's.
    spit(dir / "holvaneconfig.txt", withRow(REFERENCE, 4, "0,25"));
    spit(dir / "s.txt", "550 1\n");
    const struct {
        const char* what;
        std::vector<std::string> args;
        // Only the end of the combined output: the rows read before the bad one are echoed ahead
        // of it, and the order of the last two lines is what the test is about.
        std::string ends;
    } cases[] = {
        {"a missing spectrum", {"missing.txt"},
         "Unable to open the file: missing.txt\nholvane: missing.txt: " + std::string(std::strerror(ENOENT)) + "\n"},
        {"a decimal comma", {"s.txt"},
         "Unable to read parameter 4 from the file: holvaneconfig.txt\nholvane: row 4 of holvaneconfig.txt has a"
         " decimal comma; write it as \"0.25\"\n"},
    };
    for (const auto& c : cases) {
        // With both streams in one, r.out holds the lines in the order they were written. Standard
        // output into a pipe is usually buffered while the error stream is not, so a message that
        // is not flushed before its reason would come out after it, and the comparison would fail.
        const Outcome r = runProgram(HOLVANE_EXE, dir, c.args, Streams::together);
        const std::string ends = native(c.ends);
        EXPECT_EQ(r.status, 1) << c.what;
        // An ASSERT, because the next line subtracts the sizes: with a shorter output the unsigned
        // difference would wrap round and substr would throw.
        ASSERT_GE(r.out.size(), ends.size()) << c.what;
        EXPECT_EQ(r.out.substr(r.out.size() - ends.size()), ends) << c.what;
    }
}

// The check of a default run is quiet where the trapezoid rule agrees with
// the exact responses (the example, the reference files), and speaks where
// it does not: at zenith -89 and 0.1 km with shielding 90 the interval is
// 0.0175 rad wide, the first two passes of one panel each agree after four
// evaluations, and the responses are far off. Which digits the trapezoid
// rule then prints hangs on the last bit of pow on each system, so only
// the exact figure is pinned here; the exact-* fixtures pin --exact's.
TEST_F(Program, CheckSaysWhereTheTrapezoidRuleIsOff)
{
    // From 350 to 900 nm in steps of 5 there are 550 / 5 + 1 = 111 wavelengths, the number the
    // note below gives.
    std::string spectrum;
    for (int nm = 350; nm <= 900; nm += 5)
        spectrum += std::to_string(nm) + " 1000\n";
    spit(dir / "s.txt", spectrum);
    for (const std::string& config :
         {std::string(REFERENCE), std::string(NARROW), slurp(fs::path(EXAMPLES_DIR) / "holvaneconfig.txt")}) {
        spit(dir / "holvaneconfig.txt", config);
        const Outcome r = run(dir, {"s.txt"});
        EXPECT_EQ(r.status, 0);
        // Quiet means an empty error stream, so this also shows that these three parameter files
        // lie inside the model and bring no other note.
        EXPECT_EQ(r.err, "") << config;
    }
    spit(dir / "holvaneconfig.txt", "-89\n0.1\n90\n0.25\n0.4\n2\n-0.3\n1.5\n8\n1\n");
    const Outcome r = run(dir, {"s.txt"});
    EXPECT_EQ(r.status, 0);
    // The text up to the size of the difference is the same everywhere. The number after "by up
    // to" and the wavelength where it occurs depend on the system, so the comparison stops here
    // and takes up the text again after them.
    const std::string responses = native("holvane: the responses at 111 wavelengths from 350 to 900 nm differ"
                                          " from the exact ones by more than 1e-3, by up to ");
    EXPECT_EQ(r.err.substr(0, responses.size()), responses) << r.err;
    EXPECT_NE(r.err.find(native(" nm: holvane --exact gives the exact responses, and the same digits on every"
                                " system\nholvane: the suppression figure ")),
              std::string::npos)
        << r.err;
    // 1.785959 is the figure that TheReadmesAccuracyExample finds with --exact for the same
    // parameters. The figure of the default run before it and the difference after it are left
    // open.
    EXPECT_NE(r.err.find(" differs from the exact one, 1.785959, by "), std::string::npos) << r.err;
}

// Every not-positive or infinite result with its true cause, one line for
// each: the error stream of each case, whole; where a not-a-number's sign
// is the system's own (the figure's), its lines before the figure's note.
TEST_F(Program, EveryCauseIsTrue)
{
    const struct {
        const char* what;
        // The ten parameters separated by single blanks, for short lines. The loop below turns
        // each blank into a line break, so a row that itself holds a blank cannot be written here.
        const char* config;
        const char* spectrum;
        // The numbers in the notes can be worked out. A reference wavelength of 1e300 um gives the
        // depth 0.4 * (0.55 / 1e300)^-1, or 7.27273e+299. A scaling factor of 1e300 in place of
        // 1e5 takes the response at 550 nm from 3.57134e-16 down to 3.57134e-311, and 1 over that
        // is about 2.8e310, beyond the largest double of about 1.8e308.
        std::string err;
        // True where err is the complete error stream. False where it is only the beginning,
        // because a later line prints a not-a-number whose sign differs between systems.
        bool whole;
        // Last and with a default, so that the cases on the default integration can leave it out.
        // Some causes are tried with both integrations, since each has to find the same reason.
        bool exact = false;
    } cases[] = {
        {"a negative scaling factor in the far ultraviolet: the underflow, the sign only where there is one",
         "60 8 85 0.25 0.55 1.3 0.7 1.5 8 -1", "30 1\n550 1\n",
         "holvane: the response at 30 nm is not a positive number: the air absorbs all the light on the way, and the"
         " response underflows to 0\n"
         "holvane: the response at 550 nm is not a positive number: the scaling factor is -1, and the responses take"
         " its sign\n",
         false, true},
        {"a negative shielding angle: its row, not the empty interval", "0 8 -10 0.25 0.55 1.3 0.7 1.5 8 1",
         "550 1\n",
         "holvane: row 3 (Shielding zenith angle) is -10 [deg]: the model assumes lamps that send light upwards, a"
         " finite shielding angle above 0 degrees\n"
         "holvane: the response at 550 nm is not a positive number: row 3 (Shielding zenith angle) is -10 [deg],"
         " outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = 0 and R(600 nm) = 0 are not"
         " both positive numbers\n",
         true, true},
        {"a cone of 1e-297 degrees", "60 8 1e-297 0.25 0.55 1.3 0.7 1.5 8 1", "100 1\n",
         "holvane: the response at 100 nm is not a positive number: the shielding angle of 1e-297 degrees lets so"
         " narrow a cone of rays through that the response underflows to 0\n",
         false},
        {"a cone of 1e-297 degrees, exactly", "60 8 1e-297 0.25 0.55 1.3 0.7 1.5 8 1", "100 1\n",
         "holvane: the response at 100 nm is not a positive number: the shielding angle of 1e-297 degrees lets so"
         " narrow a cone of rays through that the response underflows to 0\n",
         false, true},
        {"rays below the ground whose transmission grows beyond any double", "-1.377 15.79 179.32 0.4 0.5 1 0.9 2 8 1",
         "350 1\n",
         "holvane: the response at 350 nm is not a positive number: a shielding angle above 90 degrees takes rays"
         " below the horizontal into the integral, which meet the line of sight below the ground, where the model's"
         " transmission grows beyond the largest double\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = inf and R(600 nm) = inf are not"
         " both positive numbers\n",
         true, true},
        {"rays below the horizontal integrated where the integral is finite", "88 8 95 0.4 0.5 1 0.9 2 8 1", "550 1\n",
         "holvane: the shielding angle of 95 degrees is above 90, which takes rays below the horizontal into the"
         " integral, where the model does not hold: the responses are numbers, but not the scattered light of any"
         " lamps\n",
         true, true},
        {"a line of sight turned away beyond the shielding", "-60 8 45 0.4 0.5 1 0.9 2 8 100000", "550 1\n",
         "holvane: the response at 550 nm is not a positive number: the line of sight, at a zenith angle of -60"
         " degrees, is turned away from the lamps by at least their shielding angle of 45 degrees, so no ray of"
         " theirs meets it\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = 0 and R(600 nm) = 0 are not"
         " both positive numbers\n",
         true},
        {"a line of sight at minus the shielding angle", "-3 8 3 0.4 0.5 1 0.9 2 8 100000", "550 1\n",
         "holvane: the response at 550 nm is not a positive number: the line of sight, at a zenith angle of -3"
         " degrees, is turned away from the lamps by at least their shielding angle of 3 degrees, so no ray of"
         " theirs meets it\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = 0 and R(600 nm) = 0 are not"
         " both positive numbers\n",
         true},
        {"no ray integrated, though the shielding is beyond the horizon", "-100 8 95 0.4 0.5 1 0.9 2 8 100000",
         "550 1\n",
         "holvane: row 1 (Zenith angle of the spectrometer) is -100 [deg]: the model assumes a line of sight above"
         " the horizon, at a zenith angle between -90 and 90 degrees\n"
         "holvane: the response at 550 nm is not a positive number: the line of sight, at a zenith angle of -100"
         " degrees, is turned away from the lamps by at least their shielding angle of 95 degrees, so no ray of"
         " theirs meets it\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = -0 and R(600 nm) = -0 are not"
         " both positive numbers\n",
         true},
        {"a shielding angle of nan with a line of sight below", "-30 8 nan 0.4 0.5 1 0.9 2 8 100000", "550 1\n",
         "holvane: row 3 (Shielding zenith angle) is nan [deg]: the model assumes lamps that send light upwards, a"
         " finite shielding angle above 0 degrees\n"
         "holvane: the response at 550 nm is not a positive number: row 3 (Shielding zenith angle) is nan [deg],"
         " outside the model\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = nan and R(600 nm) = nan are"
         " not both positive numbers\n",
         true},
        {"an infinite wavelength", "45 8 45 0.4 0.5 1 0.9 2 8 100000", "inf 1\n",
         "holvane: the response at inf nm is not a positive number: an infinite wavelength has no response\n", true},
        {"a negative scaling factor: no note on the figure", "45 8 45 0.4 0.5 1 0.9 2 8 -1", "550 1\n",
         "holvane: the response at 550 nm is not a positive number: the scaling factor is -1, and the responses"
         " take its sign\n",
         true},
        {"a reference wavelength of 1e300 um", "45 8 45 0.4 1e300 1 0.9 2 8 100000", "550 1\n",
         "holvane: the response at 550 nm is not a positive number: at 550 nm the aerosol optical depth of rows 4"
         " to 6 (0.4 at 1e+300 um, Angstrom exponent 1) is 7.27273e+299, beyond the model's arithmetic\n"
         "holvane: the suppression figure is no ratio of scattered light: R(450 nm) = 0 and R(600 nm) = 0 are not"
         " both positive numbers\n",
         true},
        {"a wavelength of 1e-300 nm", "45 8 45 0.4 0.5 1 0.9 2 8 100000", "1e-300 1\n",
         "holvane: the response at 1e-300 nm is not a positive number: at 1e-300 nm the molecular optical depth,"
         " 0.00879 lambda^-4.09, is inf, beyond the model's arithmetic\n",
         true},
        {"a characteristic height of nan", "45 8 45 0.4 0.5 1 0.9 nan 8 100000", "550 1\n",
         "holvane: row 8 (Characteristic height of the aerosol layer) is nan [km]: the model assumes a finite"
         " characteristic height above 0\n"
         "holvane: the response at 550 nm is not a positive number: row 8 (Characteristic height of the aerosol"
         " layer) is nan [km], outside the model\n",
         false},
        {"an optical depth of inf", "45 8 45 inf 0.5 1 0.9 2 8 100000", "550 1\n",
         "holvane: row 4 (Aerosol optical depth at reference wavelength) is inf [-]: the model assumes a finite"
         " aerosol optical depth of 0 or more\n"
         "holvane: the response at 550 nm is not a positive number: row 4 (Aerosol optical depth at reference"
         " wavelength) is inf [-], outside the model\n",
         false},
        {"no number among numbers beyond the horizon", "-30 8 95 0.4 0.5 1 0.9 2 8 100000", "300 1\nnan 1\n",
         "holvane: the response at nan nm is not a positive number: a wavelength that is not a number has no"
         " response\n"
         "holvane: the shielding angle of 95 degrees is above 90, which takes rays below the horizontal into the"
         " integral, where the model does not hold: the responses are numbers, but not the scattered light of"
         " any lamps\n",
         true},
        {"beyond the horizon with no data line: no wavelength, so no note on them", "45 8 120 0.4 0.5 1 0.9 2 8 100000",
         "# only a comment\n", "holvane: s.txt holds no data line\n", true},
        {"a scaling factor of 1e300", "45 8 45 0.4 0.5 1 0.9 2 8 1e300", "550 1\n",
         "holvane: the corrected value at 550 nm is infinite: the measured value over the response is beyond the"
         " largest double (1 over 3.57134e-311 at 550 nm): a scaling factor of 1e+300 makes the responses that"
         " small\n",
         true},
        {"a measured value of 1e308", "45 8 45 0.4 0.5 1 0.9 2 8 100000", "550 1e308\n",
         "holvane: the corrected value at 550 nm is infinite: the measured value over the response is beyond the"
         " largest double (1e+308 over 3.57134e-16 at 550 nm)\n",
         true},
    };
    for (const auto& c : cases) {
        std::string config = c.config;
        for (char& ch : config)
            ch = ch == ' ' ? '\n' : ch;
        // The last parameter gets its line break here, as config itself ends without one.
        spit(dir / "holvaneconfig.txt", config + "\n");
        spit(dir / "s.txt", c.spectrum);
        const Outcome r = c.exact ? run(dir, {"--exact", "s.txt"}) : run(dir, {"s.txt"});
        // Responses of zero, infinity or no number, and infinite corrected values, are all told on
        // the error stream only. The run still counts as a success.
        EXPECT_EQ(r.status, 0) << c.what;
        const std::string expected = native(c.err);
        EXPECT_EQ(c.whole ? r.err : r.err.substr(0, expected.size()), expected) << c.what;
    }
}

// The README's example of the default stopping early (Accuracy): its
// parameter file and the figures it quotes. Where the default stops hangs
// on the last bit of the system's pow, so its figure and how far low its
// response at 500 nm is are the two the README gives, one for Linux's
// library and one for Windows'; the exact figure is the same everywhere.
TEST_F(Program, TheReadmesAccuracyExample)
{
    spit(dir / "holvaneconfig.txt", "-89\n0.1\n90\n0.25\n0.4\n2\n-0.3\n1.5\n8\n1\n");
    spit(dir / "s.txt", "500 1\n");
    // The spectrum has one data line, so the value wanted follows the last tab of the file.
    // std::stod skips the tab and stops at the line break. The function reads the file as it is at
    // the moment of the call.
    const auto corrected = [&] {
        const std::string text = slurp(dir / "s_cor.txt");
        return std::stod(text.substr(text.rfind('\t')));
    };
    const Outcome by_default = run(dir, {"s.txt"});
    ASSERT_EQ(by_default.status, 0) << by_default.err;
    // Taken before the exact run, which writes its result to the same s_cor.txt. Called later, it
    // would return the exact value twice and low would be 0.
    const double default_corrected = corrected();
    const Outcome exact = run(dir, {"--exact", "s.txt"});
    ASSERT_EQ(exact.status, 0) << exact.err;
    const double exact_corrected = corrected();
    // The corrected value is the measured one over the response, so the quotient of the exact and
    // the default corrected values is the default response over the exact one. With low at 0.65
    // the default response is 0.35 of the exact, and its corrected value about 2.9 times too high.
    EXPECT_NE(exact.out.find(native("Suppression 450nm/600nm: 1.785959\n")), std::string::npos) << exact.out;
    // The corrected value is the measured one over the response.
    const double low = 1 - exact_corrected / default_corrected;
    // The figure printed by the default run tells which of the two known stopping points the
    // system's pow leads to. The expected error of the response is then chosen by it, so the two
    // numbers are checked as a pair. Any third figure fails.
    const bool linux_pow = by_default.out.find(native("Suppression 450nm/600nm: 1.870790\n")) != std::string::npos;
    const bool windows_pow = by_default.out.find(native("Suppression 450nm/600nm: 1.491406\n")) != std::string::npos;
    EXPECT_TRUE(linux_pow || windows_pow) << by_default.out;
    // The tolerance of 0.005 is half a unit in the second decimal, so the two shares hold as
    // rounded to two decimals. It also leaves room for the few digits with which the corrected
    // value is printed.
    EXPECT_NEAR(low, linux_pow ? 0.65 : 0.45, 0.005) << default_corrected << " " << exact_corrected;
}

// A spectrum that cannot be read fails and leaves an earlier result as it
// was; one of comments and blank lines only is no failure.
TEST_F(Program, UnreadableSpectrumKeepsAnEarlierResult)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    spit(dir / "s_cor.txt", "earlier result\n");
    // Commas that could separate the values or be their decimal commas.
    spit(dir / "s.txt", "350,44\n351,45\n");
    // "350,44" may be the number 350.44 or the two numbers 350 and 44, and nothing else in the
    // file decides between them. The run therefore fails instead of choosing one.
    const Outcome refused = run(dir, {"s.txt"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("holvane: s.txt: its commas could separate the values or be their decimal commas"
                               " (line 1: \"350,44\"), so it is not read"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(slurp(dir / "s_cor.txt"), "earlier result\n");
    // One line of each kind that carries no data: a comment, an empty line, one of blanks and a
    // tab, and one with only a Windows line end. None of them may be reported as skipped, since
    // the error stream must hold the one note alone.
    spit(dir / "s.txt", "# only a remark\n\n  \t\n\r\n");
    const Outcome r = run(dir, {"s.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, native("holvane: s.txt holds no data line\n"));
    // The corrected file now begins with a comment line and no longer with "earlier result": a
    // spectrum without data still replaces the earlier file, where the refused one above did not.
    EXPECT_EQ(slurp(dir / "s_cor.txt").substr(0, 2), "# ");
}

// A UTF-8 byte order mark changes nothing: the run with it is the run
// without it, byte for byte.
TEST_F(Program, ByteOrderMarkChangesNothing)
{
    const std::string spectrum = "# from a spreadsheet\n450\t5.3502e-13\n550\t1\n";
    std::string outputs[2], corrected[2];
    for (int marked = 0; marked < 2; ++marked) {
        // The mark goes before both files, as the parameters and the spectrum must each be read
        // without it. Left in, it would stand before the first row's number and before the "#" of
        // the first comment, so the row would not be read or the line would be taken for something
        // other than a comment.
        const std::string mark = marked ? "\xEF\xBB\xBF" : "";
        spit(dir / "holvaneconfig.txt", mark + REFERENCE);
        spit(dir / "s.txt", mark + spectrum);
        const Outcome r = run(dir, {"s.txt"});
        EXPECT_EQ(r.status, 0);
        // The mark is passed over without a word: no note on how the file was read and none on a
        // skipped line.
        EXPECT_EQ(r.err, "");
        outputs[marked] = r.out;
        corrected[marked] = slurp(dir / "s_cor.txt");
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(corrected[1], corrected[0]);
}

// Several spectra in one run: the parameter file echoed once, each spectrum
// corrected into its own file with the bytes a run on it alone writes (one
// grid shared, and grids of their own; both methods), a success line for
// each, and the figure once, as alone. Names in two scripts among them.
TEST_F(Program, SeveralSpectraAreEachCorrectedAsAlone)
{
    const std::string example = slurp(fs::path(EXAMPLES_DIR) / "night-sky.txt");
    const std::string config = slurp(fs::path(EXAMPLES_DIR) / "holvaneconfig.txt");
    std::string doubled; // the example's grid, other values
    // Each line is taken with its line break. Comments are kept as they are, and a data line keeps
    // its wavelength up to the first blank or tab and gets the value 2, so "450 7" becomes "450
    // 2". The wavelengths' text is untouched and the two spectra share their grid exactly. The
    // example must end in a line break, from which the next start is counted.
    for (std::size_t at = 0; at < example.size(); at = example.find('\n', at) + 1) {
        const std::string line = example.substr(at, example.find('\n', at) + 1 - at);
        doubled += line[0] == '#' ? line : line.substr(0, line.find_first_of(" \t")) + " 2\n";
    }
    // The first two share one grid, the others have grids of their own, and short.txt runs from
    // the longer wavelength to the shorter. The u8 literals are plain char text up to C++17. From
    // C++20 on they have another type and would no longer convert to std::string.
    const std::vector<std::pair<std::string, std::string>> spectra = {
        {"night.txt", example}, {u8"ночь.txt", doubled}, {u8"夜空.txt", "# another grid\n450.5 1\n451.25 2\n"},
        {"short.txt", "600 1\n450 1\n"},
        {"between.txt", "550.5 1\n"}}; // between two of the example's wavelengths: a response of its own
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--exact"}}) {
        // The number of options, 0 or 1, makes the folder's name, so the run with --exact cannot
        // meet files of the run without it.
        const fs::path together = dir / ("together" + std::to_string(options.size()));
        fs::create_directory(together);
        spit(together / "holvaneconfig.txt", config);
        std::vector<std::string> args = options;
        std::string alone_figure;
        for (const auto& [name, text] : spectra) {
            spit(together / fs::u8path(name), text);
            args.push_back(name);
            // The run on one spectrum alone gets a folder below the common one, with its own
            // copies of the parameter file and the spectrum. u8path is needed for the names in
            // other scripts, which are held in UTF-8 and have to become the system's form of a
            // path.
            const fs::path alone = together / fs::u8path("alone " + name);
            fs::create_directory(alone);
            spit(alone / "holvaneconfig.txt", config);
            spit(alone / fs::u8path(name), text);
            std::vector<std::string> one = options;
            one.push_back(name);
            const Outcome r = run(alone, one);
            ASSERT_EQ(r.status, 0) << name << r.out << r.err;
            // From the last "Suppression" to the end is the figure's line. The variable keeps the
            // one of the last spectrum, which can stand for the others because the parameters are
            // the same in each run.
            alone_figure = r.out.substr(r.out.rfind("Suppression"));
        }
        const Outcome r = run(together, args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        for (const auto& [name, text] : spectra) {
            const std::string stem = name.substr(0, name.find(".txt"));
            EXPECT_EQ(slurp(together / fs::u8path(stem + "_cor.txt")),
                      slurp(together / fs::u8path("alone " + name) / fs::u8path(stem + "_cor.txt")))
                << name << " with " << options.size() << " options";
            EXPECT_NE(r.out.find(native("'" + stem + "_cor.txt'-file successfully written, finishing.\n")),
                      std::string::npos)
                << name;
        }
        // The first and the last place of the text are one and the same, so the parameters are
        // echoed once and not again for each spectrum. The figure is checked in the same way
        // below.
        EXPECT_EQ(r.out.find("Reading the parameters..."), r.out.rfind("Reading the parameters..."));
        EXPECT_EQ(r.out.substr(r.out.rfind("Suppression")), alone_figure);
        EXPECT_EQ(r.out.find("Suppression"), r.out.rfind("Suppression"));
    }
}

// Spectra that fail among good ones (unopened, and one whose pass fails),
// by either integration: each message and reason, no
// corrected file of its own, the others corrected, the failures counted
// before the figure, and status 1.
TEST_F(Program, AFailingSpectrumAmongGoodOnes)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    spit(dir / "a.txt", "550 3.5713e-13\n");
    spit(dir / "b.txt", "600 2.8789e-13\n");
    spit(dir / "bad.txt", "abc\n"); // opens, but its pass fails: no data line
    fs::create_directory(dir / "folder.txt");
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--exact"}}) {
        std::vector<std::string> args = options;
        // The failing spectra stand between two good ones, so b.txt is corrected only if the run
        // goes on after three failures in a row. One of them cannot be found, one is a folder, and
        // one opens but holds no data.
        for (const char* name : {"a.txt", "folder.txt", "missing.txt", "bad.txt", "b.txt"})
            args.push_back(name);
        const Outcome r = run(dir, args);
        EXPECT_EQ(r.status, 1);
        const std::string a = slurp(dir / "a_cor.txt");
        EXPECT_EQ(a.substr(a.size() - native("550\t1.000e+03\n").size()), native("550\t1.000e+03\n"));
        EXPECT_TRUE(fs::exists(dir / "b_cor.txt"));
        EXPECT_FALSE(fs::exists(dir / "folder_cor.txt"));
        EXPECT_FALSE(fs::exists(dir / "missing_cor.txt"));
        EXPECT_FALSE(fs::exists(dir / "bad_cor.txt"));
        const std::string out = r.out;
        EXPECT_NE(out.find(native("Unable to open the file: folder.txt\n")), std::string::npos) << out;
        EXPECT_NE(out.find(native("Unable to open the file: missing.txt\n")), std::string::npos) << out;
        EXPECT_NE(out.find(native("Unable to find a data line in the file: bad.txt\n")), std::string::npos) << out;
        // With --exact only the first digits are compared: the text is searched for and not
        // matched to its end, so "1.858" holds whatever digits follow.
        const std::string figure = options.empty() ? "1.858422" : "1.858";
        // The failed names are listed in the order of the arguments, and the figure follows at
        // once on the next line. Searching for both lines in one text pins that nothing is printed
        // between them.
        EXPECT_NE(out.find(native("3 of 5 spectra failed: folder.txt, missing.txt, bad.txt\nSuppression 450nm/600nm: "
                                  + figure)),
                  std::string::npos)
            << out;
        EXPECT_NE(r.err.find("folder.txt: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("missing.txt: "), std::string::npos) << r.err;
        // The good spectra's results are removed before the next round. Otherwise the files of the
        // default run would still be there and satisfy the checks on the exact one.
        fs::remove(dir / "a_cor.txt");
        fs::remove(dir / "b_cor.txt");
    }
}

// Two arguments whose corrected files would be one are refused before
// anything is written; "--" ends the options, so a file may begin with "-".
// With several spectra, each note on a spectrum's integrations names it
// and comes, on a combined stream, before that spectrum's success line;
// the reading's notes name their file already, and the parameters' and
// the figure's notes name none. One spectrum alone keeps its plain notes.
TEST_F(Program, SeveralSpectrasNotesNameTheirSpectrum)
{
    // A shielding angle of 90 degrees makes the trapezoid rule miss the exact response at 350 nm
    // by more than the check allows, while 550 nm passes without a note. So one spectrum has a
    // note on its integration and the other has only a note on its reading.
    spit(dir / "holvaneconfig.txt", "60\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n");
    spit(dir / "night07.txt", "350 1\n");
    // The second line is neither data nor a comment, which gives a note that names the file by
    // itself. It must not get the spectrum's name a second time in front.
    spit(dir / "night08.txt", "550 1\nwavelength value\n");
    spit(dir / "bad.txt", "x y\n");
    const std::string check350 = "the response at 350 nm differs from the exact one by 4.6e-03: holvane --exact gives"
                                 " the exact responses, and the same digits on every system\n";
    const std::string skipped = "holvane: skipped line 2 of night08.txt, which is neither data nor a comment\n";
    const struct {
        std::vector<std::string> args;
        // Everything after the echo on the combined stream, to the last byte. The two cases share
        // night07.txt, so they show the same note plain when it is alone and with its spectrum's
        // name among several.
        std::string after_echo;
    } cases[] = {
        {{"night07.txt"}, "holvane: " + check350 + "'night07_cor.txt'-file successfully written, finishing.\n"
                          "Suppression 450nm/600nm: 1.120561\n"},
        {{"night07.txt", "night08.txt", "bad.txt"},
         "holvane: night07.txt: " + check350 + "'night07_cor.txt'-file successfully written, finishing.\n" + skipped
             + "'night08_cor.txt'-file successfully written, finishing.\n"
               "Unable to find a data line in the file: bad.txt\n"
               "holvane: skipped line 1 of bad.txt, which is neither data nor a comment\n"
               "1 of 3 spectra failed: bad.txt\n"
               "Suppression 450nm/600nm: 1.120561\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = runProgram(HOLVANE_EXE, dir, c.args, Streams::together);
        const std::string echo_end = native("Scaling factor of the corrected spectrum: 100000\n");
        const std::size_t at = r.out.find(echo_end);
        // An ASSERT, because at is added to below: from npos the sum would wrap round and the
        // comparison would begin at a wrong place.
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(at + echo_end.size()), native(c.after_echo)) << c.args.size() << " spectra";
    }
}

// Two pairs of arguments whose corrected names meet, one by their extensions and one by two
// spellings of the same file, and then a name that looks like an option. The message has to repeat
// the names as they were typed.
TEST_F(Program, SeveralSpectraNameTheirArgumentsPlainly)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    spit(dir / "a.txt", "550 1\n");
    // What follows .txt plays no part in the corrected name: a.txt.bak gives a_cor.txt, just as
    // a.txt does.
    spit(dir / "a.txt.bak", "600 1\n");
    const auto before = listing(dir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"a.txt", "a.txt.bak"}, std::vector<std::string>{"a.txt", "./a.txt"}}) {
        const Outcome r = run(dir, args);
        EXPECT_EQ(r.status, 1);
        // The file named at the end is the corrected name of the second argument, in its own
        // spelling: ./a.txt gives ./a_cor.txt, while a.txt.bak gives a_cor.txt.
        EXPECT_EQ(r.out, native("Unable to correct both " + args[0] + " and " + args[1]
                                + ": both would be written to " + (args[1][0] == '.' ? "./a_cor.txt" : "a_cor.txt")
                                + "\n"));
        EXPECT_EQ(listing(dir), before);
    }
    spit(dir / "-x.txt", "550 1\n");
    // a.txt.bak is accepted here, since a.txt is not in the same run and nothing else would be
    // written to a_cor.txt. After "--" the name -x.txt is a spectrum; without it, the same form of
    // name brings the usage.
    const Outcome r = run(dir, {"--exact", "--", "-x.txt", "a.txt.bak"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(dir / "-x_cor.txt"));
}

// Names in any script, with blanks, work end to end: the argument, the
// open, the corrected name, its temporary file and rename, and the
// messages, which name the files in UTF-8.
// Several spectra whose corrected files are one file however they are
// named are refused before anything is written; one name resolved once
// each, so that a folder of thousands is checked at once.
TEST_F(Program, OneCorrectedFileUnderTwoNamesIsRefused)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    // The capital name is A.txt.bak and not A.txt. On a file system that ignores case, A.txt would
    // be a.txt itself, and there would be one spectrum in place of two.
    for (const char* name : {"a.txt", "b.txt", "A.txt.bak", "c.txt"})
        spit(dir / name, "550 1\n");
    fs::create_directory(dir / "night");
    spit(dir / "night" / "c.txt", "600 1\n");
    fs::create_directory(dir / "out");
    // Whether this file system takes names without regard to case, as
    // Windows' do.
    const bool case_blind = fs::exists(dir / "A.TXT");
    // Tries to make the link and keeps whether that worked. The overload with an error code does
    // not throw where the user may not create links. The link stays in the folder for the first
    // case: it leads from the corrected file of b.txt to that of a.txt, which does not exist yet,
    // so the two can be told to be one only by following the link's target.
    const bool links = [&] {
        std::error_code failed;
        fs::create_symlink("a_cor.txt", dir / "b_cor.txt", failed); // dangling: a_cor.txt is not there
        return !failed;
    }();
    const struct {
        const char* what;
        std::vector<std::string> args;
        // Known only at run time for two of the cases. Names that differ in case are two files on
        // one system and one on another, and the expectation follows what was found in the folder
        // above.
        bool refused;
        std::string message;
    } cases[] = {
        {"a dangling link to the other's corrected file", {"a.txt", "b.txt"}, links,
         "Unable to correct both a.txt and b.txt: both would be written to b_cor.txt\n"},
        {"names that differ in case", {"a.txt", "A.txt.bak"}, case_blind,
         "Unable to correct both a.txt and A.txt.bak: both would be written to A_cor.txt\n"},
        {"one name from two folders into one output folder", {"--output-dir", "out", "c.txt", "night/c.txt"}, true,
         "Unable to correct both c.txt and night/c.txt: both would be written to out/c_cor.txt\n"},
    };
    for (const auto& c : cases) {
        if (std::string(c.what).find("link") != std::string::npos && !links)
            continue; // no symbolic links for this user here
        const auto before = listing(dir);
        const Outcome r = run(dir, c.args);
        if (c.refused) {
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_EQ(r.out, native(c.message)) << c.what;
            EXPECT_EQ(listing(dir), before) << c.what;
        } else {
            // Where the names are two files, the same arguments must go through, so the check may
            // not refuse on a likeness of names alone.
            EXPECT_EQ(r.status, 0) << c.what << r.out;
        }
        // Removes what an accepted case wrote, so the next begins with the same folder. Removing
        // a_cor.txt leaves the link b_cor.txt dangling as before. A name that is not there is no
        // error.
        for (const char* made : {"a_cor.txt", "A_cor.txt", "out/c_cor.txt"})
            fs::remove(dir / made);
    }
    // 2000 names, the last two of which are one file.
    fs::create_directory(dir / "many");
    spit(dir / "many" / "holvaneconfig.txt", REFERENCE);
    std::vector<std::string> names;
    // None of these spectra is made. The run must still answer with the clash and not with a file
    // it cannot open, which shows that the check on the corrected names comes before any spectrum
    // is opened.
    for (int i = 0; i < 2000; ++i)
        names.push_back("s" + std::to_string(i) + ".txt");
    names.push_back("./s1999.txt");
    const Outcome r = run(dir / "many", names);
    EXPECT_EQ(r.out, native("Unable to correct both s1999.txt and ./s1999.txt: both would be written to"
                            " ./s1999_cor.txt\n"));
}

// A corrected file that is one of the run's spectra, by a hard link, by
// name in either order, or by a name that differs in case where the file
// system ignores case, is refused before anything is written.
TEST_F(Program, ACorrectedFileThatIsASpectrumIsRefused)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    spit(dir / "x.txt", "550 2\n");
    // x.txt is the only spelling that was written, so the capital name exists only where the file
    // system ignores case.
    const bool case_blind = fs::exists(dir / "X.TXT");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string message;
        // linked makes x_cor.txt a second name of x.txt itself, and earlier makes it a file of its
        // own. With neither, x_cor.txt is not on the disk at all though it is given as a spectrum,
        // and the clash has to be found by name alone.
        bool linked, earlier;
    } cases[] = {
        {"a hard link", {"x.txt"}, "Unable to correct x.txt: its corrected file x_cor.txt is the spectrum x.txt\n",
         true, false},
        {"a spectrum, then its corrected file", {"x.txt", "x_cor.txt"},
         "Unable to correct x.txt: its corrected file x_cor.txt is the spectrum x_cor.txt\n", false, false},
        {"a corrected file, then its spectrum", {"x_cor.txt", "x.txt"},
         "Unable to correct x.txt: its corrected file x_cor.txt is the spectrum x_cor.txt\n", false, true},
        {"its corrected file's name in capitals", {"x.txt", "X_COR.TXT"},
         "Unable to correct x.txt: its corrected file x_cor.txt is the spectrum X_COR.TXT\n", false, true},
    };
    for (const auto& c : cases) {
        // Removing a hard link takes away one name of the file, so x.txt and its contents stay for
        // the next case.
        fs::remove(dir / "x_cor.txt");
        if (c.linked)
            fs::create_hard_link(dir / "x.txt", dir / "x_cor.txt");
        if (c.earlier)
            spit(dir / "x_cor.txt", "# earlier\n550 1\n");
        if (c.args.back() == "X_COR.TXT" && !case_blind)
            continue; // two files here
        // The contents before the run, or an empty text where the file does not exist; the check
        // after the run is then left out. In the case with the link these are the bytes of x.txt.
        const std::string earlier = fs::exists(dir / "x_cor.txt") ? slurp(dir / "x_cor.txt") : "";
        const auto before = listing(dir);
        const Outcome r = run(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, native(c.message)) << c.what;
        EXPECT_EQ(listing(dir), before) << c.what;
        // The reason for the refusal: had the run written to x_cor.txt through the link, the
        // measured spectrum would have been lost.
        EXPECT_EQ(slurp(dir / "x.txt"), "550 2\n") << c.what;
        if (!earlier.empty()) {
            EXPECT_EQ(slurp(dir / "x_cor.txt"), earlier) << c.what;
        }
    }
}

// Spectrometers' exports read as they are: each corrected file has the
// bytes of the same numbers written with blanks (the wavelengths in
// nanometres), and the error stream says how the file was read.
TEST_F(Program, DelimitedExportsAreReadAsTheyAre)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    // The numbers the exports below hold, written with blanks and decimal points. They include a
    // negative value and an exponent, which each form of export has to carry over as well.
    const std::string plain = "350.12 1021.5\n351.5 -2.25\n352 1e-3\n";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> options;
        std::string note; // after "holvane: read s.txt as "
        // Empty where the shared plain text applies. A converted wavelength needs its own, with
        // the double that a single operation gives: 3501.2 / 10 for Angstrom, 0.35012 * 1000 for
        // micrometres. Multiplying by 0.1 or dividing by 0.001 could round to a neighbouring
        // double.
        std::string as_plain = "";
    } cases[] = {
        {"semicolons and decimal commas under a header",
         "Spectrometer export\nIntegration time: 100 ms\nWavelength [nm];Counts\n350,12;1021,5\n351,5;-2,25\n"
         "352;1e-3\n",
         {}, "semicolon-separated values with decimal commas: wavelength from column 1 \"Wavelength [nm]\", measured"
             " value from column 2 \"Counts\"\n"},
        {"commas and decimal points", "Wavelength (nm),Intensity\n350.12,1021.5\n351.5,-2.25\n352,1e-3\n", {},
         "comma-separated values with decimal points: wavelength from column 1 \"Wavelength (nm)\", measured value"
         " from column 2 \"Intensity\"\n"},
        {"tabs with a row of units", "Wavelength\tIrradiance\nnm\tW/m2/nm\n350,12\t1021,5\n351,5\t-2,25\n352\t0,001\n",
         {}, "tab-separated values with decimal commas: wavelength from column 1 \"nm\", measured value from column 2"
             " \"W/m2/nm\"\n"},
        {"columns chosen by their names", "Pixel;Wavelength [nm];Dark;Counts\n1;350,12;10;1021,5\n2;351,5;10;-2,25\n"
         "3;352;10;0,001\n",
         {}, "semicolon-separated values with decimal commas: wavelength from column 2 \"Wavelength [nm]\", measured"
             " value from column 4 \"Counts\"\n"},
        {"columns chosen by --columns", "1;350.12;10;1021.5\n2;351.5;10;-2.25\n3;352;10;0.001\n",
         {"--columns", "2,4"}, "semicolon-separated values with decimal points: wavelength from column 2, measured"
                               " value from column 4\n"},
        {"a wavelength in Angstrom", "Wavelength [\xC3\x85],Flux\n3501.2,1021.5\n3515,-2.25\n3520,1e-3\n", {},
         "comma-separated values with decimal points: wavelength from column 1 \"Wavelength [\xC3\x85]\" (in"
         " \xC3\x85, converted to nm), measured value from column 2 \"Flux\"\n",
         printed("%.17g 1021.5\n351.5 -2.25\n352 1e-3\n", 3501.2 / 10)},
        {"a wavelength in micrometres", "Wavelength (um);Counts\n0,35012;1021,5\n0,3515;-2,25\n0,352;0,001\n", {},
         "semicolon-separated values with decimal commas: wavelength from column 1 \"Wavelength (um)\" (in"
         " \xC2\xB5m, converted to nm), measured value from column 2 \"Counts\"\n",
         printed("%.17g 1021.5\n%.17g -2.25\n%.17g 1e-3\n", 0.35012 * 1000, 0.3515 * 1000, 0.352 * 1000)},
    };
    for (const auto& c : cases) {
        // The plain file goes through the same program first, and its corrected file is what the
        // export's must equal. The test thus needs no stored output and holds for any change of
        // the correction itself.
        spit(dir / "p.txt", c.as_plain.empty() ? plain : c.as_plain);
        ASSERT_EQ(run(dir, {"p.txt"}).status, 0);
        spit(dir / "s.txt", c.text);
        std::vector<std::string> args = c.options;
        args.push_back("s.txt");
        const Outcome r = run(dir, args);
        EXPECT_EQ(r.status, 0) << c.what << r.out << r.err;
        // The whole error stream, so the note on how the file was read is the only one: header
        // lines that were recognised are not reported as skipped.
        EXPECT_EQ(r.err, native("holvane: read s.txt as " + c.note)) << c.what;
        EXPECT_EQ(slurp(dir / "s_cor.txt"), slurp(dir / "p_cor.txt")) << c.what;
    }
    // Commas as both separators and decimal marks are never guessed.
    spit(dir / "s.txt", "Wavelength,Counts\n350,12\n351,13\n");
    const Outcome r = run(dir, {"s.txt"});
    EXPECT_EQ(r.status, 1);
    // The parameters are echoed before the spectrum fails, so the comparison starts at the last
    // "Unable" and runs to the end. No figure may follow when the only spectrum has failed.
    EXPECT_EQ(r.out.substr(r.out.rfind("Unable")), native("Unable to find a data line in the file: s.txt\n"));
    EXPECT_NE(r.err.find(native("holvane: s.txt: its commas could separate the values or be their decimal commas"
                                " (line 2: \"350,12\"), so it is not read: write the values with decimal points, or"
                                " separate them by semicolons\n")),
              std::string::npos)
        << r.err;
    // A value that is no choice of two columns: the usage, and why.
    const struct {
        // The text after --columns, and a piece of the reason it is refused with. Columns count
        // from 1 and go up to 1000, there must be two of them separated by a comma with nothing
        // after, and they must differ.
        const char *value, *why;
    } columns[] = {
        {"0,1", "as two numbers from 1"}, {"2", "as two numbers from 1"}, {"x,2", "as two numbers from 1"},
        {"a,b", "as two numbers from 1"}, {"1,2x", "as two numbers from 1"}, {"1,1", "two columns, not one"},
        {"1,1001", "beyond the 1000th"},
    };
    for (const auto& c : columns) {
        const Outcome bad = run(dir, {"--columns", c.value, "s.txt"});
        EXPECT_EQ(bad.status, 1) << c.value;
        // 15 is the length of "Usage: holvane " with its blank at the end. The usage comes first
        // on standard output, so the arguments are refused before a parameter is echoed or a
        // spectrum is read.
        EXPECT_EQ(bad.out.compare(0, 15, "Usage: holvane "), 0) << c.value;
        EXPECT_NE(bad.err.find("holvane: --columns \"" + std::string(c.value) + "\": "), std::string::npos)
            << bad.err;
        EXPECT_NE(bad.err.find(c.why), std::string::npos) << bad.err;
    }
}

// Exports as spectrometer software, spreadsheets in European and US
// locales and laboratory instruments write them. Each is held against the
// same numbers written plainly: it is corrected to the same bytes, or it
// is refused with its reason and an earlier result kept. None is read as
// other numbers than it holds.
TEST_F(Program, AnExportIsReadAsWhatItHoldsOrRefused)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> options;
        // The converted axes follow from the units. Light of 1 THz has a wavelength of 299792.458
        // nm, so 600.5 THz is about 499.24 nm. One centimetre is 1e7 nm, so 20000.5 per cm is
        // about 499.99 nm. An energy of 2.5 eV is 1239.84 / 2.5, about 495.94 nm. The program must
        // reach the same doubles, so the expected text is made by the same single division.
        std::string as_plain; // "" where it is refused
        std::string said;     // in the error stream: the reading note's end, or the reason
    } cases[] = {
        // Units in the spellings and encodings that exports use, whatever
        // the separator; Ångström divided by 10, one rounding.
        {"a tab export in Angstrom with points", "Wavelength [\xC3\x85]\tCounts\n5500.1\t100\n3501.2\t101\n", {},
         printed("550.01 100\n%.17g 101\n", 3501.2 / 10), "(in \xC3\x85, converted to nm)"},
        {"[A] in a semicolon export", "Wavelength [A];Counts\n5500,1;100\n3501,2;101\n", {},
         printed("550.01 100\n%.17g 101\n", 3501.2 / 10), "\"Wavelength [A]\" (in \xC3\x85"},
        {"Angstrom in a Latin-1 header", "Wellenl\xE4nge [\xC5];Z\xE4hlrate\n5500,1;100\n3501,2;101\n", {},
         printed("550.01 100\n%.17g 101\n", 3501.2 / 10), "\"Wellenl\xC3\xA4nge [\xC3\x85]\" (in \xC3\x85"},
        {"micrometres in a Latin-1 header", "Wavelength (\xB5m);Counts\n0,35012;100\n", {},
         printed("%.17g 100\n", 0.35012 * 1000), "(in \xC2\xB5m, converted to nm)"},
        {"a unit after a slash", "Wavelength/nm,Counts\n350.5,100\n351.5,101\n", {}, "350.5 100\n351.5 101\n",
         "column 1 \"Wavelength/nm\", measured"},
        // The header kept where the data rows end in a separator, or begin
        // with a value that is not a number.
        {"data rows ending in a separator", "Wavelength [\xC3\x85];Counts\n3500;100;\n3510;101;\n", {},
         "350 100\n351 101\n", "(in \xC3\x85, converted to nm)"},
        {"a first value of NaN", "Wavelength [\xC3\x85]\tCounts\nNaN\t100\n3510\t101\n", {}, "nan 100\n351 101\n",
         "(in \xC3\x85, converted to nm)"},
        // Axes that are not wavelengths: converted and said, or refused.
        {"a frequency in THz", "Frequency [THz]\tCounts\n600.5\t100\n", {}, printed("%.17g 100\n", 299792.458 / 600.5),
         "(a frequency in THz, converted to the wavelength c/\xCE\xBD in nm)"},
        {"a wave number", "Wavenumber (cm-1);Counts\n20000,5;100\n", {}, printed("%.17g 100\n", 1e7 / 20000.5),
         "(a wave number in cm-1, converted to the wavelength 1/\xCF\x83 in nm)"},
        {"an energy", "Energy [eV],Counts\n2.5,100\n", {}, printed("%.17g 100\n", 1239.8419843320025 / 2.5),
         "(an energy in eV, converted to the wavelength hc/E in nm)"},
        {"a Raman shift", "Raman Shift [cm-1];Counts\n200,5;100\n201,5;101\n", {}, "",
         "column 1 \"Raman Shift [cm-1]\" is a Raman shift, which needs the laser's wavelength"},
        {"a frequency without a unit", "Frequency;Counts\n600,5;100\n", {}, "",
         "is a frequency, wave number or energy without a unit: it is not read"},
        {"a wavelength in a unit not known", "Wavelength [furlong];Counts\n600,5;100\n", {}, "",
         "is a wavelength in a unit this program does not know"},
        // The wrong column: a pixel index is never the wavelength, a value
        // goes before a dark current.
        {"a pixel column without a header", "0 350.5 100\n1 351.5 101\n2 352.5 102\n", {}, "",
         "its first column counts 0, 1, 2, ... (line 1): a pixel index, not a wavelength"},
        {"a pixel column without a header, semicolons", "1;350,5;100\n2;351,5;101\n3;352,5;102\n", {}, "",
         "its column 1 counts 1, 2, 3, ... (line 1): a pixel index"},
        {"a pixel column under a header, tabs and points",
         "Pixel\tWavelength\tCounts\n0\t350.5\t100\n1\t351.5\t101\n2\t352.5\t102\n", {},
         "350.5 100\n351.5 101\n352.5 102\n", "wavelength from column 2 \"Wavelength\", measured value from column 3"},
        {"a pixel column under a header, blanks", "Pixel  Wavelength [nm]  Counts\n0 350.5 100\n1 351.5 101\n", {},
         "350.5 100\n351.5 101\n", "blank-separated values with decimal points: wavelength from column 2"},
        {"pixels and counts only", "Pixel;Counts\n0;100\n1;101\n2;102\n", {}, "",
         "names no wavelength, and column 1 \"Pixel\" is a pixel index"},
        {"a dark column before the sample", "Wavelength;Dark;Sample\n350,5;5;100\n351,5;5;101\n", {},
         "350.5 100\n351.5 101\n", "measured value from column 3 \"Sample\""},
        {"two columns of values", "Wavelength;Counts A;Counts B\n350,5;5;100\n", {}, "",
         "names a measured value in column 2 \"Counts A\" and column 3 \"Counts B\""},
        {"a wavelength whose name holds another word", "Wavelength value [nm];Counts\n350,5;100\n", {},
         "350.5 100\n", "measured value from column 2 \"Counts\""},
        {"a column named nm", "Counts;nm\n100;350,5\n101;351,5\n", {}, "350.5 100\n351.5 101\n",
         "wavelength from column 2 \"nm\", measured value from column 1 \"Counts\""},
        {"--columns on a blank-separated file", "0 350.5 100\n1 351.5 101\n2 352.5 102\n", {"--columns", "2,3"},
         "350.5 100\n351.5 101\n352.5 102\n", "blank-separated values with decimal points: wavelength from column 2"},
        {"--columns beyond the file's columns", "Wavelength;Counts\n350,5;100\n", {"--columns", "1,9"}, "",
         "its data lines hold 2 columns (line 2): column 9 is not among them"},
        {"a header of other columns than the data", "Wavelength;Counts\n350,5;100;3\n", {}, "",
         "its header (line 1) names 2 of its columns, its data lines (line 2) hold 3"},
        // Numbers misread: a thousands mark, a row of decimal commas.
        {"thousands marks among whole counts", "Wavelength;Counts\n350;987\n351;1.044\n352;1.102\n", {}, "",
         "line 3 (\"351;1.044\") holds a number whose point could be a decimal point or a thousands mark"},
        {"thousands marks in a plain file", "350 987\n351 1.044\n", {}, "",
         "line 2 (\"351 1.044\") holds a number whose point could be"},
        {"a number with two thousands marks", "350 1.234.567\n351 2.5\n", {}, "351 2.5\n", "skipped line 1"},
        {"a row of decimal commas in a comma CSV", "Wavelength,Counts\n475.5,1100.5\n475,12,1100,5\n476.5,1100.5\n",
         {}, "475.5 1100.5\n476.5 1100.5\n", "skipped line 3 of s.txt"},
        // The data found where they are.
        {"a key/value row of two numbers above the header",
         "Spektralbereich [nm];350;650\nWavelength;Counts\n350,5;100\n351,5;101\n352,5;102\n", {},
         "350.5 100\n351.5 101\n352.5 102\n", "wavelength from column 1 \"Wavelength\", measured value from column 2"},
        {"a line above blank-separated numbers that is not their header",
         "Wavelength range: 350 - 900 nm\n350.5 100\n351.5 101\n", {}, "350.5 100\n351.5 101\n",
         "skipped line 1 of s.txt"},
        {"a comment above the data is no header", "# Counts;Wavelength\n350,5;100\n351,5;101\n", {},
         "# Counts;Wavelength\n350.5 100\n351.5 101\n", "wavelength from column 1, measured value from column 2"},
        {"a tab export with both decimal marks", "Wavelength\tCounts\n350.5\t100,5\n351.5\t101,5\n", {}, "",
         "its tabs separate values with both decimal points and decimal commas (line 2)"},
        {"both marks, the second on a later line", "Wavelength;Counts\n350.5;100\n351,5;101\n", {}, "",
         "both decimal points and decimal commas (line 3)"},
    };
    for (const auto& c : cases) {
        spit(dir / "s.txt", c.text);
        // Written anew for each case. A refused export must leave it alone, and an accepted one
        // must replace it, so the corrected file of an earlier case cannot pass for this one's.
        spit(dir / "s_cor.txt", "earlier result\n");
        std::vector<std::string> args = c.options;
        args.push_back("s.txt");
        const Outcome r = run(dir, args);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << "\n" << r.err;
        // In UTF-8 the letter \xC3\x85 has no byte C5. That byte would be there only if a Latin-1
        // header were copied to the error stream without being converted.
        EXPECT_EQ(r.err.find("\xC5"), std::string::npos) << c.what << ": a Latin-1 byte in the notes";
        // An empty plain text marks the exports that must be refused. There is nothing to compare
        // them with, so the case ends here once the failure and the kept result are checked.
        if (c.as_plain.empty()) {
            EXPECT_EQ(r.status, 1) << c.what;
            EXPECT_NE(r.out.find("Unable to"), std::string::npos) << c.what;
            EXPECT_EQ(slurp(dir / "s_cor.txt"), "earlier result\n") << c.what;
            continue;
        }
        EXPECT_EQ(r.status, 0) << c.what << r.out << r.err;
        spit(dir / "p.txt", c.as_plain);
        ASSERT_EQ(run(dir, {"p.txt"}).status, 0) << c.what;
        // The corrected bytes must agree even where lines of the export were skipped: neither a
        // header nor a skipped line may leave a trace in the corrected file. A comment is kept,
        // which is why it is repeated in the plain text of that case.
        EXPECT_EQ(slurp(dir / "s_cor.txt"), slurp(dir / "p_cor.txt")) << c.what;
    }
}

// The responses a night's spectra share are kept by their wavelengths'
// doubles, not by bits read as integers: 2.71736e-321 (the double whose
// bits are the integer 550) beside 550, in either order, gets its own
// response, the same as in a run of its own.
TEST_F(Program, AWavelengthWhoseBitsAreAnotherAsAnIntegerHasItsOwnResponse)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    spit(dir / "a.txt", "550 1\n");
    spit(dir / "b.txt", "2.71736e-321 1\n");
    std::map<std::string, std::string> alone;
    // The results of the runs on one spectrum each are kept in memory, as the runs on both write
    // to the same two files.
    for (const char* name : {"a", "b"}) {
        ASSERT_EQ(run(dir, {std::string(name) + ".txt"}).status, 0);
        alone[name] = slurp(dir / (std::string(name) + "_cor.txt"));
    }
    // A check of the test itself: if both spectra had the same corrected value, a response taken
    // from the wrong wavelength would not be noticed below.
    EXPECT_NE(alone["a"].substr(alone["a"].rfind('\t')), alone["b"].substr(alone["b"].rfind('\t')));
    // Both orders, because whichever spectrum comes first puts its response into the shared store,
    // and only the second could find the wrong one there.
    for (const std::vector<std::string>& night : {std::vector<std::string>{"a.txt", "b.txt"},
                                                  std::vector<std::string>{"b.txt", "a.txt"}})
        for (bool exact : {false, true}) {
            std::vector<std::string> args = night;
            // Put at the front, since options after a spectrum's name are refused.
            if (exact)
                args.insert(args.begin(), "--exact");
            run(dir, args);
            // The runs alone used the default integration, so their bytes are comparable only with
            // it. With --exact it is the not-a-number that tells the two apart: the tiny
            // wavelength gives one and 550 nm must not.
            if (!exact) {
                EXPECT_EQ(slurp(dir / "a_cor.txt"), alone["a"]) << night[0];
                EXPECT_EQ(slurp(dir / "b_cor.txt"), alone["b"]) << night[0];
            }
            EXPECT_NE(slurp(dir / "b_cor.txt").find("nan"), std::string::npos) << night[0] << exact;
            EXPECT_EQ(slurp(dir / "a_cor.txt").find("nan"), std::string::npos) << night[0] << exact;
        }
}

// A column of 1000 is read, the same column twice is no choice.
TEST_F(Program, ColumnsHoldOnEveryFile)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    std::string wide;
    // Each line has 999 cells of 7 and then the wavelength, 350 to 352, as its 1000th. With
    // --columns 1000,1 the wavelength is taken from the last cell and the value from the first,
    // which are the numbers of the plain file below.
    for (int line = 0; line < 3; ++line) {
        for (int column = 1; column < 1000; ++column)
            wide += "7;";
        wide += std::to_string(350 + line) + "\n";
    }
    spit(dir / "s.txt", wide);
    ASSERT_EQ(run(dir, {"--columns", "1000,1", "s.txt"}).status, 0);
    spit(dir / "p.txt", "350 7\n351 7\n352 7\n");
    ASSERT_EQ(run(dir, {"p.txt"}).status, 0);
    EXPECT_EQ(slurp(dir / "s_cor.txt"), slurp(dir / "p_cor.txt"));
    // The file is the one just read with success, so the status can only come from the choice of
    // columns.
    EXPECT_EQ(run(dir, {"--columns", "2,2", "s.txt"}).status, 1);
}

// --output-dir: each corrected file in the folder under its usual name,
// with the bytes it has beside its spectrum.
TEST_F(Program, AnOutputFolderTakesTheCorrectedFiles)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    fs::create_directory(dir / "night");
    fs::create_directory(dir / "out");
    spit(dir / "night" / "a.txt", "# a\n550 1\n");
    spit(dir / "b.txt", "600 2\n");
    // This run writes night/a_cor.txt and b_cor.txt beside their spectra. They stay there as the
    // expected bytes for the runs with an output folder.
    const Outcome beside = run(dir, {"night/a.txt", "b.txt"});
    ASSERT_EQ(beside.status, 0) << beside.out;
    // The value as a word of its own and after an equals sign. The slash in "out/" must not be
    // doubled, as both forms are expected to name out/a_cor.txt in the success line.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--output-dir", "out", "night/a.txt", "b.txt"},
          std::vector<std::string>{"--output-dir=out/", "night/a.txt", "b.txt"}}) {
        const Outcome r = run(dir, args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(native("'out/a_cor.txt'-file successfully written, finishing.\n")),
                  std::string::npos)
            << r.out;
        // The spectrum's own folder is dropped from the name: night/a.txt goes to out/a_cor.txt
        // and not to out/night/a_cor.txt.
        EXPECT_EQ(slurp(dir / "out" / "a_cor.txt"), slurp(dir / "night" / "a_cor.txt"));
        EXPECT_EQ(slurp(dir / "out" / "b_cor.txt"), slurp(dir / "b_cor.txt"));
    }
    // No value, an empty value, an option that merely begins with the right name, and the option
    // given twice. Each must end with status 1 and not be read as something near it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--output-dir"},
                                                  std::vector<std::string>{"--output-dir=", "b.txt"},
                                                  std::vector<std::string>{"--output-dirx", "b.txt"},
                                                  std::vector<std::string>{"--output-dir", "out", "--output-dir",
                                                                           "out", "b.txt"}})
        EXPECT_EQ(run(dir, args).status, 1) << args.size();
}

// --files-from: the names in a list, one a line, after those on the
// command line, as one run: the same files as the names given as
// arguments, and one same-file check over all of them.
TEST_F(Program, ANightFromAListIsOneRun)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    fs::create_directory(dir / "night");
    spit(dir / "night" / "a.txt", "# a\n550 1\n");
    spit(dir / "night" / "b.txt", "600 2\n");
    spit(dir / "c.txt", "450 3\n");
    // The order matters: the names of a list come after those of the command line, so the run with
    // the list works through c.txt, night/a.txt and night/b.txt. Only in this order can the two
    // standard outputs be the same.
    const Outcome plain = run(dir, {"c.txt", "night/a.txt", "night/b.txt"});
    ASSERT_EQ(plain.status, 0) << plain.out;
    // The files are removed as they are read, here and in the loop below, so each run has to make
    // them anew and no check can pass on the files of the run before.
    std::map<std::string, std::string> expected;
    for (const char* name : {"c_cor.txt", "night/a_cor.txt", "night/b_cor.txt"})
        expected[name] = slurpAndRemove(dir / name);
    // Blank lines and a line break of either kind.
    spit(dir / "list.txt", "night/a.txt\n\nnight/b.txt\r\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--files-from", "list.txt", "c.txt"},
                                                 std::vector<std::string>{"--files-from=list.txt", "c.txt"}}) {
        const Outcome r = run(dir, args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // The whole output, success lines and figure included: nothing in it tells that the names
        // came from a list.
        EXPECT_EQ(r.out, plain.out);
        for (const auto& file : expected)
            EXPECT_EQ(slurpAndRemove(dir / file.first), file.second) << file.first;
    }
    // A list with line breaks only. Blank lines are passed over, so it holds no name, and that is
    // a failure of its own and not an empty run that succeeds.
    spit(dir / "empty.txt", "\n\n");
    // A NUL byte would cut the name short without a word.
    spit(dir / "nul.txt", std::string("night/a.txt\nnight/b.txt\0.bak\n", 27));
    const struct {
        std::vector<std::string> args;
        std::string message;
    } failures[] = {
        {{"--files-from", "missing.txt"}, "Unable to open the file: missing.txt\n"},
        {{"--files-from", "empty.txt"}, "Unable to find a spectrum filename in the file: empty.txt\n"},
    };
    for (const auto& f : failures) {
        const auto before = listing(dir);
        const Outcome r = run(dir, f.args);
        EXPECT_EQ(r.status, 1);
        // The message is the whole output, so the list is dealt with before the parameters are
        // echoed. The folder has a good parameter file, which makes that visible.
        EXPECT_EQ(r.out, native(f.message));
        EXPECT_EQ(listing(dir), before);
    }
    // The list with a NUL byte is refused, nothing written. (Wine's C
    // runtime reads a text file with a NUL byte as empty: no name at all.)
    const auto before_nul = listing(dir);
    const Outcome nul = run(dir, {"--files-from", "nul.txt"});
    EXPECT_EQ(nul.status, 1);
    EXPECT_TRUE(nul.out == native("Unable to read line 2 of the file: nul.txt\n")
                || nul.out == native("Unable to find a spectrum filename in the file: nul.txt\n"))
        << nul.out;
    EXPECT_EQ(listing(dir), before_nul);
    // The same four refusals as for --output-dir: a missing value, an empty one, a name that goes
    // on too long, and the option given twice.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--files-from"},
                                                 std::vector<std::string>{"--files-from=", "c.txt"},
                                                 std::vector<std::string>{"--files-fromx", "list.txt"},
                                                 std::vector<std::string>{"--files-from", "list.txt", "--files-from",
                                                                          "list.txt"}})
        EXPECT_EQ(run(dir, args).status, 1) << args.size();
    // 2·10^5 names, more than a command line holds, the last two one
    // file: the check covers the whole night, and nothing is written.
    std::string names;
    // The names add up to about 2.3 MB. None of the spectra exists, so the expected message shows
    // again that the clash is looked for before any of them is opened, now across a whole list.
    for (int i = 0; i < 200000; ++i)
        names += "s" + std::to_string(i) + ".txt\n";
    names += "./s199999.txt\n";
    spit(dir / "night.list", names);
    const auto before = listing(dir);
    const Outcome r = run(dir, {"--files-from", "night.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, native("Unable to correct both s199999.txt and ./s199999.txt: both would be written to"
                            " ./s199999_cor.txt\n"));
    EXPECT_EQ(listing(dir), before);
}

// A grid of 10^5 wavelengths shared by three spectra: each corrected file
// has the bytes of a run on it alone. Seconds of integration, many times
// that under the sanitizers, where it is left out (Slow*).
class SlowProgram : public Program {};
// The third of the three spectra is also run alone and compared. It comes last in the common run,
// after two others with the same wavelengths, so its responses are the ones most open to an error
// in the sharing.
TEST_F(SlowProgram, AGridOfAnySizeIsShared)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    std::string grid[3];
    for (int i = 0; i < 100000; ++i) {
        char nm[32];
        // The wavelengths go from 300 to 899.994 nm in steps of 0.006. Four decimals write each of
        // them in full, so no two become equal. The text has 8 characters, well within the buffer.
        std::snprintf(nm, sizeof nm, "%.4f", 300 + i * 0.006);
        for (int k = 0; k < 3; ++k)
            grid[k] += std::string(nm) + " " + std::to_string(1 + k + i % 7) + "\n";
    }
    fs::create_directory(dir / "alone");
    spit(dir / "alone" / "holvaneconfig.txt", slurp(dir / "holvaneconfig.txt"));
    std::vector<std::string> names;
    for (int k = 0; k < 3; ++k) {
        const std::string name = "g" + std::to_string(k) + ".txt";
        spit(dir / name, grid[k]);
        names.push_back(name);
    }
    spit(dir / "alone" / "g2.txt", grid[2]);
    // An ASSERT, as the comparison below reads files that exist only after both runs have
    // succeeded.
    ASSERT_EQ(run(dir, names).status, 0);
    ASSERT_EQ(run(dir / "alone", {"g2.txt"}).status, 0);
    EXPECT_EQ(slurp(dir / "g2_cor.txt"), slurp(dir / "alone" / "g2_cor.txt"));
}

// The names reach the program as UTF-8 arguments and the file system through u8path. The test
// therefore needs this source file to be stored and compiled as UTF-8.
TEST_F(Program, NamesInAnyScript)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    for (const std::string stem : {"ночь звёзд", "夜空 2"}) {
        spit(dir / fs::u8path(stem + ".txt"), "550 3.5713e-13\n");
        const Outcome r = run(dir, {stem + ".txt"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(native("'" + stem + "_cor.txt'-file successfully written, finishing.\n")),
                  std::string::npos)
            << r.out;
        // The same value and response as in the plain test, again giving 1.000e+03. The contents
        // show that the spectrum was really read under this name and not merely a file made.
        const std::string written = slurp(dir / fs::u8path(stem + "_cor.txt"));
        EXPECT_EQ(written.substr(written.size() - native("550\t1.000e+03\n").size()),
                  native("550\t1.000e+03\n"));

        // A name that does not exist, with a third word in front. Only the end of the output is
        // compared, where the message repeats the name as it was given.
        const Outcome missing = run(dir, {"нет " + stem + ".txt"});
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.out.substr(missing.out.size() - native("нет " + stem + ".txt\n").size()),
                  native("нет " + stem + ".txt\n"));
    }
    // The parameter file, two spectra and their two corrected files. A temporary file that was not
    // renamed, or one made for a missing spectrum, would be a sixth.
    EXPECT_EQ(listing(dir).size(), 5u);
}

// Holds the help, the usage line and the manual against one another, so an option added to one of
// them and forgotten in another fails here. After that come the statuses of --help and --version
// and a spectrum whose name is that of an option.
TEST_F(Program, HelpAndVersion)
{
    const std::string usage = usageText(dir);
    // The usage line names every option the help describes, with its
    // value, and the manual's list of messages shows the same line.
    std::string help = run(dir, {"--help"}).out;
    help.erase(std::remove(help.begin(), help.end(), '\r'), help.end());
    const std::string first = usage.substr(0, usage.find('\n'));
    EXPECT_EQ(first.compare(0, 15, "Usage: holvane "), 0) << first;
    EXPECT_EQ(first.substr(first.size() - std::strlen("<spectrum filename>...")), "<spectrum filename>...");
    std::istringstream lines(help);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
        // Keeps the lines that describe a long option: two blanks and then "--". The entry for a
        // bare "--", which ends the options, begins the same way but has a blank after it and is
        // passed over.
        if (line.compare(0, 4, "  --") != 0 || line.compare(0, 5, "  -- ") == 0)
            continue;
        // The option with its value reaches from the third character to the next two blanks in a
        // row, where the description begins. "  --name <value>  text" gives "--name <value>", and
        // the usage line must hold that in square brackets. A single blank between option and
        // value does not end it.
        const std::string option = line.substr(2, line.find("  ", 2) - 2);
        if (option == "--version")
            continue;
        ++options;
        EXPECT_NE(first.find("[" + option + "]"), std::string::npos) << option << " is not in " << first;
    }
    // Guards the loop: if the layout of the help changed so that no line were recognised, nothing
    // would be compared. The four long options with a part in these tests are --exact, --columns,
    // --output-dir and --files-from.
    EXPECT_GE(options, 4);
    // The manual lies three folders above cases/, under doc/. Its source must hold the usage line
    // word for word, in quotes after the bold macro, so a change to the options' table has to be
    // repeated there.
    EXPECT_NE(slurp(fs::path(CASES_DIR) / ".." / ".." / ".." / "doc" / "holvane.1").find(".B \"" + first + "\""),
              std::string::npos)
        << "the manual's usage line";
    const struct {
        std::vector<std::string> args;
        int status;
        // Only the beginning of the output. For the help this is the usage followed by an empty
        // line. --help beside a spectrum's name is no request for help but a wrong command, with
        // the usage and status 1.
        std::string starts;
    } cases[] = {
        {{"--help"}, 0, usage + "\n"},
        {{"-h"}, 0, usage + "\n"},
        {{"--version"}, 0, "holvane " HOLVANE_VERSION "\n"},
        {{"--help", "x.txt"}, 1, usage},
    };
    for (const auto& c : cases) {
        const auto before = listing(dir);
        const Outcome r = run(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.out.substr(0, native(c.starts).size()), native(c.starts)) << c.args[0];
        // Empty for the refused command too: the usage on standard output is the whole answer.
        EXPECT_EQ(r.err, "") << c.args[0];
        EXPECT_EQ(listing(dir), before) << c.args[0];
    }
    // The loop compared only the beginning. Here the version must be the entire output, so that a
    // script can take the line as it is.
    EXPECT_EQ(run(dir, {"--version"}).out, native("holvane " HOLVANE_VERSION "\n"));
    EXPECT_NE(run(dir, {"--help"}).out.find("holvaneconfig.txt    ten parameters"), std::string::npos);
    // A spectrum of such a name is reached through the folder.
    spit(dir / "--help", "550 3.5713e-13\n");
    spit(dir / "holvaneconfig.txt", REFERENCE);
    // With ./ in front the argument no longer begins with "-", so it is a name and not a request
    // for help. The corrected name then starts with dashes as well, and is made in the same
    // folder.
    const Outcome r = run(dir, {"./--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(dir / "--help_cor.txt"));
}

} // namespace
