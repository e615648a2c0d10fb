#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "base/ExceptionText.h"
#include "base/Exceptions.h"
#include "base/FloatMode.h"
#include "cli/CommandLine.h"
#include "cli/FileList.h"
#include "cli/InterruptWatcher.h"
#include "cli/JobPool.h"
#include "cli/JsonLines.h"
#include "cli/RunPlan.h"
#include "cli/RunReport.h"
#include "cli/Shard.h"
#include "cli/ThumbnailTarget.h"
#include "codec/JpegHeader.h"
#include "engine/ThumbnailFile.h"
#include "files/FileContents.h"
#include "files/FileIdentity.h"

namespace {

constexpr int kAllMade = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

// Run by the dynamic loader before the start-up code of every library, not only before main: a signal that
// comes while the program is still starting then waits for the watcher, which ends the run with 130 as it ends
// any later one.
void BlockSignalsFirst(int, char**, char**)
{
    BlockWatchedSignals();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const kBlockSignalsFirst)(int, char**,
                                                                               char**) = &BlockSignalsFirst;

// The part of a plan whose sources fall in the shard.
RunPlan PlanOfShard(const RunPlan& whole, const std::vector<PlannedFile>& files, const Shard& shard)
{
    const auto mine = [&](std::size_t file) { return ShardOf(files[file].source, shard.count) == shard.index; };
    RunPlan part;
    for (const std::vector<std::size_t>& group : whole.groups) {
        std::vector<std::size_t> kept;
        for (const std::size_t file : group)
            if (mine(file))
                kept.push_back(file);
        if (!kept.empty())
            part.groups.push_back(std::move(kept));
    }
    for (const PlanCollision& collision : whole.collisions)
        if (mine(collision.file))
            part.collisions.push_back(collision);
    return part;
}

std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : "; ") + text;
    return joined;
}

// The size of a thumbnail left alone, when it can be read; none otherwise.
void ReadThumbnailSize(const std::string& thumbnail, FileRecord& record)
{
    try {
        const std::vector<std::uint8_t> bytes = ReadFileContents(thumbnail);
        const JpegHeader header = ReadJpegHeader(bytes.data(), bytes.size());
        record.width = header.width;
        record.height = header.height;
    } catch (...) {
        record.width.reset();
        record.height.reset();
    }
}

void Print(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

// The files of the run, the thumbnail each goes to, and the order they are made in.
struct PlannedRun {
    FileList list;
    RunPlan plan;
    std::size_t total = 0;  // the files the run makes or fails to make
};

PlannedRun Plan(const ThumbOptions& options)
{
    PlannedRun run;
    run.list = ListFiles(options);
    // Planned over all the files, so that every shard agrees on which of two with one thumbnail is made; each
    // then makes and reports its own part.
    run.plan = PlanOfShard(PlanRun(run.list.files), run.list.files, options.shard);
    run.total = run.plan.collisions.size();
    for (const std::vector<std::size_t>& group : run.plan.groups)
        run.total += group.size();
    return run;
}

// The files the run does not make because their thumbnail is not theirs to write.
void ReportCollisions(const PlannedRun& run, RunReport& report, JsonLines& json)
{
    const std::vector<PlannedFile>& files = run.list.files;
    for (const PlanCollision& collision : run.plan.collisions) {
        const PlannedFile& file = files[collision.file];
        const std::string why = collision.earlier == collision.file
                                    ? kThumbnailIsThePhotograph
                                    : "It would replace the thumbnail of " + files[collision.earlier].source;
        const std::string text = FullStopText(EFCreateError(file.thumbnail).Message()) + " " + why;
        report.Failed(file.source, text);
        json.Write({file.source, file.thumbnail, FileRecord::Failed, std::nullopt, std::nullopt, text, {}});
    }
}

// Makes one file's thumbnail, or leaves it alone with --update, and tells the report; what --json says of it.
FileRecord MakeOne(const PlannedFile& file, const ThumbOptions& options, bool withSize, RunReport& report)
{
    FileRecord record{file.source, file.thumbnail, FileRecord::Made, std::nullopt, std::nullopt, {}, {}};
    try {
        if (options.update && IsUpToDate(file.source, file.thumbnail)) {
            record.status = FileRecord::UpToDate;
            if (withSize)
                ReadThumbnailSize(file.thumbnail, record);
            report.UpToDate();
        } else {
            if (!options.outputDir.empty())
                MakeFolderOf(file.thumbnail);
            const ThumbnailOutcome made = MakeThumbnailFile(file.source, file.thumbnail, options.settings);
            record.width = made.width;
            record.height = made.height;
            record.warnings = made.warnings;
            if (!made.warnings.empty())
                report.Warned(file.source, "warning: " + Joined(made.warnings));
            report.Made();
        }
    } catch (...) {
        // The window shows nothing for EAbort; a line here still says which file was not made.
        const std::optional<std::string> text = ShownExceptionText(std::current_exception());
        const std::string detail = ExceptionDetail(std::current_exception());
        record.status = FileRecord::Failed;
        record.error = (text ? *text : FullStopText(EAbort().Message())) + (detail.empty() ? "" : " " + detail);
        report.Failed(file.source, record.error);
    }
    return record;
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
    // Under an address-space limit (ulimit -v) the threads share one malloc arena: an arena of each thread's own
    // reserves 64 MiB of the limit when the thread first allocates, which no budget taken before could count.
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 1);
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

    const PlannedRun run = Plan(options);
    // Nothing to do is no error: an empty list, folders without photographs.
    if (run.list.files.empty() && run.list.failures.empty()) {
        if (!options.quiet)
            Print(stderr, "tolvaner-thumb: nothing to do: no JPEG file found\n");
        return kAllMade;
    }

    JsonLines json(options.json);
    report.emplace(run.total, !options.quiet && isatty(STDERR_FILENO), !options.quiet, started);
    interrupts.OnInterrupt([&report] { report->Interrupted(); });
    interrupts.OnResize([&report] { report->Resized(); });
    for (const FileListFailure& failure : run.list.failures)
        report->ListingFailed(failure.path, failure.text + (failure.detail.empty() ? "" : " " + failure.detail));
    report->Start();
    ReportCollisions(run, *report, json);
    RunJobs(run.plan.groups, options.jobs > 0 ? options.jobs : DefaultJobs(),
            [&](std::size_t index) { json.Write(MakeOne(run.list.files[index], options, json.Enabled(), *report)); });
    report->Finish();
    return report->Failures() > 0 ? kSomeFailed : kAllMade;
}
