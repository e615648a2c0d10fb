#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

// Everything a run says on standard error, from any thread: one line per failure, the progress line on a
// terminal, the summary. The progress line is rewritten in place and cleared before any other line, so that
// lines never mix.
class RunReport {
public:
    using Clock = std::chrono::steady_clock;

    // total: the files the run makes. progress: draw the progress line (standard error is a terminal);
    // summary: end with the summary line. started: when the program started, for the summary's time.
    RunReport(std::size_t total, bool progress, bool summary, Clock::time_point started);

    // A folder or list that could not be read: a failure line (FailureLine), counted as failed.
    void ListingFailed(const std::string& path, const std::string& text);
    // The making starts: the progress line appears.
    void Start();
    void Made();
    // Left alone by --update.
    void UpToDate();
    // Not tried again: the desktop's cache records that the photograph failed before and has not changed since.
    // No line; counted apart from the failures, and not as one.
    void FailedBefore(std::size_t thumbnails);
    // One line for thumbnails (of one photograph, which failed for one reason) that were not made.
    void Failed(const std::string& path, const std::string& text, std::size_t thumbnails = 1);
    // A file made in spite of damage libjpeg found: one line naming it, not counted as a failure.
    void Warned(const std::string& path, const std::string& text);
    // The terminal changed its width: the progress line is drawn again to fit. (Each drawing asks the terminal
    // for its width, so that no line drawn after a resize is too wide.)
    void Resized();
    // The run is over: the progress line goes, the summary comes.
    void Finish();
    // The program ends at once: the progress line goes and, unless quiet, one line says how far the run got.
    void Interrupted();

    std::size_t Failures() const;

    // "Made 98 thumbnails, 2 failed, in 12.4 s"; with files left alone "Made 3 thumbnails, 97 up to date, in 1.2 s";
    // with failures recorded by an earlier run "Made 3 thumbnails, 2 failed before, in 0.4 s".
    static std::string SummaryText(std::size_t made, std::size_t upToDate, std::size_t failed, double seconds,
                                   std::size_t failedBefore = 0);
    // "37 of 120 files, 8.3 files/s, 10 s left", shortened to fit in columns (0: no limit): the time left, the
    // rate and the failures go first, then the end is cut.
    static std::string ProgressText(std::size_t done, std::size_t total, std::size_t failed, double seconds,
                                    std::size_t columns = 0);
    // "Interrupted after 5 of 16 photographs; 5 thumbnails made."
    static std::string InterruptedText(std::size_t done, std::size_t total, std::size_t made, std::size_t upToDate);

private:
    void Write(const std::string& text) const;
    std::string ProgressLine() const;

    mutable std::mutex mutex_;
    const std::size_t total_;
    const bool progress_;
    const bool summary_;
    const Clock::time_point started_;
    Clock::time_point runStarted_;
    std::atomic<bool> lineShown_{false};
    // Atomic so that the last words of an interrupted run can read them when the lock is held elsewhere.
    std::atomic<std::size_t> made_{0};
    std::atomic<std::size_t> upToDate_{0};
    std::atomic<std::size_t> failedFiles_{0};
    std::atomic<std::size_t> failedBefore_{0};
    std::atomic<std::size_t> failedListings_{0};
};
