// The toolbox of the tests and the benchmark: folders and files of their
// own, the bits of a double, the parameter files whose results are known,
// and the driver's parameter reading with its echo caught.
#pragma once

#include "../model/parameters.h"
#include "../numeric/bits.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

// The parameter files of the reference results, whose responses are known.
constexpr const char* REFERENCE = "45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n";
constexpr const char* NARROW = "30\n8\n20\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n";
constexpr const char* WIDE = "60\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n";

// The parameter file's text with row 1 to 10 written as value instead.
std::string withRow(const std::string& config, int row, const std::string& value);

// Parameter files at the edges of the model, with what each one tries.
struct EdgeConfig {
    const char* text;
    const char* what;
};
extern const EdgeConfig EDGE_CONFIGS[];
extern const int EDGE_CONFIG_COUNT;

// What the reference parameter file echoes on the console.
extern const char* const REFERENCE_ECHO;

// A new, empty folder of its own under the system's temporary folder.
std::filesystem::path makeTempFolder(const std::string& prefix);

// A file's bytes, and a file made of these bytes. Both throw, and so fail
// the test, with the path and the system's reason when the file cannot be
// read or written.
std::string slurp(const std::filesystem::path& path);
void spit(const std::filesystem::path& path, const std::string& text);

// slurp, then remove the file.
std::string slurpAndRemove(const std::filesystem::path& path);

// Every name under dir, relative to it.
std::set<std::string> listing(const std::filesystem::path& dir);

// A new file holding these bytes in this test program's own folder, open
// for reading and writing in binary mode at its start. Throws with the
// path and the system's reason when it cannot be made.
std::FILE* scratchFile(const std::string& bytes = "");

// Everything in a file opened by scratchFile, from its start.
std::string contents(std::FILE* file);

// Runs f with standard output caught; returns what it printed.
std::string captureStdout(void (*f)(void*), void* context);

template <class Fn>
std::string captureStdout(Fn fn)
{
    return captureStdout([](void* c) { (*static_cast<Fn*>(c))(); }, &fn);
}

// Reads a parameter file's text into p, quietly, as the program reads its
// parameter file. Returns the first row it could not read, or 0.
int configure(const std::string& text, holvane::Parameters& p);

// The same, with the model as a run makes it of the file: the exact
// integration's angles from the rows' digits.
int configure(const std::string& text, holvane::Model& m);
