#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "cli/CommandLine.h"
#include "cli/FileList.h"
#include "cli/InterruptWatcher.h"
#include "cli/JobPool.h"
#include "cli/RunPlan.h"
#include "cli/RunReport.h"
#include "cli/Shard.h"
#include "imaging/ThumbnailFile.h"
#include "base/ExceptionText.h"
#include "base/Exceptions.h"
#include "base/FloatMode.h"

namespace {

constexpr int kAllMade = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

void Print(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv)
{
    const RunReport::Clock::time_point started = RunReport::Clock::now();
    // Lives longer than the watcher, whose last words clear its progress line.
    std::optional<RunReport> report;
    InterruptWatcher interrupts;
    // A closed standard error makes a failure line fail to write, instead of ending the program mid-file; so
    // does a file-size limit (ulimit -f) that standard error or a thumbnail reaches: the write fails with EFBIG.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    SetStartupFloatMode();

    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    switch (parsed.outcome) {
    case ParsedCommandLine::Help:
        Print(stdout, HelpText());
        return kAllMade;
    case ParsedCommandLine::Version:
        Print(stdout, VersionText());
        return kAllMade;
    case ParsedCommandLine::UsageError:
        Print(stderr, UsageErrorText(parsed.error));
        return kUsageError;
    case ParsedCommandLine::Run:
        break;
    }
    const ThumbOptions& options = parsed.options;

    // Pictures decode as in the window on a display of more than 8 bits per pixel, the only depth there is here.
    ThumbnailSettings settings;
    settings.size = options.size;
    settings.pixelFormat = TJPEGPixelFormat::jf24Bit;
    settings.maxPixels = options.maxPixels;
    settings.autoOrient = options.autoOrient;
    settings.smooth = options.smooth;
    const FileList list = ListFiles(options.sources, options.recursive, options.nullSeparated);
    if (list.files.empty() && list.failures.empty()) {
        Print(stderr, UsageErrorText("no JPEG file found"));
        return kUsageError;
    }
    const std::vector<std::string> files = FilesOfShard(list.files, options.shard);
    const std::vector<std::vector<std::string>> groups = PlanRun(files);
    std::size_t total = 0;
    for (const std::vector<std::string>& group : groups)
        total += group.size();

    report.emplace(total, !options.quiet && isatty(STDERR_FILENO), !options.quiet, started);
    interrupts.OnInterrupt([&report] { report->Interrupted(); });
    for (const FileListFailure& failure : list.failures)
        report->ListingFailed(failure.path, failure.text);
    report->Start();
    const int jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
    RunJobs(groups, jobs, [&](const std::string& file) {
        try {
            MakeThumbnailFile(file, settings);
            report->Made();
        } catch (...) {
            // The window shows nothing for EAbort; a line here still says which file was not made.
            const std::optional<std::string> text = ShownExceptionText(std::current_exception());
            report->Failed(file, text ? *text : FullStopText(EAbort().Message()));
        }
    });
    report->Finish();
    return report->Failures() > 0 ? kSomeFailed : kAllMade;
}
