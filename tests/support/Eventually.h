#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls until the condition holds, for tests of threads that wait for each other. The deadline is no timing
// check: it only keeps a broken program from holding the test for ever.
inline bool Eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
