// The web page's system: the program's files held in memory, put there by
// the page and taken back from it, and the progress of a run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace holvane {

// The file of this name (UTF-8) holds these bytes, for the next run to
// open; forgetFiles() empties the folder.
void putFile(const std::string& name, const char* bytes, std::size_t size);
void forgetFiles();

// The bytes of the file of this name, and whether there is one.
const std::string* fileBytes(const std::string& name);

// Called as the run goes: share is the part of the spectrum read so far,
// from 0 to 1. Set by the page's entry point.
extern void (*progress)(double share);

} // namespace holvane
