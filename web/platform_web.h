// The web page's system: the program's files held by the page, put in the
// folder before a run and taken back from it, and the progress of a run.
#pragma once

#include <cstddef>
#include <string>

namespace holvane {

// The file of this name (UTF-8) holds these bytes, for the next run to
// open (the parameter file, made from the form).
void putFile(const std::string& name, const char* bytes, std::size_t size);

// The file of this name is the page's file number handle, read a piece at
// a time as the run reads it (a spectrum the user chose, which never has to
// be in memory whole).
void putPageFile(const std::string& name, int handle);

// Empties the folder.
void forgetFiles();

// How many bytes the run has read of the folder's files since it was filled.
double bytesRead();

} // namespace holvane
