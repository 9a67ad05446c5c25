/*
 * Shares work among threads that claim piece numbers from one atomic counter, so fewer helpers
 * than asked for still finish all the pieces.
 */
#include "threads.h"

#include <algorithm>
#include <atomic>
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

void onPieces(int threads, std::size_t n, std::size_t piece,
              const std::function<void(std::size_t from, std::size_t to)>& work)
{
    // Rounds up: 10 items in pieces of 4 make 3, the last [8, 10); a piece of 0 leads to one
    // undivided call.
    const std::size_t pieces = piece > 0 ? (n + piece - 1) / piece : 0;
    if (pieces <= 1 || threads <= 1) {
        if (n > 0)
            work(0, n);
        return;
    }
    // The helpers use this local by reference, so onThreads must join them before it returns.
    std::atomic<std::size_t> next{0};
    onThreads(static_cast<int>(std::min<std::size_t>(pieces, static_cast<std::size_t>(threads))), [&] {
        for (std::size_t k; (k = next++) < pieces;)
            work(k * piece, std::min(n, (k + 1) * piece));
    });
}

} // namespace holvane
