// Work shared among threads: the one helper that the integrations and the
// Python module start their threads with.
#pragma once

#include <functional>

namespace holvane {

// Runs work on that many threads at once (at least one), the calling
// thread among them, and returns when every one has finished. Where the
// system gives fewer threads than asked for, those there are run it. work
// must take its share of what there is to do itself (from an atomic
// counter, say), so that it does not matter how many run it.
void onThreads(int threads, const std::function<void()>& work);

} // namespace holvane
