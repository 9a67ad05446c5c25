// Preloaded into the program by a test: every fsync fails, as on a disk
// that cannot write what it was given.
#include <cerrno>

extern "C" int fsync(int)
{
    errno = EIO;
    return -1;
}
