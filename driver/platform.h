// The few things the run needs from the operating system.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace holvane {

// The program's arguments, its own name first, in UTF-8: on Windows taken
// from the system's wide command line, so that names in any script arrive
// whole.
std::vector<std::string> commandLine(int argc, char** argv);

// Where standard output or the error stream is a console, it shows the
// program's UTF-8 text until the program ends (Windows; elsewhere a
// terminal shows it as it is).
void useUtf8Console();

// Writes text (UTF-8) on standard output or the error stream (stream is
// stdout or stderr), after what the stream holds already. Files and pipes
// get the UTF-8 bytes as they are, and so does a POSIX terminal; a Windows
// console gets the text as UTF-16, which it shows in any script whatever
// its code page.
void writeText(std::FILE* stream, const std::string& text);

// The reason of standard output's first failed write (0 for none), kept
// for the end of the run: the stream's error flag keeps no reason.
inline int& outputError()
{
    static int error = 0;
    return error;
}

// Flushes standard output, keeping the reason where a write fails.
inline void flushOutput()
{
    errno = 0;
    if (std::fflush(stdout) != 0 && outputError() == 0)
        outputError() = errno != 0 ? errno : EIO;
}

// Writes a note on the error stream, after everything so far on standard
// output and before anything after it (the error stream of a file is
// buffered on some systems), so that a combined stream has them in order.
inline void warn(const std::string& text)
{
    if (text.empty())
        return;
    flushOutput();
    writeText(stderr, text);
    std::fflush(stderr);
}

// How many cores this process may run on: all the machine's, or those it
// has been given (taskset, a job scheduler), or where a container's CPU
// quota (Linux's cgroup v2 cpu.max, or v1 cpu.cfs_quota_us) allows fewer,
// that many.
int systemCores();

// What HOLVANE_THREADS asks of the integrations (so that a cluster's
// workers can share a machine): threads, that many, capped to
// systemCores(), or 0 where it is not set; refusal, the message on a value
// that is no whole number of 1 or more (threads then 0); note, the note on
// a number above the cores, where it was capped.
struct ThreadRequest {
    int threads = 0;
    std::string refusal, note;
};
ThreadRequest threadRequest();

// How many threads the integrations, the reading and the writing run on:
// threadRequest()'s where it asks for a number, else systemCores().
int usableCores();

// Runs work(i) for i in [0, n) on that many threads (0: usableCores()),
// each taking the next i until none is left; work itself may use
// threads_each threads, its share of them.
void onCores(std::size_t n, const std::function<void(std::size_t i)>& work, int& threads_each, int threads);

// The last part of a path, the file's own name: after the last '/' (and on
// Windows '\\' or a drive's ':').
std::string fileNameOf(const std::string& path);

// For each name (UTF-8), what a write of it would create or replace, as a
// key that two names share exactly when they are one file: symbolic links
// followed, dangling ones included; the file itself where it exists, else
// its folder, resolved, and its name in it; on Windows, names compared as
// the file system compares them, without regard to case.
std::vector<std::string> fileKeys(const std::vector<std::string>& names);

// Opens the file of this UTF-8 name for reading in text mode. A folder is
// refused (errno EISDIR): some systems would open it and read it as empty.
std::FILE* openForReading(const std::string& name);

// The corrected file while it is written, so that an existing file of its
// name survives any failed or interrupted run; the end state is the one a
// plain write of the name (open with truncation, write, close) would leave.
// Every write is checked: a file is put in place only when every byte of
// it reached the system and was flushed to disk.
// How each system does it:
//   Linux: a regular file is written as a file without a name in the
//     target's folder (its symbolic links followed), named when it is
//     complete and flushed, and renamed over the target, so that no end of
//     the process, SIGKILL included, leaves it behind; where the file
//     system makes no unnamed file, a named temporary file beside the
//     target, which signals that end the process remove. Where the folder
//     takes no new file, or refuses the rename (a sticky folder, another
//     user's file), the content is kept aside and copied into the existing
//     file in place at the end, its room reserved first, the only moment
//     its old content is at risk. A FIFO or a device is written directly.
//   Windows: a temporary file beside the target, moved over it in one step
//     when it is complete; Ctrl+C, Ctrl+Break and closing the console
//     remove it.
//   The web page: a memory stream that becomes the file of that name.
struct WriteSink; // the system's record of the file's writes
struct Replacement {
    std::FILE* file = nullptr; // what to write; null where it could not be opened
    std::string target;        // the name it takes the place of, its links followed
    enum class Way { temporary, unnamed, in_place, direct } way = Way::temporary;
    bool target_exists = false;
    std::string temporary;     // Way::temporary: the temporary file's name
    bool remove_on_signal = true;
    std::shared_ptr<WriteSink> sink; // where the system keeps one
    int write_error = 0; // errno of a write that failed, as its writer saw it
    // Where the old file's kept copy could be neither put back nor removed:
    // its name, and the reason.
    std::string kept_old;
    int kept_error = 0;
};

// Opens the replacement of final_name (UTF-8). Fails, like opening
// final_name for writing would, when final_name exists and cannot be
// written: then file is null and errno says why. With remove_on_signal, a
// signal that ends the process removes the temporary file (one such
// replacement at a time: the console program's); without, replacements
// may be open on many threads at once, each with a temporary file of its
// own, and the caller discards them when it is interrupted.
Replacement openReplacement(const std::string& final_name, bool remove_on_signal = true);

// Flushes the replacement to disk, closes it and puts it in place, where
// every write to it succeeded. On failure (a write, the flush, the close,
// the rename, the folder's flush) the replacement is removed, the target
// is left as it was, and false is returned, with errno saying why: the
// first failed write's reason where one failed.
bool commitReplacement(Replacement& replacement);

// Closes and removes the replacement; the target is left as it was.
void discardReplacement(Replacement& replacement);

// Holds back the signals by which a user or the system ends the process
// (hold true) while a step that must not be cut in two is done, such as a
// corrected file put in place and its success line said, and then lets
// them come (hold false). Where the system has no such signals, does
// nothing.
void holdSignals(bool hold);

// Whether the error stream is a terminal (a console), where a line can be
// redrawn in place: for the progress of a long run.
bool errorStreamIsTerminal();

// Lets a write past the process's file-size limit (ulimit -f) fail with
// EFBIG, a failure of that one file, rather than end the process with
// SIGXFSZ. Where the system has no such signal, does nothing.
void failWritesPastFileSizeLimit();

// Where the program's console window would close with its output (a
// Windows console of its own): prints "Press any key to continue . . ."
// and waits for one key. Otherwise does nothing.
void waitForKey();

} // namespace holvane
