// The built program, run in a fresh working directory: exit statuses,
// messages, which files it leaves behind, and whole runs compared byte for
// byte with the fixtures in cases/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct Outcome {
    int status;
    std::string out;
};

// Runs the program with these arguments in dir, standard input from
// /dev/null, and returns its exit status and standard output.
Outcome run(const fs::path& dir, const std::vector<std::string>& args)
{
    const fs::path out_path = fs::temp_directory_path() / ("holvane-e2e-out-" + std::to_string(getpid()));
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(HOLVANE_EXE)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        umask(022);
        execv(HOLVANE_EXE, argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    Outcome r{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, slurp(out_path)};
    fs::remove(out_path);
    return r;
}

std::set<std::string> listing(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(entry.path(), dir).string());
    return names;
}

const char* const CONFIG = "45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n";
const char* const REFERENCE_ECHO =
    "Reading the parameters...\n"
    "Zenith angle of the spectrometer: 45.000000 [deg]\n"
    "Distance to the light source: 8.000000 [km]\n"
    "Shielding zenith angle: 45.000000 [deg]\n"
    "Aerosol optical depth at reference wavelength: 0.400000 [-]\n"
    "Reference wavelength: 0.500000 [mkm]\n"
    "Angstrom exponent: 1.000000 [-]\n"
    "Coefficient of asymmetry: 0.900000 [-]\n"
    "Characteristic height of the aerosol layer: 2.000000 [km]\n"
    "Characteristic height of the molecular atmosphere: 8.000000 [km]\n"
    "Scaling factor of the corrected spectrum: 100000\n";

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/holvane-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(Program, UsageTouchesNoFile)
{
    spit(dir / "night.txt", "550 1\n");
    spit(dir / "holvaneconfig.txt", CONFIG);
    const auto before = listing(dir);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"night.txt", "night.txt"}}) {
        const Outcome r = run(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Usage: holvane <spectrum filename>\n"
                         "Parameters are stored in 'holvaneconfig.txt'-file\n");
        EXPECT_EQ(listing(dir), before);
    }
}

// On a terminal the program waits for one key before it exits; the key is
// not echoed and the terminal is left in its usual mode.
TEST_F(Program, WaitsForAKeyOnATerminal)
{
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(HOLVANE_EXE, HOLVANE_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    const std::string prompt = "Press any key to continue . . .";
    char buffer[256];
    while (seen.find(prompt) == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1) << seen;
        const ssize_t n = read(master, buffer, sizeof buffer);
        ASSERT_GT(n, 0) << seen;
        seen.append(buffer, static_cast<size_t>(n));
    }
    int wstatus = 0;
    EXPECT_EQ(waitpid(child, &wstatus, WNOHANG), 0) << "exited without waiting";
    termios mode;
    ASSERT_EQ(tcgetattr(master, &mode), 0);
    EXPECT_FALSE(mode.c_lflag & ECHO); // waiting: the key is not echoed
    ASSERT_EQ(write(master, "k", 1), 1);
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 1);
    ASSERT_EQ(tcgetattr(master, &mode), 0);
    EXPECT_TRUE(mode.c_lflag & ECHO); // restored
    EXPECT_EQ(seen.find("Usage: holvane <spectrum filename>"), 0u);
    close(master);
}

TEST_F(Program, OpenFailuresLeaveNoFileBehind)
{
    fs::create_directory(dir / "x_cor.txt"); // a corrected name that cannot be written
    spit(dir / "x.txt", "550 1\n");
    spit(dir / "night.txt", "550 1\n");
    const struct {
        const char* what;
        std::string argument, message;
        bool config;
    } cases[] = {
        {"missing spectrum", "missing.txt", "Unable to open the file: missing.txt\n", true},
        {"missing parameter file", "night.txt", "Unable to open the file: holvaneconfig.txt\n", false},
        {"corrected file in a missing directory", "nowhere/night.txt",
         "Unable to open the file: nowhere/night_cor.txt\n", true},
        {"corrected name is a directory", "x.txt", "Unable to open the file: x_cor.txt\n", true},
    };
    for (const auto& c : cases) {
        fs::remove(dir / "holvaneconfig.txt");
        if (c.config)
            spit(dir / "holvaneconfig.txt", CONFIG);
        const auto before = listing(dir);
        const Outcome r = run(dir, {c.argument});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, c.message) << c.what;
        EXPECT_EQ(listing(dir), before) << c.what;
    }
}

TEST_F(Program, BadParameterRowEndsTheRun)
{
    spit(dir / "night.txt", "550 1\n");
    spit(dir / "holvaneconfig.txt", "45\n8\n\n0.4\n");
    const auto before = listing(dir);
    const Outcome r = run(dir, {"night.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Reading the parameters...\n"
                     "Zenith angle of the spectrometer: 45.000000 [deg]\n"
                     "Distance to the light source: 8.000000 [km]\n"
                     "Unable to read parameter 3 from the file: holvaneconfig.txt\n");
    EXPECT_EQ(listing(dir), before);
}

TEST_F(Program, FailedRunKeepsAnEarlierResultAndASuccessfulOneReplacesIt)
{
    spit(dir / "night.txt", "550 3.5713e-13\n");
    spit(dir / "night_cor.txt", "earlier result\n");
    spit(dir / "holvaneconfig.txt", "45\n");
    EXPECT_EQ(run(dir, {"night.txt"}).status, 1);
    EXPECT_EQ(slurp(dir / "night_cor.txt"), "earlier result\n");

    spit(dir / "holvaneconfig.txt", CONFIG);
    fs::permissions(dir / "night_cor.txt", fs::perms::owner_read | fs::perms::owner_write);
    const Outcome r = run(dir, {"night.txt"});
    EXPECT_EQ(r.status, 0);
    const std::string written = slurp(dir / "night_cor.txt");
    EXPECT_EQ(written.substr(written.size() - 14), "550\t1.000e+03\n");
    // A new file's permissions under the umask 022 of the run.
    EXPECT_EQ(fs::status(dir / "night_cor.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(listing(dir), (std::set<std::string>{"holvaneconfig.txt", "night.txt", "night_cor.txt"}));
}

TEST_F(Program, SuccessLineNamesTheCorrectedFileAsDerived)
{
    fs::create_directory(dir / "data");
    spit(dir / "data" / "night1.txt", "# only a comment\n");
    spit(dir / "holvaneconfig.txt", CONFIG);
    const Outcome r = run(dir, {"data/night1.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(REFERENCE_ECHO) + "'data/night1_cor.txt'-file successfully written, finishing.\n"
                                         "Suppression 450nm/600nm: 1.858422\n");
    EXPECT_TRUE(fs::exists(dir / "data" / "night1_cor.txt"));
}

// Each folder in cases/ holds holvaneconfig.txt and spectrum.txt, the
// expected console output (stdout) and corrected file (spectrum_cor.txt),
// and a NOTE saying what the case guards.
TEST_F(Program, Fixtures)
{
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(CASES_DIR)) {
        const fs::path c = entry.path();
        const std::string name = c.filename().string();
        fs::copy_file(c / "holvaneconfig.txt", dir / "holvaneconfig.txt",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(c / "spectrum.txt", dir / "spectrum.txt", fs::copy_options::overwrite_existing);
        const Outcome r = run(dir, {"spectrum.txt"});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, slurp(c / "stdout")) << name;
        EXPECT_EQ(slurp(dir / "spectrum_cor.txt"), slurp(c / "spectrum_cor.txt")) << name;
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

} // namespace
