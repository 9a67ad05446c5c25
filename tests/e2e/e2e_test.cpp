// The built program, run in a fresh working directory: exit statuses,
// messages, which files it leaves behind, and whole runs compared byte for
// byte with the fixtures in cases/.
#include "../process.h"
#include "../support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace holvane;

namespace fs = std::filesystem;

namespace {

Outcome run(const fs::path& dir, const std::vector<std::string>& args)
{
    return runProgram(HOLVANE_EXE, dir, args);
}

class Program : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempFolder("holvane-e2e-"); }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(Program, UsageTouchesNoFile)
{
    spit(dir / "night.txt", "550 1\n");
    spit(dir / "holvaneconfig.txt", REFERENCE);
    const auto before = listing(dir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"night.txt", "night.txt"},
          std::vector<std::string>{"--exact"}, std::vector<std::string>{"night.txt", "--exact"},
          std::vector<std::string>{"--exact", "night.txt", "night.txt"}}) {
        const Outcome r = run(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, native("Usage: holvane [--exact] <spectrum filename>\n"
                                "Parameters are stored in 'holvaneconfig.txt'-file\n"));
        EXPECT_EQ(listing(dir), before);
    }
}

TEST_F(Program, OpenFailuresLeaveNoFileBehind)
{
    fs::create_directory(dir / "x_cor.txt"); // a corrected name that cannot be written
    spit(dir / "x.txt", "550 1\n");
    spit(dir / "night.txt", "550 1\n");
    fs::create_directory(dir / "folder.txt"); // a folder given as the spectrum
    spit(dir / "folder_cor.txt", "earlier result\n");
    // The message names the file; the error stream gives the system's reason.
    const std::string missing = std::strerror(ENOENT);
    const struct {
        const char* what;
        std::string argument, message, reason;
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
        fs::remove(dir / "holvaneconfig.txt");
        if (c.config)
            spit(dir / "holvaneconfig.txt", REFERENCE);
        const auto before = listing(dir);
        const Outcome r = run(dir, {c.argument});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, native(c.message)) << c.what;
        const std::string reason = native(c.reason);
        EXPECT_EQ(r.err.substr(0, reason.size()), reason) << c.what;
        EXPECT_EQ(listing(dir), before) << c.what;
        EXPECT_EQ(slurp(dir / "folder_cor.txt"), "earlier result\n") << c.what;
    }
    // The parameter file is looked for in the working directory, and the
    // reason says which one that was.
    fs::remove(dir / "holvaneconfig.txt");
    const std::string err = run(dir, {"night.txt"}).err;
    const std::string end = dir.filename().string() + native(")\n");
    EXPECT_TRUE(err.size() > end.size() && err.compare(err.size() - end.size(), end.size(), end) == 0)
        << err;
}

TEST_F(Program, BadParameterRowEndsTheRun)
{
    spit(dir / "night.txt", "550 1\n");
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

TEST_F(Program, FailedRunKeepsAnEarlierResultAndASuccessfulOneReplacesIt)
{
    spit(dir / "night.txt", "550 3.5713e-13\n");
    spit(dir / "night_cor.txt", "earlier result\n");
    spit(dir / "holvaneconfig.txt", "45\n");
    EXPECT_EQ(run(dir, {"night.txt"}).status, 1);
    EXPECT_EQ(slurp(dir / "night_cor.txt"), "earlier result\n");

    spit(dir / "holvaneconfig.txt", REFERENCE);
    const Outcome r = run(dir, {"night.txt"});
    EXPECT_EQ(r.status, 0);
    const std::string written = slurp(dir / "night_cor.txt");
    const std::string last_line = native("550\t1.000e+03\n");
    EXPECT_EQ(written.substr(written.size() - last_line.size()), last_line);
    EXPECT_EQ(listing(dir), (std::set<std::string>{"holvaneconfig.txt", "night.txt", "night_cor.txt"}));
}

TEST_F(Program, SuccessLineNamesTheCorrectedFileAsDerived)
{
    fs::create_directory(dir / "data");
    spit(dir / "data" / "night1.txt", "# only a comment\n");
    spit(dir / "holvaneconfig.txt", REFERENCE);
    const Outcome r = run(dir, {"data/night1.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, native(std::string(REFERENCE_ECHO)
                            + "'data/night1_cor.txt'-file successfully written, finishing.\n"
                              "Suppression 450nm/600nm: 1.858422\n"));
    EXPECT_TRUE(fs::exists(dir / "data" / "night1_cor.txt"));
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
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(CASES_DIR)) {
        const fs::path c = entry.path();
        const std::string name = c.filename().string();
        const fs::path work = dir / name;
        fs::create_directory(work);
        fs::copy_file(c / "holvaneconfig.txt", work / "holvaneconfig.txt");
        fs::copy_file(c / "spectrum.txt", work / "spectrum.txt");
        const bool earlier = fs::exists(c / "earlier_cor.txt");
        if (earlier)
            fs::copy_file(c / "earlier_cor.txt", work / "spectrum_cor.txt");
        std::vector<std::string> args;
        if (fs::exists(c / "args")) {
            const std::string text = slurp(c / "args");
            for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
                args.push_back(text.substr(at, text.find('\n', at) - at));
        } else {
            args = {"spectrum.txt"};
        }
        const Outcome r = run(work, args);
        EXPECT_EQ(r.status, fs::exists(c / "status") ? std::stoi(slurp(c / "status")) : 0) << name;
        EXPECT_EQ(r.out, native(slurp(c / "stdout"))) << name;
        EXPECT_EQ(r.err, fs::exists(c / "stderr") ? native(slurp(c / "stderr")) : "") << name;
        if (fs::exists(c / "spectrum_cor.txt")) {
            EXPECT_EQ(slurp(work / "spectrum_cor.txt"), native(slurp(c / "spectrum_cor.txt"))) << name;
        } else if (earlier) {
            EXPECT_EQ(slurp(work / "spectrum_cor.txt"), slurp(c / "earlier_cor.txt")) << name;
        }
        std::set<std::string> left = {"holvaneconfig.txt", "spectrum.txt"};
        if (earlier || fs::exists(c / "spectrum_cor.txt"))
            left.insert("spectrum_cor.txt");
        EXPECT_EQ(listing(work), left) << name;
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

// A failure's lines, as a console shows them with both streams together
// (2>&1): the message first, then the reason.
TEST_F(Program, AFailuresMessageComesBeforeItsReason)
{
    spit(dir / "holvaneconfig.txt", withRow(REFERENCE, 4, "0,25"));
    spit(dir / "s.txt", "550 1\n");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string ends;
    } cases[] = {
        {"a missing spectrum", {"missing.txt"},
         "Unable to open the file: missing.txt\nholvane: missing.txt: " + std::string(std::strerror(ENOENT)) + "\n"},
        {"a decimal comma", {"s.txt"},
         "Unable to read parameter 4 from the file: holvaneconfig.txt\nholvane: row 4 of holvaneconfig.txt has a"
         " decimal comma; write it as \"0.25\"\n"},
    };
    for (const auto& c : cases) {
        const Outcome r = runProgram(HOLVANE_EXE, dir, c.args, Streams::together);
        const std::string ends = native(c.ends);
        EXPECT_EQ(r.status, 1) << c.what;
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
    std::string spectrum;
    for (int nm = 350; nm <= 900; nm += 5)
        spectrum += std::to_string(nm) + " 1000\n";
    spit(dir / "s.txt", spectrum);
    for (const std::string& config :
         {std::string(REFERENCE), std::string(NARROW), slurp(fs::path(EXAMPLES_DIR) / "holvaneconfig.txt")}) {
        spit(dir / "holvaneconfig.txt", config);
        const Outcome r = run(dir, {"s.txt"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "") << config;
    }
    spit(dir / "holvaneconfig.txt", "-89\n0.1\n90\n0.25\n0.4\n2\n-0.3\n1.5\n8\n1\n");
    const Outcome r = run(dir, {"s.txt"});
    EXPECT_EQ(r.status, 0);
    const std::string responses = native("holvane: the responses at 111 wavelengths from 350 to 900 nm differ"
                                          " from the exact ones by more than 1e-3, by up to ");
    EXPECT_EQ(r.err.substr(0, responses.size()), responses) << r.err;
    EXPECT_NE(r.err.find(native(" nm: holvane --exact gives the exact responses, and the same digits on every"
                                " system\nholvane: the suppression figure ")),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" differs from the exact one, 1.785959, by "), std::string::npos) << r.err;
}

// A spectrum that cannot be read fails and leaves an earlier result as it
// was; one of comments and blank lines only is no failure.
TEST_F(Program, UnreadableSpectrumKeepsAnEarlierResult)
{
    spit(dir / "holvaneconfig.txt", REFERENCE);
    spit(dir / "s_cor.txt", "earlier result\n");
    spit(dir / "s.txt", "350.0,44.79\n351.0,45.16\n");
    EXPECT_EQ(run(dir, {"s.txt"}).status, 1);
    EXPECT_EQ(slurp(dir / "s_cor.txt"), "earlier result\n");
    spit(dir / "s.txt", "# only a remark\n\n  \t\n\r\n");
    const Outcome r = run(dir, {"s.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, native("holvane: s.txt holds no data line\n"));
    EXPECT_EQ(slurp(dir / "s_cor.txt").substr(0, 2), "# ");
}

// A UTF-8 byte order mark changes nothing: the run with it is the run
// without it, byte for byte.
TEST_F(Program, ByteOrderMarkChangesNothing)
{
    const std::string spectrum = "# from a spreadsheet\n450\t5.3502e-13\n550\t1\n";
    std::string outputs[2], corrected[2];
    for (int marked = 0; marked < 2; ++marked) {
        const std::string mark = marked ? "\xEF\xBB\xBF" : "";
        spit(dir / "holvaneconfig.txt", mark + REFERENCE);
        spit(dir / "s.txt", mark + spectrum);
        const Outcome r = run(dir, {"s.txt"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        outputs[marked] = r.out;
        corrected[marked] = slurp(dir / "s_cor.txt");
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(corrected[1], corrected[0]);
}

// Names in any script, with blanks, work end to end: the argument, the
// open, the corrected name, its temporary file and rename, and the
// messages, which name the files in UTF-8.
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
        const std::string written = slurp(dir / fs::u8path(stem + "_cor.txt"));
        EXPECT_EQ(written.substr(written.size() - native("550\t1.000e+03\n").size()),
                  native("550\t1.000e+03\n"));

        const Outcome missing = run(dir, {"нет " + stem + ".txt"});
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.out.substr(missing.out.size() - native("нет " + stem + ".txt\n").size()),
                  native("нет " + stem + ".txt\n"));
    }
    EXPECT_EQ(listing(dir).size(), 5u);
}

TEST_F(Program, HelpAndVersion)
{
    const struct {
        std::vector<std::string> args;
        int status;
        std::string starts;
    } cases[] = {
        {{"--help"}, 0, "Usage: holvane [--exact] <spectrum filename>\nParameters are stored in 'holvaneconfig.txt'-file\n\n"},
        {{"-h"}, 0, "Usage: holvane [--exact] <spectrum filename>\nParameters are stored in 'holvaneconfig.txt'-file\n\n"},
        {{"--version"}, 0, "holvane " HOLVANE_VERSION "\n"},
        {{"--help", "x.txt"}, 1, "Usage: holvane [--exact] <spectrum filename>\nParameters are stored in 'holvaneconfig.txt'-file\n"},
    };
    for (const auto& c : cases) {
        const auto before = listing(dir);
        const Outcome r = run(dir, c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(r.out.substr(0, native(c.starts).size()), native(c.starts)) << c.args[0];
        EXPECT_EQ(r.err, "") << c.args[0];
        EXPECT_EQ(listing(dir), before) << c.args[0];
    }
    EXPECT_EQ(run(dir, {"--version"}).out, native("holvane " HOLVANE_VERSION "\n"));
    EXPECT_NE(run(dir, {"--help"}).out.find("holvaneconfig.txt    ten parameters"), std::string::npos);
    // A spectrum of such a name is reached through the folder.
    spit(dir / "--help", "550 3.5713e-13\n");
    spit(dir / "holvaneconfig.txt", REFERENCE);
    const Outcome r = run(dir, {"./--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(dir / "--help_cor.txt"));
}

} // namespace
