// How many threads the integrations run on, and work shared among them.
#include "platform.h"
#include "files.h"
#include "../numeric/threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace holvane {

namespace {

// A value as the user typed it, on one line: a control character shown as
// its escape (\n, \x01), so that a message never breaks.
std::string shown(const char* value)
{
    static const char* const HEX = "0123456789abcdef";
    std::string text;
    for (const char* c = value; *c; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (*c == '\n')
            text += "\\n";
        else if (*c == '\t')
            text += "\\t";
        else if (byte < 0x20 || byte == 0x7F)
            text += std::string("\\x") + HEX[byte >> 4] + HEX[byte & 15];
        else
            text += *c;
    }
    return text;
}

} // namespace

ThreadRequest threadRequest()
{
    ThreadRequest request;
    const char* given = std::getenv("HOLVANE_THREADS");
    if (!given)
        return request;
    // A whole number the user gave: a worker of a cluster that shares its
    // machine with others takes its share, not every core. Decimal digits
    // alone, by one rule: no sign, no blank on either side.
    bool digits = *given != '\0';
    for (const char* c = given; *c; ++c)
        digits = digits && *c >= '0' && *c <= '9';
    errno = 0;
    const long n = digits ? std::strtol(given, nullptr, 10) : 0;
    if (!digits || n < 1) {
        request.refusal = formatText("Unable to use HOLVANE_THREADS=\"%s\": the number of threads must be a whole"
                                     " number of 1 or more\n",
                                     shown(given).c_str());
        return request;
    }
    // More threads than cores only wait for each other.
    const int cores = systemCores();
    request.threads = n > cores || errno == ERANGE ? cores : static_cast<int>(n);
    if (request.threads < n || errno == ERANGE)
        request.note = formatText("holvane: HOLVANE_THREADS=%s is more than the %d core%s this process may use: it"
                                  " runs on %d thread%s\n",
                                  given, cores, cores == 1 ? "" : "s", cores, cores == 1 ? "" : "s");
    return request;
}

void onCores(std::size_t n, const std::function<void(std::size_t i)>& work, int& threads_each, int threads)
{
    const int cores = threads > 0 ? threads : usableCores();
    const int workers = static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(cores)));
    threads_each = std::max(1, cores / std::max(1, workers));
    std::atomic<std::size_t> next{0};
    onThreads(workers, [&] {
        for (std::size_t i; (i = next++) < n;)
            work(i);
    });
}

int usableCores()
{
    const ThreadRequest request = threadRequest();
    return request.threads > 0 ? request.threads : systemCores();
}

} // namespace holvane
