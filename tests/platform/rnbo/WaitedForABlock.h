#pragma once

// Whether a state call, made on a thread of its own while no block is coming, waited for one. The tests that
// use it prepare blocks so long that any wait for one lasts many times `patience`, so a call not done within
// it waited. It is then answered with blocks (`block` runs one), so the test ends either way.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace twv_test
{
inline bool waitedForABlock (const std::function<void()>& call, const std::function<void()>& block,
                             std::chrono::milliseconds patience = std::chrono::seconds (2))
{
    std::atomic<bool> done{false};
    std::thread caller (
        [&]
        {
            call();
            done.store (true);
        });
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const bool waited = !done.load();
    while (!done.load())
        block();
    caller.join();
    return waited;
}
} // namespace twv_test
