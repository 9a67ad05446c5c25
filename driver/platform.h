// The few things the run needs from the operating system.
#pragma once

#include <cstdio>
#include <string>

// Opens a new, empty file in the directory of final_name that will take its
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
