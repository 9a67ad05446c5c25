// How many threads the integrations run on.
#include "platform.h"

#include <cerrno>
#include <cstdlib>

namespace holvane {

int usableCores()
{
    // A number the user gave, where it is one: a worker of a cluster that
    // shares its machine with others takes its share, not every core.
    if (const char* given = std::getenv("HOLVANE_THREADS")) {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(given, &end, 10);
        if (end != given && *end == '\0' && errno == 0 && n > 0 && n <= 4096)
            return static_cast<int>(n);
    }
    return systemCores();
}

} // namespace holvane
