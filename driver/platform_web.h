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

// How many bytes the run has read of the folder's files since it was filled.
std::size_t bytesRead();

} // namespace holvane
