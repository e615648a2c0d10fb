#pragma once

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
    void Failed(const std::string& path, const std::string& text);
    // The run is over: the progress line goes, the summary comes.
    void Finish();
    // The program ends at once: the progress line goes, if that can be done without waiting.
    void Interrupted();

    std::size_t Failures() const;

    // "Made 98 thumbnails, 2 failed, in 12.4 s"
    static std::string SummaryText(std::size_t made, std::size_t failed, double seconds);
    // "37 of 120 files, 8.3 files/s, 10 s left"
    static std::string ProgressText(std::size_t done, std::size_t total, std::size_t failed, double seconds);

private:
    void Write(const std::string& text) const;
    std::string ProgressLine() const;

    mutable std::mutex mutex_;
    const std::size_t total_;
    const bool progress_;
    const bool summary_;
    const Clock::time_point started_;
    Clock::time_point runStarted_;
    bool lineShown_ = false;
    std::size_t made_ = 0;
    std::size_t failedFiles_ = 0;
    std::size_t failedListings_ = 0;
};
