#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "base/ExceptionText.h"
#include "base/Exceptions.h"
#include "base/FloatMode.h"
#include "cli/CommandLine.h"
#include "cli/FailureText.h"
#include "cli/FileList.h"
#include "cli/InterruptWatcher.h"
#include "cli/JobPool.h"
#include "cli/JsonLines.h"
#include "cli/RunPlan.h"
#include "cli/RunReport.h"
#include "cli/Shard.h"
#include "cli/ThumbnailTarget.h"
#include "cli/ThumbnailerMode.h"
#include "codec/ImageSides.h"
#include "engine/ThumbnailFile.h"
#include "files/DesktopThumbnail.h"
#include "files/FileContents.h"
#include "files/FileIdentity.h"
#include "files/FileReplacement.h"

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
    record.width.reset();
    record.height.reset();
    try {
        const std::vector<std::uint8_t> bytes = ReadFileContents(thumbnail);
        if (const std::optional<TImageSides> sides = ImageSides(bytes.data(), bytes.size())) {
            record.width = sides->width;
            record.height = sides->height;
        }
    } catch (...) {
    }
}

void Print(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

// The size --json tells of a thumbnail: only a run of several sizes has one to tell.
std::optional<TThumbnailBox> SizeOf(const PlannedFile& file, const ThumbOptions& options)
{
    return options.sizes.size() > 1 ? std::optional<TThumbnailBox>(file.size) : std::nullopt;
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
void ReportCollisions(const PlannedRun& run, const ThumbOptions& options, RunReport& report, JsonLines& json)
{
    const std::vector<PlannedFile>& files = run.list.files;
    for (const PlanCollision& collision : run.plan.collisions) {
        const PlannedFile& file = files[collision.file];
        const std::string why = collision.earlier == collision.file
                                    ? kThumbnailIsThePhotograph
                                    : "It would replace the thumbnail of " + files[collision.earlier].source;
        const std::string text = FullStopText(EFCreateError(file.thumbnail).Message()) + " " + why;
        report.Failed(file.source, text);
        json.Write({file.source,
                    file.thumbnail,
                    SizeOf(file, options),
                    FileRecord::Failed,
                    std::nullopt,
                    std::nullopt,
                    text,
                    {}});
    }
}

// A photograph's entries in the desktop's cache, as its file is now.
struct DesktopEntries {
    TDesktopPhotograph entry;
    long long mtime = 0;
    TPngTextList text;  // what each entry says of the photograph
    bool failedBefore = false;
    int fileMode = kDesktopFileMode;
    int folderMode = kDesktopFolderMode;
};

// None when the photograph cannot be looked at: making it then fails as any other run's does, and nothing of it
// goes into the cache.
std::optional<DesktopEntries> DesktopEntriesOf(const std::string& source, const ThumbOptions& options)
{
    struct stat photo {};
    if (stat(source.c_str(), &photo) != 0)
        return std::nullopt;
    const DesktopCacheOptions& cache = *options.desktopCache;
    DesktopEntries entries;
    entries.entry = DesktopPhotograph(source, cache.folder, cache.shared);
    entries.mtime = static_cast<long long>(photo.st_mtim.tv_sec);
    entries.text = DesktopEntryText(entries.entry.uri, entries.mtime, static_cast<long long>(photo.st_size));
    entries.failedBefore = IsDesktopEntryFor(entries.entry.FailurePath(), entries.entry.uri, entries.mtime);
    // A shared repository is read by whoever reads the photographs.
    if (cache.shared) {
        entries.fileMode = static_cast<int>(photo.st_mode & 0666);
        entries.folderMode = 0777;
    }
    return entries;
}

ThumbnailRequest::TextOfSides DesktopText(const DesktopEntries& entries)
{
    return [text = entries.text](int width, int height) {
        TPngTextList all = text;
        const TPngTextList sides = DesktopPhotographSides(width, height);
        all.insert(all.end(), sides.begin(), sides.end());
        return all;
    };
}

// Records in the cache that a photograph that could be read cannot be made (libjpeg refuses it), so that later runs
// leave it alone until it changes. What could not be read, or failed for want of memory, is tried again.
void RecordDesktopFailure(const DesktopEntries& entries, const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const EJPEG&) {
    } catch (...) {
        return;
    }
    const std::string path = entries.entry.FailurePath();
    try {
        MakeFoldersOf(path, entries.folderMode);
        SaveTextOnlyPng(path, entries.text, entries.fileMode);
    } catch (...) {
        // The failure itself is told; without the record the next run only tries again.
    }
}

// Makes the thumbnails of one photograph from one decoding (files: the run's entries of one source), leaving alone
// with --update those not older than it, and tells the report; what --json says of each.
std::vector<FileRecord> MakeOnePhotograph(const std::vector<const PlannedFile*>& files, const ThumbOptions& options,
                                          bool withSize, RunReport& report)
{
    std::vector<FileRecord> records;
    std::vector<ThumbnailRequest> requests;
    std::vector<std::size_t> requested;  // the record of each request
    const std::string& source = files.front()->source;
    const std::optional<DesktopEntries> desktop =
        options.desktopCache ? DesktopEntriesOf(source, options) : std::nullopt;
    if (desktop && desktop->failedBefore) {
        for (const PlannedFile* file : files)
            records.push_back({source,
                               file->thumbnail,
                               SizeOf(*file, options),
                               FileRecord::FailedBefore,
                               std::nullopt,
                               std::nullopt,
                               {},
                               {}});
        report.FailedBefore(files.size());
        return records;
    }
    for (const PlannedFile* file : files) {
        records.push_back(
            {source, file->thumbnail, SizeOf(*file, options), FileRecord::Made, std::nullopt, std::nullopt, {}, {}});
        FileRecord& record = records.back();
        try {
            if (desktop) {
                if (IsDesktopEntryFor(file->thumbnail, desktop->entry.uri, desktop->mtime)) {
                    record.status = FileRecord::UpToDate;
                    if (withSize)
                        ReadThumbnailSize(file->thumbnail, record);
                    report.UpToDate();
                    continue;
                }
                MakeFoldersOf(file->thumbnail, desktop->folderMode);
                requests.push_back({file->size, file->thumbnail, DesktopText(*desktop), desktop->fileMode});
                requested.push_back(records.size() - 1);
                continue;
            }
            if (options.update && IsUpToDate(source, file->thumbnail)) {
                record.status = FileRecord::UpToDate;
                if (withSize)
                    ReadThumbnailSize(file->thumbnail, record);
                report.UpToDate();
                continue;
            }
            if (!options.outputDir.empty())
                MakeFoldersOf(file->thumbnail);
            requests.push_back({file->size, file->thumbnail});
            requested.push_back(records.size() - 1);
        } catch (...) {
            record.status = FileRecord::Failed;
            record.error = FailureText();
            report.Failed(source, record.error);
        }
    }
    if (requests.empty())
        return records;
    std::vector<ThumbnailResult> results;
    try {
        results = MakeThumbnailFiles(source, requests, options.settings);
    } catch (...) {
        if (desktop)
            RecordDesktopFailure(*desktop, std::current_exception());
        // One reason for all of them: one line.
        const std::string text = FailureText();
        for (const std::size_t index : requested) {
            records[index].status = FileRecord::Failed;
            records[index].error = text;
        }
        report.Failed(source, text, requested.size());
        return records;
    }
    std::vector<std::string> warnings;
    for (std::size_t k = 0; k < results.size(); ++k) {
        FileRecord& record = records[requested[k]];
        if (results[k].failure) {
            try {
                std::rethrow_exception(results[k].failure);
            } catch (...) {
                record.status = FileRecord::Failed;
                record.error = FailureText();
                report.Failed(source, record.error);
            }
            continue;
        }
        const ThumbnailOutcome& made = results[k].made;
        record.width = made.width;
        record.height = made.height;
        record.warnings = made.warnings;
        warnings = made.warnings;
        report.Made();
    }
    // The damage is the photograph's, told once however many thumbnails were made of it.
    if (!warnings.empty())
        report.Warned(source, "warning: " + Joined(warnings));
    return records;
}

// Makes a group of the plan one photograph after another, each photograph's thumbnails from one decoding.
void MakeGroup(const std::vector<std::size_t>& group, const PlannedRun& run, const ThumbOptions& options,
               RunReport& report, JsonLines& json)
{
    std::size_t i = 0;
    while (i < group.size()) {
        std::vector<const PlannedFile*> files{&run.list.files[group[i]]};
        // The plan lists a photograph's thumbnails one after another.
        for (++i; i < group.size() && run.list.files[group[i]].source == files.front()->source; ++i)
            files.push_back(&run.list.files[group[i]]);
        for (const FileRecord& record : MakeOnePhotograph(files, options, json.Enabled(), report))
            json.Write(record);
    }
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
    if (options.thumbnailer)
        return RunThumbnailer(*options.thumbnailer, options.settings);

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
    ReportCollisions(run, options, *report, json);
    RunJobs(run.plan.groups, options.jobs > 0 ? options.jobs : DefaultJobs(),
            [&](const std::vector<std::size_t>& group) { MakeGroup(group, run, options, *report, json); });
    report->Finish();
    return report->Failures() > 0 ? kSomeFailed : kAllMade;
}
