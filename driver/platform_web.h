// The web page's system: the program's files held in memory, put there by
// the page and taken back from it, and what a run shows as it goes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The file of this name (UTF-8) holds these bytes, for the next run to
// open; forgetFiles() empties the folder.
void putFile(const std::string& name, const char* bytes, std::size_t size);
void forgetFiles();

// The bytes of the file of this name, and whether there is one.
const std::string* fileBytes(const std::string& name);

// The data lines of a run as it corrected them, block after block: the
// wavelengths [nm], the measured values and the responses.
struct Shown {
    std::vector<double> wavelength_nm, measured, response;
};
const Shown& shown();

// Called as the run goes: share is the part of the spectrum read so far,
// from 0 to 1. Set by the page's entry point.
extern void (*progress)(double share);
