// Work spread over a few threads with results kept in input order: each index runs exactly once,
// on whichever thread takes it next, and the first failure by index is the one reported, as a
// loop over the indices in order would report it. GEOS work needs nothing more: every thread
// gets its own GEOS context on first use (geos_wrap).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace kv {

// Calls f(i) for i in 0 .. n-1 on up to `threads` threads (the caller's among them); returns
// when all are done and rethrows the exception of the lowest failing index. threads <= 1 runs
// the plain loop on the calling thread.
template <class F>
void parallel_for(std::size_t n, int threads, F f) {
    const std::size_t t = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(threads, 1)));
    if (t <= 1) {
        for (std::size_t i = 0; i < n; ++i) f(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> errors(n);
    const auto work = [&] {
        for (std::size_t i = next++; i < n; i = next++) {
            try {
                f(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(t - 1);
    for (std::size_t k = 1; k < t; ++k) pool.emplace_back(work);
    work();
    for (std::thread& th : pool) th.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

}  // namespace kv
