#include "cli/RunReport.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "base/WriteAll.h"
#include "imaging/FailureLine.h"

namespace {

// Back to the start of the line and clear it.
const char kClearLine[] = "\r\033[K";

double SecondsSince(RunReport::Clock::time_point start)
{
    return std::chrono::duration<double>(RunReport::Clock::now() - start).count();
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Duration(double seconds)
{
    const long whole = std::lround(seconds);
    if (whole < 60)
        return std::to_string(whole) + " s";
    if (whole < 3600)
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

}  // namespace

RunReport::RunReport(std::size_t total, bool progress, bool summary, Clock::time_point started)
    : total_(total), progress_(progress), summary_(summary), started_(started), runStarted_(started)
{
}

std::string RunReport::SummaryText(std::size_t made, std::size_t failed, double seconds)
{
    std::string text = "Made " + std::to_string(made) + (made == 1 ? " thumbnail" : " thumbnails");
    if (failed > 0)
        text += ", " + std::to_string(failed) + " failed,";
    return text + " in " + Format("%.1f", seconds) + " s";
}

std::string RunReport::ProgressText(std::size_t done, std::size_t total, std::size_t failed, double seconds)
{
    std::string text = std::to_string(done) + " of " + std::to_string(total) + (total == 1 ? " file" : " files");
    if (failed > 0)
        text += " (" + std::to_string(failed) + " failed)";
    if (done > 0 && seconds > 0) {
        const double rate = done / seconds;
        text += ", " + Format("%.1f", rate) + " files/s";
        if (done < total)
            text += ", " + Duration((total - done) / rate) + " left";
    }
    return text;
}

std::string RunReport::ProgressLine() const
{
    return kClearLine + ProgressText(made_ + failedFiles_, total_, failedFiles_ + failedListings_,
                                     SecondsSince(runStarted_));
}

// One write per message, so that the lines of other programs writing to the same place do not cut into ours.
void RunReport::Write(const std::string& text) const
{
    // Nobody is left to tell when the report itself cannot be written.
    static_cast<void>(WriteAll(STDERR_FILENO, text.data(), text.size()));
}

void RunReport::ListingFailed(const std::string& path, const std::string& text)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    ++failedListings_;
    Write(FailureLine(path, text) + "\n");
}

void RunReport::Start()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    runStarted_ = Clock::now();
    if (!progress_)
        return;
    Write(ProgressLine());
    lineShown_ = true;
}

void RunReport::Made()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    ++made_;
    if (lineShown_)
        Write(ProgressLine());
}

void RunReport::Failed(const std::string& path, const std::string& text)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    ++failedFiles_;
    std::string message = FailureLine(path, text) + "\n";
    if (lineShown_)
        message = kClearLine + message + ProgressLine();
    Write(message);
}

void RunReport::Finish()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string message;
    if (lineShown_)
        message = kClearLine;
    lineShown_ = false;
    if (summary_)
        message += SummaryText(made_, failedFiles_ + failedListings_, SecondsSince(started_)) + "\n";
    Write(message);
}

void RunReport::Interrupted()
{
    const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (lock.owns_lock() && lineShown_)
        Write(kClearLine);
}

std::size_t RunReport::Failures() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return failedFiles_ + failedListings_;
}
