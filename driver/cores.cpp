// How many threads the integrations run on.
#include "platform.h"
#include "files.h"

#include <cerrno>
#include <cstdlib>

namespace holvane {

ThreadRequest threadRequest()
{
    ThreadRequest request;
    const char* given = std::getenv("HOLVANE_THREADS");
    if (!given)
        return request;
    // A whole number the user gave: a worker of a cluster that shares its
    // machine with others takes its share, not every core.
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(given, &end, 10);
    if (end == given || *end != '\0' || n < 1) {
        request.refusal = formatText("Unable to use HOLVANE_THREADS=\"%s\": the number of threads must be a whole"
                                     " number of 1 or more\n",
                                     given);
        return request;
    }
    // More threads than cores only wait for each other.
    const int cores = systemCores();
    request.threads = n > cores || errno == ERANGE ? cores : static_cast<int>(n);
    if (request.threads < n || errno == ERANGE)
        request.note = formatText("holvane: HOLVANE_THREADS=%s is more than the %d cores this process may use: it"
                                  " runs on %d threads\n",
                                  given, cores, cores);
    return request;
}

int usableCores()
{
    const ThreadRequest request = threadRequest();
    return request.threads > 0 ? request.threads : systemCores();
}

} // namespace holvane
