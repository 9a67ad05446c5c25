// Work shared among threads: the one helper that the integrations and the
// Python module start their threads with.
#pragma once

#include <cstddef>
#include <functional>

namespace holvane {

// Runs work on that many threads at once (at least one), the calling
// thread among them, and returns when every one has finished. Where the
// system gives fewer threads than asked for, those there are run it. work
// must take its share of what there is to do itself (from an atomic
// counter, say), so that it does not matter how many run it.
void onThreads(int threads, const std::function<void()>& work);

// Runs work(from, to) over [0, n) in pieces of `piece` (the last shorter),
// on at most that many threads, as many as there are pieces for; each
// piece once, in no fixed order.
void onPieces(int threads, std::size_t n, std::size_t piece,
              const std::function<void(std::size_t from, std::size_t to)>& work);

} // namespace holvane
