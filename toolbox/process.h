// What the tests need from the operating system, one file per system:
// running a program, catching the standard output of this one, and the
// text form of its files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

struct Outcome {
    int status; // the exit status; -1 when the program did not exit by itself
    std::string out, err;
    long peak_kib = -1; // the program's peak resident memory, where the system tells it
};

// Where a program's standard output and error stream go: each to a file
// of its own (Outcome's out and err), or both to one, as 2>&1 sends them,
// in the order the program wrote them (all in out).
enum class Streams { apart, together };

// Runs exe with these arguments in dir, standard input from the null device,
// and returns its exit status and what it wrote to standard output and
// standard error.
Outcome runProgram(const std::string& exe, const std::filesystem::path& dir,
                   const std::vector<std::string>& args, Streams streams = Streams::apart);

// Sends standard output of this process into sink until restoreStdout is
// given what this returned.
int divertStdout(std::FILE* sink);
void restoreStdout(int saved);

// A file open for reading that gives these bytes and then fails to read,
// with errno EIO, as a disk or network error would; nullptr where this
// system cannot make one.
std::FILE* failingFile(const std::string& bytes);

// Text as a text-mode write leaves it on this system: on Windows every line
// break without a carriage return before it gains one.
std::string native(const std::string& text);

// Whether this process has been given one core alone (taskset, a job
// scheduler), by the system's own account, asked otherwise than the
// program asks it.
bool pinnedToOneCore();
