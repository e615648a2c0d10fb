#include "cli/RunReport.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <thread>

#include "base/WriteAll.h"
#include "files/FailureLine.h"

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

// The width of standard error's terminal, 0 when it tells none.
std::size_t TerminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

std::string Plural(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

RunReport::RunReport(std::size_t total, bool progress, bool summary, Clock::time_point started)
    : total_(total), progress_(progress), summary_(summary), started_(started), runStarted_(started)
{
}

std::string RunReport::SummaryText(std::size_t made, std::size_t upToDate, std::size_t failed, double seconds,
                                   std::size_t failedBefore)
{
    std::string text = "Made " + Plural(made, "thumbnail", "thumbnails");
    if (upToDate > 0)
        text += ", " + std::to_string(upToDate) + " up to date";
    if (failed > 0)
        text += ", " + std::to_string(failed) + " failed";
    if (failedBefore > 0)
        text += ", " + std::to_string(failedBefore) + " failed before";
    if (upToDate > 0 || failed > 0 || failedBefore > 0)
        text += ",";
    return text + " in " + Format("%.1f", seconds) + " s";
}

std::string RunReport::ProgressText(std::size_t done, std::size_t total, std::size_t failed, double seconds,
                                    std::size_t columns)
{
    // The parts in the order they are given up when the line is too long: the last first.
    std::string parts[4];
    parts[0] = std::to_string(done) + " of " + Plural(total, "file", "files");
    if (failed > 0)
        parts[1] = " (" + std::to_string(failed) + " failed)";
    if (done > 0 && seconds > 0) {
        const double rate = done / seconds;
        parts[2] = ", " + Format("%.1f", rate) + " files/s";
        if (done < total)
            parts[3] = ", " + Duration((total - done) / rate) + " left";
    }
    // The last column stays free: a line that fills it leaves some terminals on the next line.
    const std::size_t room = columns > 1 ? columns - 1 : 0;
    for (int kept = 4; kept > 0; --kept) {
        std::string text;
        for (int i = 0; i < kept; ++i)
            text += parts[i];
        if (columns == 0 || text.size() <= room || kept == 1)
            return columns == 0 || text.size() <= room ? text : text.substr(0, room);
    }
    return {};
}

std::string RunReport::InterruptedText(std::size_t done, std::size_t total, std::size_t made, std::size_t upToDate)
{
    std::string text = "Interrupted after " + std::to_string(done) + " of " +
                       Plural(total, "photograph", "photographs") + "; " + Plural(made, "thumbnail", "thumbnails") +
                       " made";
    if (upToDate > 0)
        text += ", " + std::to_string(upToDate) + " up to date";
    return text + ".";
}

std::string RunReport::ProgressLine() const
{
    return kClearLine + ProgressText(made_ + upToDate_ + failedFiles_ + failedBefore_, total_,
                                     failedFiles_ + failedListings_, SecondsSince(runStarted_), TerminalColumns());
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

void RunReport::UpToDate()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    ++upToDate_;
    if (lineShown_)
        Write(ProgressLine());
}

void RunReport::FailedBefore(std::size_t thumbnails)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    failedBefore_ += thumbnails;
    if (lineShown_)
        Write(ProgressLine());
}

void RunReport::Warned(const std::string& path, const std::string& text)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string message = FailureLine(path, text) + "\n";
    if (lineShown_)
        message = kClearLine + message + ProgressLine();
    Write(message);
}

void RunReport::Resized()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (lineShown_)
        Write(ProgressLine());
}

void RunReport::Failed(const std::string& path, const std::string& text, std::size_t thumbnails)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    failedFiles_ += thumbnails;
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
        message +=
            SummaryText(made_, upToDate_, failedFiles_ + failedListings_, SecondsSince(started_), failedBefore_) + "\n";
    Write(message);
}

void RunReport::Interrupted()
{
    // Another thread may be stopped for good inside a write of its own; a moment's wait is enough otherwise.
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    for (int attempt = 0; attempt < 50 && !lock.try_lock(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::string message = lineShown_ ? kClearLine : "";
    if (summary_)
        message += InterruptedText(made_ + upToDate_ + failedFiles_ + failedBefore_, total_, made_, upToDate_) + "\n";
    Write(message);
}

std::size_t RunReport::Failures() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return failedFiles_ + failedListings_;
}
