// What each POSIX system does its own way, for the POSIX platform file
// (platform_posix.cpp): on Linux, platform_linux.cpp; another system is
// one file of its own beside it, which CMake chooses by the system's name.
#pragma once

#include <cstdio>
#include <string>

#include <sys/types.h>

namespace holvane {

// A stream whose writes go to write(sink, data, size) (which returns the
// bytes it took, or 0 with errno set where it failed), and whose closing
// leaves whatever sink writes to be: Linux's fopencookie; the BSDs and
// macOS would take funopen. Null with errno where there is none.
using SinkWrite = ssize_t (*)(void* sink, const char* data, std::size_t size);
std::FILE* streamOver(void* sink, SinkWrite write);

// Reserves the room of size bytes for the open file fd, its length kept,
// so that writes up to that size cannot find the disk full: false with
// errno where it cannot (EOPNOTSUPP, ENOSYS or EINVAL where the file
// system or the system reserves no room ahead).
bool reserveRoom(int fd, off_t size);

// Whether the folder's file system compares names without regard to case.
bool caselessFolder(const std::string& dir);

// A file without a name in the folder dir ("" the working directory),
// open for reading and writing, which no end of the process can leave
// behind; -1 where the system or the file system makes none (errno
// EOPNOTSUPP, EISDIR, EINVAL or ENOSYS), or another failure's errno.
int createUnnamed(const std::string& dir);

// Gives the unnamed file open at fd the name path: false with errno where
// it cannot (EEXIST: the name is taken).
bool linkUnnamed(int fd, const std::string& path);


} // namespace holvane
