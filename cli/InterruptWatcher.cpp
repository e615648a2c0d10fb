#include "cli/InterruptWatcher.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "files/FileReplacement.h"

namespace {

constexpr int kInterruptedStatus = 130;

// SIGUSR1 from the program itself tells the watcher to stop.
constexpr int kStopSignal = SIGUSR1;

// A signal the program was started with ignored stays ignored (nohup, a background job of a script).
bool Ignored(int signal)
{
    struct sigaction action {};
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

sigset_t BlockWatchedSignals()
{
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        if (!Ignored(signal))
            sigaddset(&watched, signal);
    sigaddset(&watched, kStopSignal);
    sigaddset(&watched, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &watched, nullptr);
    return watched;
}

InterruptWatcher::InterruptWatcher() : watched_(BlockWatchedSignals())
{
    thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher()
{
    pthread_kill(thread_.native_handle(), kStopSignal);
    thread_.join();
}

void InterruptWatcher::OnInterrupt(std::function<void()> lastWords)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    lastWords_ = std::move(lastWords);
}

void InterruptWatcher::OnResize(std::function<void()> resized)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    resized_ = std::move(resized);
}

void InterruptWatcher::Watch()
{
    for (;;) {
        siginfo_t info{};
        if (sigwaitinfo(&watched_, &info) < 0)
            continue;
        if (info.si_signo == SIGWINCH) {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (resized_)
                resized_();
            continue;
        }
        if (info.si_signo != kStopSignal)
            break;
        // Another program's SIGUSR1 is not ours to obey.
        if (info.si_pid == getpid())
            return;
    }
    AbandonFileReplacements();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (lastWords_)
            lastWords_();
    }
    _exit(kInterruptedStatus);
}
