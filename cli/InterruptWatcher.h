#pragma once

#include <signal.h>

#include <functional>
#include <mutex>
#include <thread>

// Ctrl+C (SIGINT), SIGTERM and SIGHUP end the run cleanly. They are blocked in every thread, so no thread is
// ever stopped in the middle of its work, and one thread of the watcher's own waits for them: it abandons the
// files being saved (their temporary files are removed, every thumbnail keeps its earlier or gets its complete
// new content), runs the last words set with OnInterrupt, and ends the program with exit status 130. A signal
// that the program was started with ignored stays ignored. The same thread tells of the terminal's new size.
// Blocks, in the calling thread and every thread it starts after, the signals an InterruptWatcher waits for,
// so that one that comes before the watcher runs waits for it instead of ending the program. Makes only plain
// system calls: safe before anything else of the program has run. Returns the blocked set.
sigset_t BlockWatchedSignals();

class InterruptWatcher {
public:
    // Must come before any other thread starts, so that they all inherit the blocked signals.
    InterruptWatcher();
    // Stops watching; the signals stay blocked until the program ends.
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    void OnInterrupt(std::function<void()> lastWords);
    // Run on the watcher's thread whenever the terminal changes its size (SIGWINCH).
    void OnResize(std::function<void()> resized);

private:
    void Watch();

    sigset_t watched_;
    std::mutex mutex_;
    std::function<void()> lastWords_;
    std::function<void()> resized_;
    std::thread thread_;
};
