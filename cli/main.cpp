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

namespace {

// The folders of a path below its FOLDER ("b/c" of "b/c/x.jpg"), where its thumbnail goes below --output-dir.
std::string SubfolderOf(const std::string& below)
{
    const std::string::size_type slash = below.rfind('/');
    return slash == std::string::npos ? std::string() : below.substr(0, slash);
}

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

    // The engine's settings as the options say; pictures decode as in the window on a display of more than 8 bits
    // per pixel, the only depth there is here.
    ThumbnailSettings settings = options.settings;
    settings.maxPixels = options.maxPixels;
    settings.autoOrient = options.autoOrient;
    settings.smooth = options.smooth;
    const FileList list = ListFiles(options.sources, options.recursive, options.nullSeparated, options.namePattern,
                                    options.outputDir.empty());
    // Nothing to do is no error: an empty list, folders without photographs.
    if (list.files.empty() && list.failures.empty()) {
        if (!options.quiet)
            Print(stderr, "tolvaner-thumb: nothing to do: no JPEG file found\n");
        return kAllMade;
    }
    std::vector<PlannedFile> files;
    files.reserve(list.files.size());
    for (std::size_t i = 0; i < list.files.size(); ++i)
        files.push_back({list.files[i], ThumbnailTarget(list.files[i], SubfolderOf(list.below[i]), options.outputDir,
                                                        options.namePattern)});
    // Planned over all the files, so that every shard agrees on which of two with one thumbnail is made; each
    // then makes and reports its own part.
    const RunPlan plan = PlanOfShard(PlanRun(files), files, options.shard);
    std::size_t total = plan.collisions.size();
    for (const std::vector<std::size_t>& group : plan.groups)
        total += group.size();

    JsonLines json(options.json);
    report.emplace(total, !options.quiet && isatty(STDERR_FILENO), !options.quiet, started);
    interrupts.OnInterrupt([&report] { report->Interrupted(); });
    interrupts.OnResize([&report] { report->Resized(); });
    for (const FileListFailure& failure : list.failures)
        report->ListingFailed(failure.path, failure.text + (failure.detail.empty() ? "" : " " + failure.detail));
    report->Start();
    for (const PlanCollision& collision : plan.collisions) {
        const PlannedFile& file = files[collision.file];
        const std::string why = collision.earlier == collision.file
                                    ? "It is the photograph itself"
                                    : "It would replace the thumbnail of " + files[collision.earlier].source;
        const std::string text = FullStopText(EFCreateError(file.thumbnail).Message()) + " " + why;
        report->Failed(file.source, text);
        json.Write({file.source, file.thumbnail, FileRecord::Failed, std::nullopt, std::nullopt, text, {}});
    }
    const int jobs = options.jobs > 0 ? options.jobs : DefaultJobs();
    RunJobs(plan.groups, jobs, [&](std::size_t index) {
        const PlannedFile& file = files[index];
        FileRecord record{file.source, file.thumbnail, FileRecord::Made, std::nullopt, std::nullopt, {}, {}};
        try {
            if (options.update && IsUpToDate(file.source, file.thumbnail)) {
                record.status = FileRecord::UpToDate;
                if (json.Enabled())
                    ReadThumbnailSize(file.thumbnail, record);
                report->UpToDate();
            } else {
                if (!options.outputDir.empty())
                    MakeFolderOf(file.thumbnail);
                const ThumbnailOutcome made = MakeThumbnailFile(file.source, file.thumbnail, settings);
                record.width = made.width;
                record.height = made.height;
                record.warnings = made.warnings;
                if (!made.warnings.empty())
                    report->Warned(file.source, "warning: " + Joined(made.warnings));
                report->Made();
            }
        } catch (...) {
            // The window shows nothing for EAbort; a line here still says which file was not made.
            const std::optional<std::string> text = ShownExceptionText(std::current_exception());
            const std::string detail = ExceptionDetail(std::current_exception());
            record.status = FileRecord::Failed;
            record.error = (text ? *text : FullStopText(EAbort().Message())) + (detail.empty() ? "" : " " + detail);
            report->Failed(file.source, record.error);
        }
        json.Write(record);
    });
    report->Finish();
    return report->Failures() > 0 ? kSomeFailed : kAllMade;
}
