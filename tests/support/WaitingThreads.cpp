/*
 * Counts the threads inside std::condition_variable::wait. The linker's wrap option sends calls of
 * the mangled wait symbol to the __wrap_ function, which raises an atomic counter, runs the real
 * wait through __real_, and lowers the counter once the wait returns.
 */
#include "WaitingThreads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

std::atomic<std::size_t> waiting{0};

}  // namespace

extern "C" void __real__ZNSt18condition_variable4waitERSt11unique_lockISt5mutexE(std::condition_variable* self,
                                                                                 std::unique_lock<std::mutex>& lock);

extern "C" void __wrap__ZNSt18condition_variable4waitERSt11unique_lockISt5mutexE(std::condition_variable* self,
                                                                                 std::unique_lock<std::mutex>& lock)
{
    ++waiting;
    __real__ZNSt18condition_variable4waitERSt11unique_lockISt5mutexE(self, lock);
    --waiting;
}

std::size_t WaitingThreads()
{
    return waiting.load();
}
