// POSIX: the corrected file ends as a plain write (open with truncation,
// write, close) would leave it, whatever the corrected name is; signals
// leave no temporary file behind; and a terminal is never waited on.
#include "../../toolbox/process_posix.h"
#include "../../toolbox/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace holvane;

namespace fs = std::filesystem;

namespace {

const char* const SPECTRUM = "550 3.5713e-13\n";

struct stat statOf(const fs::path& path, bool follow = true)
{
    struct stat st = {};
    EXPECT_EQ(follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st), 0) << path;
    return st;
}

class Posix : public ::testing::Test {
public:
    void SetUp() override
    {
        dir = makeTempFolder("holvane-posix-");
        // The unprivileged runs must reach the folder.
        fs::permissions(dir, fs::perms::all);
        spit(dir / "holvaneconfig.txt", REFERENCE);
        spit(dir / "s.txt", SPECTRUM);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The corrected file that a run with a plain corrected name writes.
    std::string plainResult()
    {
        const fs::path plain = makeTempFolder("holvane-plain-");
        spit(plain / "holvaneconfig.txt", REFERENCE);
        spit(plain / "s.txt", SPECTRUM);
        EXPECT_EQ(runProgram(HOLVANE_EXE, plain, {"s.txt"}).status, 0);
        const std::string text = slurp(plain / "s_cor.txt");
        fs::remove_all(plain);
        return text;
    }

    fs::path dir;
};

const char* const SUCCESS = "'s_cor.txt'-file successfully written, finishing.\n";

// Each case sets up the corrected name s_cor.txt in some way, runs the
// program on s.txt (or on the argument it names) and checks where the
// result went.
struct Case {
    const char* what;
    std::function<void(const fs::path&)> setup;
    std::function<void(const fs::path&, const std::string& result)> check;
    const char* argument = "s.txt";
};

// An earlier result longer than any new one: a write in place that does not
// truncate leaves its tail behind.
const std::string LONG_EARLIER = std::string(5000, '#') + "\n";

void isLinkTo(const fs::path& link, const fs::path& to)
{
    EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(fs::read_symlink(link), to) << link;
}

const Case CASES[] = {
    {"a symbolic link is written through, into its target's folder",
     [](const fs::path& d) {
         fs::create_directory(d / "out");
         spit(d / "out" / "kept.txt", "earlier result\n");
         fs::create_symlink("out/kept.txt", d / "s_cor.txt");
     },
     [](const fs::path& d, const std::string& result) {
         isLinkTo(d / "s_cor.txt", "out/kept.txt");
         EXPECT_EQ(slurp(d / "out" / "kept.txt"), result);
         EXPECT_EQ(listing(d / "out"), std::set<std::string>{"kept.txt"});
     }},
    {"a chain of links, one of them absolute",
     [](const fs::path& d) {
         spit(d / "end.txt", "earlier result\n");
         fs::create_symlink(d / "end.txt", d / "middle");
         fs::create_symlink("middle", d / "s_cor.txt");
     },
     [](const fs::path& d, const std::string& result) {
         isLinkTo(d / "s_cor.txt", "middle");
         isLinkTo(d / "middle", d / "end.txt");
         EXPECT_EQ(slurp(d / "end.txt"), result);
     }},
    {"a dangling link gets its target created",
     [](const fs::path& d) {
         fs::create_directory(d / "out");
         fs::create_symlink("out/new.txt", d / "s_cor.txt");
     },
     [](const fs::path& d, const std::string& result) {
         isLinkTo(d / "s_cor.txt", "out/new.txt");
         EXPECT_EQ(slurp(d / "out" / "new.txt"), result);
         EXPECT_EQ((statOf(d / "out" / "new.txt").st_mode & 07777), 0644u); // umask 022
     }},
    {"a private result stays private",
     [](const fs::path& d) {
         spit(d / "s_cor.txt", "earlier result\n");
         chmod((d / "s_cor.txt").c_str(), 0600);
     },
     [](const fs::path& d, const std::string& result) {
         EXPECT_EQ(slurp(d / "s_cor.txt"), result);
         EXPECT_EQ((statOf(d / "s_cor.txt").st_mode & 07777), 0600u);
     }},
    {"stale temporary files of earlier runs are left alone",
     [](const fs::path& d) {
         for (int i = 0; i < 100; ++i)
             spit(d / (".holvane-" + std::to_string(i) + ".tmp"), "stale\n");
     },
     [](const fs::path& d, const std::string& result) {
         EXPECT_EQ(slurp(d / "s_cor.txt"), result);
         EXPECT_EQ(slurp(d / ".holvane-7.tmp"), "stale\n");
         EXPECT_EQ(listing(d).size(), 3u + 100u);
     }},
    {"a link to /dev/null is written through and stays",
     [](const fs::path& d) { fs::create_symlink("/dev/null", d / "s_cor.txt"); },
     [](const fs::path& d, const std::string&) { isLinkTo(d / "s_cor.txt", "/dev/null"); }},
    {"a relative link is followed from its own folder, not the working directory",
     [](const fs::path& d) {
         fs::create_directory(d / "data");
         spit(d / "data" / "s.txt", SPECTRUM);
         spit(d / "data" / "kept.txt", "earlier result\n");
         spit(d / "kept.txt", "not this one\n");
         fs::create_symlink("kept.txt", d / "data" / "s_cor.txt");
     },
     [](const fs::path& d, const std::string& result) {
         isLinkTo(d / "data" / "s_cor.txt", "kept.txt");
         EXPECT_EQ(slurp(d / "data" / "kept.txt"), result);
         EXPECT_EQ(slurp(d / "kept.txt"), "not this one\n");
     },
     "data/s.txt"},
};

// The same, run as the unprivileged user nobody, where the folder or the
// file belongs to root.
const Case AS_NOBODY[] = {
    {"a sticky folder holding another user's world-writable result",
     [](const fs::path& d) {
         chmod(d.c_str(), 01777);
         spit(d / "s_cor.txt", LONG_EARLIER);
         chmod((d / "s_cor.txt").c_str(), 0666);
     },
     [](const fs::path& d, const std::string& result) {
         EXPECT_EQ(slurp(d / "s_cor.txt"), result);
         EXPECT_EQ(statOf(d / "s_cor.txt").st_uid, 0u); // still root's file, written in place
         EXPECT_EQ(listing(d).size(), 3u);
     }},
    {"a folder the user cannot write, holding a result the user can",
     [](const fs::path& d) {
         spit(d / "s_cor.txt", LONG_EARLIER);
         chmod((d / "s_cor.txt").c_str(), 0666);
         chmod(d.c_str(), 0755);
     },
     [](const fs::path& d, const std::string& result) {
         EXPECT_EQ(slurp(d / "s_cor.txt"), result);
         EXPECT_EQ(listing(d).size(), 3u);
     }},
};

// Each case in a fresh folder of its own.
class Replacing : public Posix, public ::testing::WithParamInterface<Case> {
protected:
    void runCase(bool as_nobody)
    {
        const Case& c = GetParam();
        SCOPED_TRACE(c.what);
        const std::string result = plainResult();
        c.setup(dir);
        const Outcome r = finishProgram(startProgram(HOLVANE_EXE, dir, {c.argument}, as_nobody));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("_cor.txt'-file successfully written"), std::string::npos);
        c.check(dir, result);
    }
};
class ReplacingForAnotherUser : public Replacing {};

TEST_P(Replacing, CorrectedFileEndsAsAPlainWriteLeavesIt)
{
    runCase(false);
}

TEST_P(ReplacingForAnotherUser, CorrectedFileEndsAsAPlainWriteLeavesIt)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "only root can run the program as nobody";
    runCase(true);
}

// The cases by their number in the table, and in messages by what they try.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.what;
}
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return "case" + std::to_string(info.index);
}
INSTANTIATE_TEST_SUITE_P(Posix, Replacing, ::testing::ValuesIn(CASES), caseName);
INSTANTIATE_TEST_SUITE_P(Posix, ReplacingForAnotherUser, ::testing::ValuesIn(AS_NOBODY), caseName);

// Another user's result, in a folder open to all, is not ours to replace:
// the open fails as a plain write's would, and the file stays as it was.
TEST_F(Posix, AnotherUsersResultIsNeverReplaced)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "only root can run the program as nobody";
    chmod(dir.c_str(), 0777);
    spit(dir / "s_cor.txt", "root's result\n");
    chmod((dir / "s_cor.txt").c_str(), 0644);
    const Outcome r = finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, true));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to open the file: s_cor.txt\n");
    EXPECT_EQ(r.err, "holvane: s_cor.txt: " + std::string(std::strerror(EACCES)) + "\n");
    const struct stat st = statOf(dir / "s_cor.txt");
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(slurp(dir / "s_cor.txt"), "root's result\n");
    EXPECT_EQ(listing(dir).size(), 3u);
}

// The owner, group and mode of an existing result, as a plain write leaves
// them: root keeps all of them, read-only included (a plain write of it by
// root succeeds), and the set-user-ID, set-group-ID and sticky bits too. A
// write by an unprivileged owner clears the set-user-ID bit, and the
// set-group-ID bit where the group may execute.
TEST_F(Posix, OwnerGroupAndModeAreKept)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "only root can give the result to another user";
    const struct {
        bool as_nobody;
        uid_t uid;
        gid_t gid;
        mode_t mode, after;
    } cases[] = {
        {false, 65534, 65534, 0640, 0640}, {false, 0, 65534, 0444, 0444},
        {false, 65534, 0, 0604, 0604},     {false, 0, 0, 02664, 02664},
        {false, 65534, 65534, 04755, 04755}, {false, 0, 65534, 06775, 06775},
        {false, 0, 0, 01644, 01644},
        {true, 65534, 65534, 04755, 0755}, {true, 65534, 65534, 02775, 0775},
        {true, 65534, 65534, 02664, 02664}, {true, 65534, 65534, 01666, 01666},
    };
    chmod(dir.c_str(), 0777);
    for (const auto& c : cases) {
        spit(dir / "s_cor.txt", "earlier result\n");
        ASSERT_EQ(chown((dir / "s_cor.txt").c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(chmod((dir / "s_cor.txt").c_str(), c.mode), 0);
        EXPECT_EQ(finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, c.as_nobody)).status, 0);
        const struct stat st = statOf(dir / "s_cor.txt");
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.mode << (c.as_nobody ? " as nobody" : "");
    }
}

// The environment that preloads the write faults into the program: fault
// "CALL N ERRNO" (see write_faults.cpp), and where counts is given, the
// calls counted into it.
std::vector<std::string> withFault(const std::string& fault, const fs::path& counts = {})
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The sanitizers' runtime would refuse to come second in the list.
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + WRITE_FAULTS,
                                    "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0",
                                    "HOLVANE_FAULT=" + fault};
    if (!counts.empty())
        env.push_back("HOLVANE_FAULT_COUNTS=" + counts.string());
    return env;
}

// The file systems that make no unnamed file, where the run writes a named
// temporary file: the unnamed open refused as they refuse it.
const std::string NO_UNNAMED_FILES = "unnamed 0 " + std::to_string(EOPNOTSUPP);

// How many calls of each kind a run made, as the fault library counted them.
std::map<std::string, long> callCounts(const fs::path& counts)
{
    std::map<std::string, long> calls;
    std::ifstream in(counts);
    std::string call;
    long n;
    while (in >> call >> n)
        calls[call] = n;
    return calls;
}

// A disk that fails to make the result durable fails the run, and the
// earlier result stays, with either kind of temporary file.
TEST_F(Posix, FailedFlushToDiskKeepsTheEarlierResult)
{
    for (const std::string& also : {std::string(), ";" + NO_UNNAMED_FILES}) {
        spit(dir / "s_cor.txt", "earlier result\n");
        const Outcome r = finishProgram(
            startProgram(HOLVANE_EXE, dir, {"s.txt"}, false, withFault("fsync 1 " + std::to_string(EIO) + also)));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("Unable to close the file: s_cor.txt\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(SUCCESS), std::string::npos);
        EXPECT_EQ(r.err, "holvane: s_cor.txt: " + std::string(std::strerror(EIO)) + "\n");
        EXPECT_EQ(slurp(dir / "s_cor.txt"), "earlier result\n");
        EXPECT_EQ(listing(dir).size(), 3u);
    }
}

// A spectrum whose corrected file is many times the stream's buffer of
// 64 KiB (about 400 KB), on a grid of 200 wavelengths that its blocks share.
std::string longSpectrum(double scale = 1)
{
    std::string text = "# a long spectrum\n";
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(400 + (i % 200)) + "." + std::to_string(i % 7) + " " + std::to_string(scale * (i + 1))
                + "\n";
    return text;
}

// The write-fault table: one call of the write path fails, for an output
// within one buffer and one of many. Every case fails the run with the
// failure's message and the system's reason, says no success, leaves the
// earlier result byte for byte and no temporary file.
TEST_F(Posix, EveryFailedCallOfTheWritePathKeepsTheEarlierResult)
{
    const std::string earlier = LONG_EARLIER;
    for (const std::string& spectrum : {std::string(SPECTRUM), longSpectrum()}) {
        spit(dir / "s.txt", spectrum);
        // How many calls a good run makes, to fail its first, a middle and its last write.
        spit(dir / "s_cor.txt", earlier);
        const fs::path counts = dir.parent_path() / (dir.filename().string() + ".counts");
        ASSERT_EQ(finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, false, withFault("none 0 0", counts))).status,
                  0);
        const std::map<std::string, long> calls = callCounts(counts);
        fs::remove(counts);
        const long writes = calls.at("write");
        ASSERT_GE(writes, spectrum.size() > 100000 ? 5 : 1);
        const struct {
            const char* call;
            long nth;
            const char* message;
        } faults[] = {
            // The check that the earlier file can be written, then the new file's.
            {"open", 1, "Unable to open the file: s_cor.txt\n"},
            {"open", 2, "Unable to open the file: s_cor.txt\n"},
            {"write", 1, nullptr},
            {"write", (writes + 1) / 2, nullptr},
            {"write", writes, nullptr},
            {"fsync", 1, nullptr},
            {"close", calls.at("close"), nullptr}, // the new file's, after the check's
            {"link", 1, nullptr},
            {"rename", 1, nullptr},
            {"dirsync", 1, nullptr},
        };
        for (const auto& f : faults)
            for (int error : {ENOSPC, EIO, EFBIG}) {
                const std::string fault = std::string(f.call) + " " + std::to_string(f.nth) + " " + std::to_string(error);
                spit(dir / "s_cor.txt", earlier);
                const Outcome r = finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, false, withFault(fault)));
                const std::string what = fault + (spectrum.size() > 100000 ? ", many blocks" : ", one buffer");
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_NE(r.out.find(f.message ? f.message : "Unable to close the file: s_cor.txt\n"),
                          std::string::npos)
                    << what << ": " << r.out;
                EXPECT_EQ(r.out.find(SUCCESS), std::string::npos) << what;
                EXPECT_NE(r.err.find("holvane: s_cor.txt: " + std::string(std::strerror(error)) + "\n"),
                          std::string::npos)
                    << what << ": " << r.err;
                EXPECT_EQ(slurp(dir / "s_cor.txt"), earlier) << what;
                EXPECT_EQ(listing(dir), (std::set<std::string>{"holvaneconfig.txt", "s.txt", "s_cor.txt"})) << what;
            }
    }
}

// The same for one spectrum of a night of three written into an output
// folder: the other two are corrected, the run says which failed.
TEST_F(Posix, AFailedWriteInANightFailsThatSpectrumAlone)
{
    fs::create_directory(dir / "out");
    for (const char* name : {"a", "b", "c"}) {
        spit(dir / (std::string(name) + ".txt"), longSpectrum(name[0] - 'a' + 1));
        spit(dir / "out" / (std::string(name) + "_cor.txt"), LONG_EARLIER);
    }
    const std::vector<std::string> args = {"--output-dir", "out", "a.txt", "b.txt", "c.txt"};
    const fs::path counts = dir.parent_path() / (dir.filename().string() + ".counts");
    ASSERT_EQ(finishProgram(startProgram(HOLVANE_EXE, dir, args, false, withFault("none 0 0", counts))).status, 0);
    std::map<std::string, long> each = callCounts(counts);
    fs::remove(counts);
    std::map<std::string, std::string> written;
    for (const char* name : {"a", "b", "c"})
        written[name] = slurp(dir / "out" / (std::string(name) + "_cor.txt"));
    for (auto& call : each)
        call.second /= 3; // three spectra of one size: the same calls each
    // The middle spectrum's calls: its first, a middle and last write.
    const long w = each.at("write");
    const std::pair<std::string, long> faults[] = {
        {"open", each.at("open") + 1},   {"open", 2 * each.at("open")}, {"write", w + 1},
        {"write", w + w / 2},            {"write", 2 * w},              {"fsync", 2},
        {"close", 2 * each.at("close")}, {"link", each.at("link") + 1}, {"rename", 2},
        {"dirsync", each.at("dirsync") + 1},
    };
    for (const auto& f : faults)
        for (int error : {ENOSPC, EIO, EFBIG}) {
            const std::string fault = f.first + " " + std::to_string(f.second) + " " + std::to_string(error);
            for (const char* name : {"a", "b", "c"})
                spit(dir / "out" / (std::string(name) + "_cor.txt"), LONG_EARLIER);
            const Outcome r = finishProgram(startProgram(HOLVANE_EXE, dir, args, false, withFault(fault)));
            EXPECT_EQ(r.status, 1) << fault;
            const std::string failure =
                f.first == "open" ? "Unable to open the file: out/b_cor.txt\n" : "Unable to close the file: out/b_cor.txt\n";
            EXPECT_NE(r.out.find(failure), std::string::npos) << fault << ": " << r.out;
            EXPECT_NE(r.out.find("1 of 3 spectra failed: b.txt\n"), std::string::npos) << fault << ": " << r.out;
            EXPECT_NE(r.err.find("holvane: out/b_cor.txt: " + std::string(std::strerror(error)) + "\n"),
                      std::string::npos)
                << fault << ": " << r.err;
            EXPECT_EQ(slurp(dir / "out" / "a_cor.txt"), written["a"]) << fault;
            EXPECT_EQ(slurp(dir / "out" / "b_cor.txt"), LONG_EARLIER) << fault;
            EXPECT_EQ(slurp(dir / "out" / "c_cor.txt"), written["c"]) << fault;
            EXPECT_EQ(listing(dir / "out"), (std::set<std::string>{"a_cor.txt", "b_cor.txt", "c_cor.txt"})) << fault;
        }
}

TEST_F(Posix, FailedWritesToADeviceAreReportedAtTheClose)
{
    fs::create_symlink("/dev/full", dir / "s_cor.txt");
    const Outcome r = runProgram(HOLVANE_EXE, dir, {"s.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Unable to close the file: s_cor.txt\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(SUCCESS), std::string::npos);
    isLinkTo(dir / "s_cor.txt", "/dev/full");
}

// A FIFO at the corrected name is written straight into; the run waits for
// its reader as a plain write would.
TEST_F(Posix, FifoIsWrittenForItsReader)
{
    const std::string result = plainResult();
    ASSERT_EQ(mkfifo((dir / "s_cor.txt").c_str(), 0644), 0);
    std::string read_back;
    std::thread reader([&] { read_back = slurp(dir / "s_cor.txt"); });
    const Outcome r = runProgram(HOLVANE_EXE, dir, {"s.txt"});
    reader.join();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_back, result);
    EXPECT_TRUE(fs::is_fifo(dir / "s_cor.txt"));
}

bool hasTemporary(const fs::path& d)
{
    for (const auto& entry : fs::directory_iterator(d))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

bool running(pid_t pid)
{
    siginfo_t ended = {};
    return waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0
           && ended.si_pid == 0;
}

// The threads of a running process, as the system lists them.
long threadsOf(pid_t pid)
{
    std::error_code gone;
    const auto entries = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", gone);
    return gone ? 0 : static_cast<long>(std::distance(entries, fs::directory_iterator()));
}

// A run whose spectrum is a FIFO, held open for writing by the test: the
// run waits at its first read for what the test writes.
struct WaitingRun {
    Started started;
    int spectrum; // the FIFO's writing end, or -1
};

// Starts the run and returns once it has opened its spectrum. That is the
// sign that the corrected file is open (a named temporary one where the
// file system makes no unnamed file) and the signal handlers are in
// place, whatever else the process does at its start (a sanitizer's own
// thread, say): the FIFO opens for writing only once its reader is there,
// and the program opens the spectrum after its temporary file. The time
// limit only keeps a broken program from hanging the test.
WaitingRun waitingRun(const fs::path& d, const std::vector<std::string>& environment = {})
{
    fs::remove(d / "s.txt");
    EXPECT_EQ(mkfifo((d / "s.txt").c_str(), 0644), 0);
    const Started started = startProgram(HOLVANE_EXE, d, {"s.txt"}, false, environment);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int fd;
    // Without a reader a non-blocking open fails with ENXIO at once.
    while ((fd = open((d / "s.txt").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO
           && running(started.pid) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(fd, 0) << "the run never opened its spectrum";
    if (fd >= 0)
        fcntl(fd, F_SETFL, 0); // writes wait for the reader from here on
    return {started, fd};
}

// Writes text into the waiting run's spectrum and ends it. A reader that
// has gone makes the write fail rather than end the test program.
void feed(WaitingRun& run, const std::string& text)
{
    struct sigaction ignore = {}, saved;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved);
    EXPECT_EQ(write(run.spectrum, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    sigaction(SIGPIPE, &saved, nullptr);
    close(run.spectrum);
    run.spectrum = -1;
}

// Waits for a run that a signal should end; it ends as it would without
// clean-up, leaving neither a temporary file nor a changed result.
void expectEndedBy(WaitingRun& run, int sig, const fs::path& d)
{
    int ended_by = 0;
    const Outcome r = finishProgram(run.started, &ended_by);
    if (run.spectrum >= 0)
        close(run.spectrum);
    EXPECT_EQ(ended_by, sig) << "the signal ends the run as it would without clean-up";
    EXPECT_EQ(r.status, -1);
    EXPECT_FALSE(hasTemporary(d)) << "signal " << sig;
    EXPECT_EQ(slurp(d / "s_cor.txt"), "earlier result\n") << "signal " << sig;
}

TEST_F(Posix, EverySignalThatEndsTheRunRemovesTheTemporaryFile)
{
    spit(dir / "s_cor.txt", "earlier result\n");
    // (SIGXFSZ is not among them: a file-size limit fails the one file.)
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT, SIGSEGV,
                                SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS};
#ifdef SIGPOLL
    signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        signals.push_back(sig);
    // Some of these would dump core: not here.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // Where the file system makes no unnamed file, the named temporary file
    // that stands in for it.
    for (int sig : signals) {
        WaitingRun run = waitingRun(dir, withFault(NO_UNNAMED_FILES));
        EXPECT_TRUE(hasTemporary(dir)) << "signal " << sig;
        kill(run.started.pid, sig);
        expectEndedBy(run, sig, dir);
    }
}

// A signal while the threads integrate (far-ultraviolet lines, which
// refine to the pass cap) ends the run as it would without clean-up, and
// the temporary file goes with it, whichever thread the signal meets.
TEST_F(Posix, SignalsDuringTheIntegrationRemoveTheTemporaryFile)
{
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) < 2)
        GTEST_SKIP() << "on one core the integration runs on the main thread alone";
    spit(dir / "s_cor.txt", "earlier result\n");
    std::string far_ultraviolet;
    for (int i = 0; i < 64; ++i)
        far_ultraviolet += std::to_string(64.0 + i * 0.01) + " 1\n";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        WaitingRun run = waitingRun(dir, withFault(NO_UNNAMED_FILES));
        EXPECT_TRUE(hasTemporary(dir)) << "signal " << sig;
        // The threads it has while it waits for its spectrum are its own and
        // its runtime's; the integration starts more, and nothing before it.
        const long waiting = threadsOf(run.started.pid);
        feed(run, far_ultraviolet);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (threadsOf(run.started.pid) <= waiting && running(run.started.pid)
               && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(threadsOf(run.started.pid), waiting) << "signal " << sig;
        kill(run.started.pid, sig);
        expectEndedBy(run, sig, dir);
    }
}

// The corrected file has no name until it is complete: SIGKILL, which no
// handler hears, leaves nothing behind, whether it comes while the run
// waits for its spectrum or at any moment of the integration.
TEST_F(Posix, NoEndOfTheRunLeavesAFileBehind)
{
    spit(dir / "s_cor.txt", "earlier result\n");
    std::string far_ultraviolet;
    for (int i = 0; i < 640; ++i)
        far_ultraviolet += std::to_string(64.0 + i * 0.001) + " 1\n";
    std::mt19937 random(7);
    for (int k = 0; k < 6; ++k) {
        WaitingRun run = waitingRun(dir);
        EXPECT_EQ(listing(dir).size(), 3u) << "nothing named while the file is written";
        if (k > 0) {
            // The far-ultraviolet lines refine to the pass cap: seconds.
            feed(run, far_ultraviolet);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
        }
        kill(run.started.pid, SIGKILL);
        int ended_by = 0;
        finishProgram(run.started, &ended_by);
        if (run.spectrum >= 0)
            close(run.spectrum);
        EXPECT_EQ(ended_by, SIGKILL);
        EXPECT_EQ(listing(dir), (std::set<std::string>{"holvaneconfig.txt", "s.txt", "s_cor.txt"})) << k;
        EXPECT_EQ(slurp(dir / "s_cor.txt"), "earlier result\n");
    }
}

// Started with SIGHUP ignored, as nohup starts it, the run ignores it: an
// ignored signal is dropped when it is sent, so the run then reads its
// spectrum and completes.
TEST_F(Posix, IgnoredSignalsStayIgnored)
{
    const std::string result = plainResult();
    struct sigaction ignore = {}, saved;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &saved);
    WaitingRun run = waitingRun(dir);
    sigaction(SIGHUP, &saved, nullptr);
    kill(run.started.pid, SIGHUP);
    feed(run, SPECTRUM);
    int ended_by = 0;
    const Outcome r = finishProgram(run.started, &ended_by);
    EXPECT_EQ(ended_by, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(dir / "s_cor.txt"), result);
}

// A file that fails to read (here the program's own memory at address 0,
// which no read can reach) fails the run with the system's reason, and an
// earlier result stays.
TEST_F(Posix, ReadErrorsFailTheRun)
{
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"s.txt", "Unable to read the file: s.txt\n"},
        {"holvaneconfig.txt", "Unable to read the file: holvaneconfig.txt\n"},
    };
    for (const auto& c : cases) {
        // A folder of the case's own, as SetUp makes them.
        const fs::path d = dir / ("case-" + std::string(c.file));
        fs::create_directory(d);
        spit(d / "holvaneconfig.txt", REFERENCE);
        spit(d / "s.txt", SPECTRUM);
        spit(d / "s_cor.txt", "earlier result\n");
        fs::remove(d / c.file);
        fs::create_symlink("/proc/self/mem", d / c.file);
        const Outcome r = runProgram(HOLVANE_EXE, d, {"s.txt"});
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), c.message.size())), c.message) << r.out;
        EXPECT_EQ(r.err, "holvane: " + std::string(c.file) + ": " + std::strerror(EIO) + "\n");
        EXPECT_EQ(slurp(d / "s_cor.txt"), "earlier result\n");
        EXPECT_EQ(listing(d).size(), 3u);
    }
}

// A run of the program on a pseudo-terminal of its own (standard input,
// output and error stream), with nothing typed, on one core where
// one_core says so: its exit status and everything the terminal showed.
// skipped says why there is none (no pseudo-terminals here).
struct TerminalRun {
    int status = -1;
    std::string seen, skipped;
};
TerminalRun onATerminal(const fs::path& dir, const std::vector<std::string>& args, bool one_core = false)
{
    TerminalRun run;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // A container or chroot without /dev/pts has no pseudo-terminals.
    if (master < 0) {
        run.skipped = std::string("no pseudo-terminal here: ") + std::strerror(errno);
        return run;
    }
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    const std::string slave_name = ptsname(master);
    cpu_set_t cores;
    sched_getaffinity(0, sizeof cores, &cores);
    int first_core = 0;
    while (first_core < CPU_SETSIZE && !CPU_ISSET(first_core, &cores))
        ++first_core;
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        setsid();
        const int slave = open(slave_name.c_str(), O_RDWR);
        if (slave < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        if (one_core) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(first_core, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        std::vector<char*> argv{const_cast<char*>(HOLVANE_EXE)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(HOLVANE_EXE, argv.data());
        _exit(127);
    }
    // Nothing is typed: the program must end on its own.
    char buffer[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 120000) != 1) {
            ADD_FAILURE() << "still running, having shown:\n" << run.seen;
            kill(child, SIGKILL);
            break;
        }
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // the terminal's last user has gone
        run.seen.append(buffer, static_cast<size_t>(n));
    }
    int wstatus = 0;
    EXPECT_EQ(waitpid(child, &wstatus, 0), child);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    close(master);
    return run;
}

// A terminal stays open after the program ends: a run from one, whether it
// completes or stops at the usage text, never waits for a key.
TEST_F(Posix, NeverWaitsOnATerminal)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"s.txt"}}) {
        const TerminalRun r = onATerminal(dir, args);
        if (!r.skipped.empty())
            GTEST_SKIP() << r.skipped;
        EXPECT_EQ(r.status, args.empty() ? 1 : 0);
        EXPECT_EQ(r.seen.find("Press any key"), std::string::npos) << r.seen;
        EXPECT_NE(r.seen.find(args.empty() ? "Usage: holvane" : "successfully written"), std::string::npos)
            << r.seen;
    }
}

// A long run shows how far it has got on a terminal, one line redrawn in
// place and cleared before the run's next line; piped, it shows nothing.
// (10^6 lines of distinct wavelengths, the default's integration of each
// on one core: seconds.)
class SlowPosix : public Posix {};

TEST_F(SlowPosix, ALongRunShowsItsProgressOnATerminalAlone)
{
    std::string spectrum;
    char line[64];
    for (int i = 0; i < 1000000; ++i) {
        std::snprintf(line, sizeof line, "%.7f 1000\n", 350 + i * 0.0005);
        spectrum += line;
    }
    spit(dir / "long.txt", spectrum);
    const TerminalRun r = onATerminal(dir, {"long.txt"}, true);
    if (!r.skipped.empty())
        GTEST_SKIP() << r.skipped;
    EXPECT_EQ(r.status, 0);
    const std::size_t shown = r.seen.rfind("lines/s");
    ASSERT_NE(shown, std::string::npos) << r.seen.substr(0, 2000);
    EXPECT_NE(r.seen.find("\rholvane: long.txt: "), std::string::npos);
    // Cleared: blanks over it and a carriage return, then the success line.
    const std::size_t success = r.seen.find("'long_cor.txt'-file successfully written");
    ASSERT_NE(success, std::string::npos);
    EXPECT_GT(success, shown);
    EXPECT_EQ(r.seen.substr(success - 1, 1), "\r");
    EXPECT_EQ(r.seen.find_first_not_of(' ', r.seen.find('\r', shown) + 1), success - 1);
    const Outcome piped = runProgram(HOLVANE_EXE, dir, {"long.txt"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
}

// A file system of its own at a folder, for as long as it lives: a tmpfs
// of this size, or another folder bound there. Mounting needs root, and
// may be refused even then (a container): mounted says whether it is.
struct Mount {
    // A tmpfs with these options (such as "size=64k") at `at`.
    Mount(const fs::path& at, const char* tmpfs_options) : Mount(at, "tmpfs", "tmpfs", 0, tmpfs_options) {}
    // The folder `from` bound at `at`.
    Mount(const fs::path& from, const fs::path& at) : Mount(at, from.c_str(), nullptr, MS_BIND, nullptr) {}
    Mount(const fs::path& at, const char* source, const char* type, unsigned long flags, const char* options)
        : at(at)
    {
        fs::create_directories(at);
        mounted = mount(source, at.c_str(), type, flags, options) == 0;
        why = mounted ? "" : std::strerror(errno);
    }
    Mount(const Mount&) = delete;
    ~Mount()
    {
        if (mounted)
            umount2(at.c_str(), MNT_DETACH);
    }
    fs::path at;
    bool mounted;
    std::string why;
};

#define SKIP_UNLESS_MOUNTED(m) \
    if (!(m).mounted)          \
    GTEST_SKIP() << "mounting is not allowed here (" << (m).why << ")"

// A full disk: the corrected file does not fit on a small tmpfs.
TEST_F(Posix, AFullDiskKeepsTheEarlierResult)
{
    spit(dir / "s.txt", longSpectrum());
    Mount out(dir / "out", "size=64k");
    SKIP_UNLESS_MOUNTED(out);
    spit(dir / "out" / "s_cor.txt", LONG_EARLIER);
    const Outcome r = runProgram(HOLVANE_EXE, dir, {"--output-dir", "out", "s.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Unable to close the file: out/s_cor.txt\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("successfully written"), std::string::npos);
    EXPECT_EQ(r.err, "holvane: out/s_cor.txt: " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(slurp(dir / "out" / "s_cor.txt"), LONG_EARLIER);
    EXPECT_EQ(listing(dir / "out"), std::set<std::string>{"s_cor.txt"});
}

// A file-size limit (ulimit -f) fails the one file that would pass it,
// whether the shell leaves SIGXFSZ at its default or ignores it: the
// earlier result stays, the reason is the system's, and the rest of the
// night is corrected.
TEST_F(Posix, AFileSizeLimitFailsThatFileAlone)
{
    spit(dir / "a.txt", SPECTRUM);
    spit(dir / "b.txt", longSpectrum());
    spit(dir / "c.txt", SPECTRUM);
    for (bool ignored : {true, false}) {
        spit(dir / "b_cor.txt", LONG_EARLIER);
        fs::remove(dir / "a_cor.txt");
        fs::remove(dir / "c_cor.txt");
        rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        // Not a multiple of the writes' 64 KiB: the limit cuts a write in
        // two, and the rest of it must be written, not taken as written.
        const rlimit limit = {100000, saved.rlim_max};
        struct sigaction ignore = {}, saved_action;
        ignore.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        sigaction(SIGXFSZ, &ignore, &saved_action);
        setrlimit(RLIMIT_FSIZE, &limit);
        const Started started = startProgram(HOLVANE_EXE, dir, {"a.txt", "b.txt", "c.txt"});
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &saved_action, nullptr);
        int ended_by = 0;
        const Outcome r = finishProgram(started, &ended_by);
        const std::string what = ignored ? "SIGXFSZ ignored" : "SIGXFSZ at its default";
        EXPECT_EQ(ended_by, 0) << what;
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_NE(r.out.find("Unable to close the file: b_cor.txt\n"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("holvane: b_cor.txt: " + std::string(std::strerror(EFBIG)) + "\n"), std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find("1 of 3 spectra failed: b.txt"), std::string::npos) << r.out;
        EXPECT_EQ(slurp(dir / "b_cor.txt"), LONG_EARLIER) << what;
        EXPECT_TRUE(fs::exists(dir / "a_cor.txt") && fs::exists(dir / "c_cor.txt")) << what;
        EXPECT_EQ(listing(dir), (std::set<std::string>{"holvaneconfig.txt", "s.txt", "a.txt", "b.txt", "c.txt",
                                                        "a_cor.txt", "b_cor.txt", "c_cor.txt"}))
            << what;
    }
}

// The in-place write, where the folder takes no new file but the result
// can be written (run as nobody, the folder root's): on a file system that
// reserves no room (fallocate EOPNOTSUPP, as ext3 or FAT through FUSE), a
// fault of any call that writes over the old file puts its old bytes back.
// The output is many times any buffer, the earlier result shorter.
TEST_F(Posix, AWriteInPlaceKeepsTheEarlierResultOnEveryFault)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "only root can run the program as nobody";
    spit(dir / "s.txt", longSpectrum());
    const std::string no_reserve = "fallocate 0 " + std::to_string(EOPNOTSUPP);
    const struct {
        std::string fault;
        int error; // 0: the run succeeds
    } cases[] = {
        {no_reserve, 0},
        {no_reserve + ";write 1 " + std::to_string(ENOSPC), ENOSPC},
        {no_reserve + ";write 3 " + std::to_string(EIO), EIO},
        {no_reserve + ";write 3 " + std::to_string(EFBIG), EFBIG},
        {no_reserve + ";ftruncate 1 " + std::to_string(EIO), EIO},
        {no_reserve + ";fsync 1 " + std::to_string(EIO), EIO},
        {no_reserve + ";close 2 " + std::to_string(EIO), EIO}, // the first is the check that it can be written
        {"fallocate 1 " + std::to_string(ENOSPC), ENOSPC},      // refused before a byte is written
    };
    std::string result;
    for (const auto& c : cases) {
        chmod(dir.c_str(), 0777);
        spit(dir / "s_cor.txt", LONG_EARLIER);
        chmod((dir / "s_cor.txt").c_str(), 0666);
        chmod(dir.c_str(), 0755); // no new file for nobody
        std::vector<std::string> env = withFault(c.fault);
        env.push_back("HOLVANE_FAULT_TARGET=s_cor.txt");
        const Outcome r = finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, true, env));
        chmod(dir.c_str(), 0777);
        EXPECT_EQ(listing(dir), (std::set<std::string>{"holvaneconfig.txt", "s.txt", "s_cor.txt"})) << c.fault;
        if (c.error == 0) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            result = slurp(dir / "s_cor.txt");
            EXPECT_GT(result.size(), 4 * 65536u);
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.fault;
        EXPECT_NE(r.out.find("Unable to close the file: s_cor.txt\n"), std::string::npos) << c.fault << r.out;
        EXPECT_EQ(r.err, "holvane: s_cor.txt: " + std::string(std::strerror(c.error)) + "\n") << c.fault;
        EXPECT_EQ(slurp(dir / "s_cor.txt"), LONG_EARLIER) << c.fault;
    }
    EXPECT_FALSE(result.empty());
}

// Two faults at once, and a kept copy that cannot be removed: the earlier
// result is never lost, and the run says where it is. A folder that
// cannot be opened to be flushed fails the file.
TEST_F(Posix, TheEarlierResultOutlivesTwoFaults)
{
    spit(dir / "s.txt", longSpectrum());
    const auto kept = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".old")
                names.push_back(entry.path().filename().string());
        return names;
    };
    // The folder's flush fails, and so does the rename that would put the
    // earlier result back (the second rename): it stays under its kept name.
    spit(dir / "s_cor.txt", LONG_EARLIER);
    Outcome r = finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, false,
                                           withFault("dirsync 1 " + std::to_string(EIO) + ";rename 2 "
                                                     + std::to_string(EIO))));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Unable to close the file: s_cor.txt\n"), std::string::npos) << r.out;
    std::vector<std::string> names = kept();
    ASSERT_EQ(names.size(), 1u) << r.err;
    EXPECT_EQ(slurp(dir / names[0]), LONG_EARLIER);
    EXPECT_NE(r.err.find("holvane: s_cor.txt: the earlier result is kept as " + names[0]
                         + ", which could not be put back: " + std::strerror(EIO) + "\n"),
              std::string::npos)
        << r.err;
    fs::remove(dir / names[0]);
    // The run succeeds, but the kept copy cannot be removed: said, not lost.
    spit(dir / "s_cor.txt", LONG_EARLIER);
    r = finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, false, withFault("unlink 1 " + std::to_string(EIO))));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    names = kept();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(slurp(dir / names[0]), LONG_EARLIER);
    EXPECT_NE(r.err.find("which could not be removed: " + std::string(std::strerror(EIO))), std::string::npos)
        << r.err;
    fs::remove(dir / names[0]);
    // A folder that cannot be opened to be flushed: the new name would not
    // be known to survive a crash, so the earlier result is put back.
    spit(dir / "s_cor.txt", LONG_EARLIER);
    r = finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, false, withFault("diropen 0 " + std::to_string(EACCES))));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "holvane: s_cor.txt: " + std::string(std::strerror(EACCES)) + "\n");
    EXPECT_EQ(slurp(dir / "s_cor.txt"), LONG_EARLIER);
    EXPECT_EQ(listing(dir), (std::set<std::string>{"holvaneconfig.txt", "s.txt", "s_cor.txt"}));
}

// What SIGKILL leaves, the next run removes: a named temporary file killed
// before its rename, a kept copy of the earlier result killed before its
// removal. Between the two runs the corrected file is old or new, never
// anything else; after the second, nothing of the first is left.
TEST_F(Posix, WhatAKillLeavesTheNextRunRemoves)
{
    spit(dir / "s.txt", longSpectrum());
    spit(dir / "s_cor.txt", LONG_EARLIER);
    ASSERT_EQ(runProgram(HOLVANE_EXE, dir, {"s.txt"}).status, 0);
    const std::string result = slurp(dir / "s_cor.txt");
    // The unnamed file is named by the first link, the earlier result kept
    // by the next; a named temporary file needs only the second.
    const std::pair<std::string, std::string> kills[] = {
        {"link 2", ""}, {"rename 1", ""}, {"dirsync 1", ""},
        {"link 1", ";" + NO_UNNAMED_FILES}, {"rename 1", ";" + NO_UNNAMED_FILES}, {"dirsync 1", ";" + NO_UNNAMED_FILES},
    };
    for (const auto& [at, also] : kills) {
        spit(dir / "s_cor.txt", LONG_EARLIER);
        std::vector<std::string> env = withFault(also.empty() ? "none 0 0" : also.substr(1));
        env.push_back("HOLVANE_SIGNAL_AT=" + at + " " + std::to_string(SIGKILL));
        int ended_by = 0;
        finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, false, env), &ended_by);
        EXPECT_EQ(ended_by, SIGKILL) << at << also;
        const std::string between = slurp(dir / "s_cor.txt");
        EXPECT_TRUE(between == LONG_EARLIER || between == result) << at << also;
        EXPECT_GE(listing(dir).size(), 4u) << at << also << ": the kill left nothing to remove";
        // Another run in the folder, of another spectrum.
        spit(dir / "t.txt", SPECTRUM);
        EXPECT_EQ(runProgram(HOLVANE_EXE, dir, {"t.txt"}).status, 0);
        EXPECT_EQ(listing(dir),
                  (std::set<std::string>{"holvaneconfig.txt", "s.txt", "s_cor.txt", "t.txt", "t_cor.txt"}))
            << at << also;
        EXPECT_TRUE(slurp(dir / "s_cor.txt") == between) << at << also;
        fs::remove(dir / "t.txt");
        fs::remove(dir / "t_cor.txt");
    }
}

// Standard output is checked: a run whose lines cannot be written fails,
// and says so on the error stream.
TEST_F(Posix, AFullStandardOutputFailsTheRun)
{
    const std::string command = "'" + std::string(HOLVANE_EXE) + "' --exact s.txt > /dev/full";
    const Outcome r = runProgram("/bin/sh", dir, {"-c", command});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holvane: write error on standard output: " + std::string(std::strerror(ENOSPC)) + "\n"),
              std::string::npos)
        << r.err;
}

// The name table: a corrected file that is one of the run's spectra, by
// any way of naming it, is refused before anything is written.
TEST_F(Posix, NoSpectrumIsEverACorrectedFile)
{
    const std::string x = "550 2\n600 3\n", y = "450 5\n";
    const struct {
        const char* what;
        std::function<void(const fs::path&)> setup;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"the corrected name a symbolic link to the spectrum",
         [](const fs::path& d) { fs::create_symlink("x.txt", d / "x_cor.txt"); },
         {"x.txt"},
         "Unable to correct x.txt: its corrected file x_cor.txt is the spectrum x.txt\n"},
        {"the corrected name a hard link to the spectrum",
         [](const fs::path& d) { fs::create_hard_link(d / "x.txt", d / "x_cor.txt"); },
         {"x.txt"},
         "Unable to correct x.txt: its corrected file x_cor.txt is the spectrum x.txt\n"},
        {"one spectrum's corrected name a link to the other spectrum",
         [](const fs::path& d) { fs::create_symlink("x.txt", d / "y_cor.txt"); },
         {"y.txt", "x.txt"},
         "Unable to correct y.txt: its corrected file y_cor.txt is the spectrum x.txt\n"},
        {"a link in the output folder to the spectrum",
         [](const fs::path& d) {
             fs::create_directory(d / "out");
             fs::create_symlink("../x.txt", d / "out" / "x_cor.txt");
         },
         {"--output-dir", "out", "x.txt"},
         "Unable to correct x.txt: its corrected file out/x_cor.txt is the spectrum x.txt\n"},
        {"a spectrum and its corrected file, not yet there",
         [](const fs::path&) {},
         {"x.txt", "x_cor.txt"},
         "Unable to correct x.txt: its corrected file x_cor.txt is the spectrum x_cor.txt\n"},
        {"a corrected file and its spectrum",
         [](const fs::path& d) { spit(d / "x_cor.txt", "# earlier\n550 1\n"); },
         {"x_cor.txt", "x.txt"},
         "Unable to correct x.txt: its corrected file x_cor.txt is the spectrum x_cor.txt\n"},
        {"a second run on the folder's spectra, its corrected files among them",
         [](const fs::path& d) { ASSERT_EQ(runProgram(HOLVANE_EXE, d, {"x.txt", "y.txt"}).status, 0); },
         {"x.txt", "x_cor.txt", "y.txt", "y_cor.txt"},
         "Unable to correct x.txt: its corrected file x_cor.txt is the spectrum x_cor.txt\n"},
    };
    for (const auto& c : cases) {
        const fs::path d = dir / ("case-" + std::to_string(&c - cases));
        fs::create_directory(d);
        spit(d / "holvaneconfig.txt", REFERENCE);
        spit(d / "x.txt", x);
        spit(d / "y.txt", y);
        c.setup(d);
        std::map<std::string, std::string> before;
        for (const std::string& name : listing(d))
            if (!fs::is_directory(d / name))
                before[name] = slurp(d / name);
        const Outcome r = runProgram(HOLVANE_EXE, d, c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, c.message) << c.what;
        std::map<std::string, std::string> after;
        for (const std::string& name : listing(d))
            if (!fs::is_directory(d / name))
                after[name] = slurp(d / name);
        EXPECT_EQ(after, before) << c.what;
        EXPECT_EQ(slurp(d / "x.txt"), x) << c.what;
    }
}

// A corrected file given as a spectrum by itself is corrected, and said
// to be corrected again.
TEST_F(Posix, ACorrectedFileCorrectedAgainIsSaid)
{
    ASSERT_EQ(runProgram(HOLVANE_EXE, dir, {"s.txt"}).status, 0);
    const Outcome r = runProgram(HOLVANE_EXE, dir, {"s_cor.txt"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "holvane: s_cor.txt is a file this program corrected before (its header says so): it is corrected"
                     " again\n");
    EXPECT_TRUE(fs::exists(dir / "s_cor_cor.txt"));
    EXPECT_EQ(runProgram(HOLVANE_EXE, dir, {"s.txt"}).err, "") << "a measured spectrum gets no such note";
}

// One folder reached through a bind mount is one folder: two spectra
// whose corrected files are one file there are refused.
TEST_F(Posix, AFolderThroughABindMountIsOneFolder)
{
    fs::create_directory(dir / "night");
    spit(dir / "night" / "x.txt", "550 1\n");
    spit(dir / "night" / "x.txt.v2", "550 2\n");
    Mount second(dir / "night", dir / "second");
    SKIP_UNLESS_MOUNTED(second);
    const Outcome r = runProgram(HOLVANE_EXE, dir, {"night/x.txt", "second/x.txt.v2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to correct both night/x.txt and second/x.txt.v2: both would be written to"
                     " second/x_cor.txt\n");
    EXPECT_FALSE(fs::exists(dir / "night" / "x_cor.txt"));
    // The spectrum through the mount is the spectrum.
    fs::create_symlink("../second/x.txt", dir / "night" / "x_cor.txt");
    EXPECT_EQ(runProgram(HOLVANE_EXE, dir, {"night/x.txt"}).out,
              "Unable to correct night/x.txt: its corrected file night/x_cor.txt is the spectrum night/x.txt\n");
}

// Two fresh file systems number their files alike: a.txt and a_cor.txt
// may have the same inode numbers on each, and are different files all
// the same.
TEST_F(Posix, FilesOfTwoFileSystemsWithOneInodeNumberAreTwo)
{
    Mount a(dir / "A", "size=1m"), b(dir / "B", "size=1m");
    SKIP_UNLESS_MOUNTED(a);
    SKIP_UNLESS_MOUNTED(b);
    for (const char* fs_name : {"A", "B"}) {
        spit(dir / fs_name / "a.txt", "550 1\n");
        spit(dir / fs_name / "a_cor.txt", "earlier result\n");
    }
    // (Where the kernel numbers each tmpfs's files from 1, they do; where it
    // numbers all of them in one sequence, the case is the plain one.)
    const Outcome r = runProgram(HOLVANE_EXE, dir, {"A/a.txt", "B/a.txt"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(slurp(dir / "A" / "a_cor.txt"), "earlier result\n");
    EXPECT_EQ(slurp(dir / "A" / "a_cor.txt"), slurp(dir / "B" / "a_cor.txt"));
    // The corrected files not there yet: the two folders (each its file
    // system's root, of one inode number) are two all the same.
    fs::remove(dir / "A" / "a_cor.txt");
    fs::remove(dir / "B" / "a_cor.txt");
    EXPECT_EQ(runProgram(HOLVANE_EXE, dir, {"A/a.txt", "B/a.txt"}).status, 0);
    EXPECT_TRUE(fs::exists(dir / "A" / "a_cor.txt") && fs::exists(dir / "B" / "a_cor.txt"));
}

// Where the owner cannot be set, the group still is: a member of the
// file's group replaces a file of another owner.
TEST_F(Posix, TheGroupIsKeptWhereTheOwnerCannotBe)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "only root can give the result to another user";
    chmod(dir.c_str(), 0777);
    spit(dir / "s_cor.txt", "earlier result\n");
    ASSERT_EQ(chown((dir / "s_cor.txt").c_str(), 0, 65534), 0);
    ASSERT_EQ(chmod((dir / "s_cor.txt").c_str(), 0664), 0);
    EXPECT_EQ(finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, true)).status, 0);
    const struct stat st = statOf(dir / "s_cor.txt");
    EXPECT_EQ(st.st_uid, 65534u); // nobody's now: a plain user gives no file away
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// A folder that compares names without regard to case (a casefolded ext4
// folder on a file of its own): x.txt and X.txt.v2 would write one file.
TEST_F(Posix, ACaseBlindFolderComparesNamesWithoutCase)
{
    const fs::path image = dir / "casefold.img";
    {
        std::ofstream(image).close();
    }
    fs::resize_file(image, 8 << 20);
    const std::string make = "mkfs.ext4 -q -O casefold " + image.string() + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "mkfs.ext4 cannot make a casefolded file system here";
    fs::create_directory(dir / "disk");
    const std::string attach = "mount -o loop " + image.string() + " " + (dir / "disk").string() + " 2>/dev/null";
    if (std::system(attach.c_str()) != 0)
        GTEST_SKIP() << "this kernel mounts no casefolded ext4 file system here";
    const fs::path night = dir / "disk" / "night";
    fs::create_directory(night);
    const bool folded = std::system(("chattr +F " + night.string() + " 2>/dev/null").c_str()) == 0;
    if (folded) {
        spit(night / "holvaneconfig.txt", REFERENCE);
        spit(night / "x.txt", "550 1\n");
        spit(night / "X.txt.v2", "550 2\n");
        const Outcome r = runProgram(HOLVANE_EXE, night, {"x.txt", "X.txt.v2"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Unable to correct both x.txt and X.txt.v2: both would be written to X_cor.txt\n");
    }
    umount2((dir / "disk").c_str(), MNT_DETACH);
    if (!folded)
        GTEST_SKIP() << "this file system takes no casefolded folder";
}

// A NUL byte in a list's line would cut the name short there: the run is
// refused, and says which line.
TEST_F(Posix, ANulByteInAListIsRefusedWithItsLine)
{
    spit(dir / "list.txt", std::string("s.txt\ns.txt\0.bak\n", 17));
    const Outcome r = runProgram(HOLVANE_EXE, dir, {"--files-from", "list.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to read line 2 of the file: list.txt\n");
    EXPECT_EQ(r.err, "holvane: list.txt: line 2 holds a NUL byte, which no file name holds\n");
    EXPECT_FALSE(fs::exists(dir / "s_cor.txt"));
}

// The output of a shell command, its last line break dropped.
std::string outputOf(const std::string& command)
{
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// An exFAT stick as desktops mount it, through FUSE (the kernel says
// "fuseblk", and numbers one file anew for each spelling of its name):
// the folder is asked whether it ignores case, and names are folded as it
// folds them, beyond ASCII.
TEST_F(Posix, ACaseBlindFolderThroughFuseIsFoundByAskingIt)
{
    const fs::path image = dir / "exfat.img";
    {
        std::ofstream(image).close();
    }
    fs::resize_file(image, 8 << 20);
    if (std::system(("mkfs.exfat " + image.string() + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "no mkfs.exfat here (Debian's exfatprogs)";
    const std::string loop = outputOf("losetup -f --show " + image.string() + " 2>/dev/null");
    if (loop.empty())
        GTEST_SKIP() << "no loop device here";
    const fs::path disk = dir / "disk";
    fs::create_directory(disk);
    const bool mounted = std::system(("mount.exfat-fuse " + loop + " " + disk.string() + " >/dev/null 2>&1").c_str()) == 0;
    struct Detach {
        std::string loop;
        fs::path disk;
        bool mounted;
        ~Detach()
        {
            if (mounted && std::system(("umount " + disk.string() + " 2>/dev/null").c_str()) != 0) {
                // Left to the end of the test's folder.
            }
            if (std::system(("losetup -d " + loop + " 2>/dev/null").c_str()) != 0) {
            }
        }
    } detach{loop, disk, mounted};
    if (!mounted)
        GTEST_SKIP() << "FUSE mounts no exFAT here (Debian's exfat-fuse)";
    spit(disk / "holvaneconfig.txt", REFERENCE);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"x.txt", "X.txt.bak"}, "Unable to correct both x.txt and X.txt.bak: both would be written to X_cor.txt\n"},
        {{"\xC3\xA9.txt", "\xC3\x89.txt.bak"},
         "Unable to correct both \xC3\xA9.txt and \xC3\x89.txt.bak: both would be written to \xC3\x89_cor.txt\n"},
        {{"x.txt", "X_COR.TXT"}, "Unable to correct x.txt: its corrected file x_cor.txt is the spectrum X_COR.TXT\n"},
    };
    for (const auto& c : cases) {
        for (const std::string& name : c.args)
            if (name.find("COR") == std::string::npos)
                spit(disk / name, "550 1\n");
        const Outcome r = runProgram(HOLVANE_EXE, disk, c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(r.out, c.message);
        for (const auto& entry : fs::directory_iterator(disk))
            EXPECT_EQ(entry.path().string().find("_cor"), std::string::npos) << entry.path();
        for (const std::string& name : c.args)
            fs::remove(disk / name);
    }
    // A name of one spelling is corrected as always.
    spit(disk / "night.txt", "550 1\n");
    EXPECT_EQ(runProgram(HOLVANE_EXE, disk, {"night.txt"}).status, 0);
    EXPECT_TRUE(fs::exists(disk / "night_cor.txt"));
}

// --files-from -: the names from the standard input.
TEST_F(Posix, ANightFromTheStandardInput)
{
    spit(dir / "t.txt", "600 2\n");
    spit(dir / "list.txt", "s.txt\nt.txt\n");
    const Outcome plain = runProgram(HOLVANE_EXE, dir, {"s.txt", "t.txt"});
    ASSERT_EQ(plain.status, 0);
    const std::string s_cor = slurpAndRemove(dir / "s_cor.txt"), t_cor = slurpAndRemove(dir / "t_cor.txt");
    const Outcome r = runProgram("/bin/sh", dir, {"-c", std::string("exec '") + HOLVANE_EXE + "' --files-from - < list.txt"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(slurp(dir / "s_cor.txt"), s_cor);
    EXPECT_EQ(slurp(dir / "t_cor.txt"), t_cor);
}

// HOLVANE_THREADS: a value that is no count refuses the run before any
// file is touched; a count above the cores is capped, and said, and the
// files are those of any count.
TEST_F(Posix, HolvaneThreadsIsACountOfThreads)
{
    spit(dir / "s.txt", longSpectrum());
    ASSERT_EQ(runProgram(HOLVANE_EXE, dir, {"s.txt"}).status, 0);
    const std::string result = slurpAndRemove(dir / "s_cor.txt");
    for (const char* value : {"0", "-1", "abc", ""}) {
        const Outcome r = finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, false,
                                                     {"HOLVANE_THREADS=" + std::string(value)}));
        EXPECT_EQ(r.status, 1) << value;
        EXPECT_EQ(r.out, "Unable to use HOLVANE_THREADS=\"" + std::string(value)
                             + "\": the number of threads must be a whole number of 1 or more\n");
        EXPECT_FALSE(fs::exists(dir / "s_cor.txt"));
    }
    // The cores it may use: those of its affinity, or fewer under a quota.
    cpu_set_t cores;
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    for (const char* value : {"1", "4096"}) {
        const Outcome r = finishProgram(
            startProgram(HOLVANE_EXE, dir, {"s.txt"}, false, {"HOLVANE_THREADS=" + std::string(value)}));
        EXPECT_EQ(r.status, 0) << value << r.out;
        if (std::string(value) == "1") {
            EXPECT_EQ(r.err, "");
        } else {
            std::smatch note;
            ASSERT_TRUE(std::regex_match(r.err, note,
                                         std::regex("holvane: HOLVANE_THREADS=4096 is more than the ([0-9]+) cores? this"
                                                    " process may use: it runs on ([0-9]+) threads?\n")))
                << r.err;
            EXPECT_EQ(note[1], note[2]);
            EXPECT_LE(std::stoi(note[1]), CPU_COUNT(&cores));
        }
        EXPECT_EQ(slurpAndRemove(dir / "s_cor.txt"), result) << value;
    }
}

// A signal that comes once the corrected file is flushed to disk, before
// it is in place and said, waits for the success line: the run that it
// ends has said the file it put in place.
TEST_F(Posix, ASignalAfterTheLastFlushLetsTheSuccessLineOut)
{
    spit(dir / "s_cor.txt", "earlier result\n");
    std::vector<std::string> env = withFault("none 0 0");
    env.push_back("HOLVANE_SIGNAL_AT=dirsync 1 " + std::to_string(SIGTERM));
    int ended_by = 0;
    const Outcome r = finishProgram(startProgram(HOLVANE_EXE, dir, {"s.txt"}, false, env), &ended_by);
    EXPECT_EQ(ended_by, SIGTERM);
    EXPECT_NE(r.out.find(SUCCESS), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Suppression"), std::string::npos) << "the signal ends the run right after the line";
    EXPECT_EQ(slurp(dir / "s_cor.txt"), plainResult());
    EXPECT_EQ(listing(dir).size(), 3u);
}

} // namespace

// A run of many spectra ended by a signal, its standard output a file: it
// has said every corrected file it completed, and no more, whenever the
// signal comes.
TEST_F(Posix, AnEndedRunHasSaidEveryFileItCompleted)
{
    spit(dir / "holvaneconfig.txt", "60\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n");
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("s" + std::to_string(i) + ".txt");
        spit(dir / names.back(), std::to_string(350 + i) + " 1\n");
    }
    for (int delay_ms : {5, 20, 60}) {
        for (const std::string& name : names)
            fs::remove(dir / (name.substr(0, name.size() - 4) + "_cor.txt"));
        const Started started = startProgram(HOLVANE_EXE, dir, names);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        kill(started.pid, SIGTERM);
        const Outcome r = finishProgram(started);
        long said = 0, complete = 0;
        for (std::size_t at = 0; (at = r.out.find("'-file successfully written", at)) != std::string::npos; ++at)
            ++said;
        for (const std::string& name : names)
            complete += fs::exists(dir / (name.substr(0, name.size() - 4) + "_cor.txt"));
        EXPECT_EQ(said, complete) << "SIGTERM after " << delay_ms << " ms";
        EXPECT_FALSE(hasTemporary(dir));
    }
}
