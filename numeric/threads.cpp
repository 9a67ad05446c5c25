#include "threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if __has_include(<pthread.h>)
#include <pthread.h>
#endif

namespace holvane {

namespace {

// Threads kept waiting between calls: starting one costs tens of
// microseconds, more than a short call's integration (a fit's call from
// Python of a hundred wavelengths). One call at a time has them; a call
// from one of them, or while another call has them, starts threads of its
// own as before.
struct Pool {
    std::mutex lock;
    std::condition_variable wake, done;
    std::vector<std::thread> workers;
    bool busy = false;                         // a call has the pool
    const std::function<void()>* work = nullptr;
    unsigned long long call = 0;               // which call the helpers are for
    int wanted = 0, taken = 0, running = 0;    // the call's helpers: asked for, begun, not yet done
};

thread_local bool in_pool = false;

// The pool lives as long as the process: its threads wait on it to the end.
Pool* pool = new Pool;

void serve(Pool* p)
{
    in_pool = true;
    unsigned long long served = 0;
    std::unique_lock<std::mutex> guard(p->lock);
    for (;;) {
        p->wake.wait(guard, [&] { return p->call != served && p->taken < p->wanted; });
        served = p->call;
        ++p->taken;
        const std::function<void()>& work = *p->work;
        guard.unlock();
        work();
        guard.lock();
        if (--p->running == 0)
            p->done.notify_all();
    }
}

#if __has_include(<pthread.h>)
// A child made by fork has none of the pool's threads: it starts a pool of
// its own (Python's multiprocessing forks its workers).
const int forks_reset = pthread_atfork(nullptr, nullptr, [] { pool = new Pool; });
#endif

// The helpers as threads of their own, started and joined for this call.
void onOwnThreads(int threads, const std::function<void()>& work)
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

} // namespace

void onThreads(int threads, const std::function<void()>& work)
{
    if (threads <= 1) {
        work();
        return;
    }
    Pool* p = pool;
    std::unique_lock<std::mutex> guard(p->lock);
    if (in_pool || p->busy) {
        guard.unlock();
        onOwnThreads(threads, work);
        return;
    }
    p->busy = true;
    while (static_cast<int>(p->workers.size()) < threads - 1) {
        try {
            p->workers.emplace_back(serve, p);
        } catch (const std::system_error&) {
            break; // the threads there are share the work
        }
    }
    p->work = &work;
    p->wanted = p->running = std::min(threads - 1, static_cast<int>(p->workers.size()));
    p->taken = 0;
    ++p->call;
    p->wake.notify_all();
    guard.unlock();
    // The helpers hold work until they are done: wait for them whether or
    // not this thread's share ends in an exception.
    std::exception_ptr failed;
    try {
        work();
    } catch (...) {
        failed = std::current_exception();
    }
    guard.lock();
    p->done.wait(guard, [&] { return p->running == 0; });
    p->wanted = 0;
    p->work = nullptr;
    p->busy = false;
    guard.unlock();
    if (failed)
        std::rethrow_exception(failed);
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
