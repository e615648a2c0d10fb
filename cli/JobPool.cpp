#include "cli/JobPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/FloatMode.h"

int DefaultJobs()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
        return CPU_COUNT(&cpus);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void RunJobs(const std::vector<std::vector<std::size_t>>& groups, int jobs,
             const std::function<void(const std::vector<std::size_t>& group)>& make)
{
    std::atomic<std::size_t> next{0};
    // Every thread is there before any takes a file: the memory budget counts the address space mapped when it is
    // first asked, each thread's stack included, so that it is the same whichever file comes first.
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    const auto work = [&] {
        SetStartupFloatMode();
        {
            std::unique_lock<std::mutex> lock(gate);
            opened.wait(lock, [&] { return open; });
        }
        for (std::size_t group = next++; group < groups.size(); group = next++)
            make(groups[group]);
    };
    const std::size_t threads = std::min(groups.size(), static_cast<std::size_t>(std::max(jobs, 1)));
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads than asked for still make every file.
            break;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
    if (workers.empty())
        work();
    for (std::thread& worker : workers)
        worker.join();
}
