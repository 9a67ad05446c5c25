// The few things the run needs from the operating system.
#pragma once

#include "spectrum.h"

#include <cstdio>
#include <string>
#include <vector>

// The program's arguments, its own name first, in UTF-8: on Windows taken
// from the system's wide command line, so that names in any script arrive
// whole.
std::vector<std::string> commandLine(int argc, char** argv);

// Where standard output or the error stream is a console, it shows the
// program's UTF-8 text until the program ends (Windows; elsewhere a
// terminal shows it as it is).
void useUtf8Console();

// How many cores this process may run on: all the machine's, or those it
// has been given (taskset, a container's share, a job scheduler).
int usableCores();

// Opens the file of this UTF-8 name for reading in text mode. A folder is
// refused (errno EISDIR): some systems would open it and read it as empty.
std::FILE* openForReading(const std::string& name);

// Opens a new, empty file (final_name in UTF-8) in the directory of final_name that will take its
// place when committed, so that an existing file of that name survives any
// failed or interrupted run; the end state is the one a plain write of
// final_name would leave. Fails, like opening final_name for writing would,
// when final_name exists and cannot be written. Returns nullptr on failure,
// with errno saying why. One replacement at a time.
std::FILE* openReplacement(const std::string& final_name);

// Flushes the replacement to disk, closes it and renames it over
// final_name. On failure the replacement is removed and false returned,
// with errno saying why.
bool commitReplacement(std::FILE* file, const std::string& final_name);

// Closes and removes the replacement; final_name is left as it was.
void discardReplacement(std::FILE* file);

// Where the program's console window would close with its output (a
// Windows console of its own): prints "Press any key to continue . . ."
// and waits for one key. Otherwise does nothing.
void waitForKey();

// A block of the spectrum has been corrected: its lines, and the responses
// of its data lines in their order. Where the system shows a run as it
// goes (the web page: its progress and plots) it takes them; elsewhere
// nothing.
void showBlock(const std::vector<SpectrumLine>& block, const double* responses);
