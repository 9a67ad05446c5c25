#include "threads.h"

#include <system_error>
#include <thread>
#include <vector>

namespace holvane {

void onThreads(int threads, const std::function<void()>& work)
{
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads there are share the work
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace holvane
