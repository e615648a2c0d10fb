/*
 * Drives the benchmark for single photographs. RunBenchmark makes a temporary directory, writes
 * each generated photograph into it and hands it to a Runner. At each target size the Runner times
 * the libjpeg floor, our own path and the two external tools in child processes, round after
 * round. Our own figures come from running this same program again with "floor" or "path" and
 * reading the "key=value" words it prints. Tools are timed as whole processes. The counted
 * measurements go into one BenchRow per method, gathered in BenchResults with the folder run, the
 * machine description and the start-up timing.
 */
#include "bench/BenchRunner.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>

#include "bench/ChildProcess.h"
#include "bench/MemoryBound.h"
#include "codec/JpegHeader.h"
#include "files/FileContents.h"
#include "files/ThumbnailName.h"
#include "thumbnail/ThumbnailSize.h"

namespace {

// Checked for execute permission in the Runner's constructor; an empty path there marks the tool
// as absent.
constexpr const char* kImageMagick = "/usr/bin/convert";
const int kTargetSizes[] = {640, 115};

}  // namespace

// The full run adds three large photographs before the 1 MP one, and smoke keeps only the last;
// CropRun picks the widest baseline recipe from this list.
std::vector<PhotoRecipe> BenchPhotos(bool smoke)
{
    std::vector<PhotoRecipe> photos;
    if (!smoke) {
        photos.push_back({"6000x4000 baseline 4:2:0", "baseline.jpg", 6000, 4000, PhotoCoding::Baseline});
        photos.push_back({"6000x4000 progressive 4:2:0", "progressive.jpg", 6000, 4000, PhotoCoding::Progressive});
        photos.push_back({"6000x4000 grey", "grey.jpg", 6000, 4000, PhotoCoding::Grey});
    }
    photos.push_back({"1224x816 (1 MP) baseline 4:2:0", "onemp.jpg", 1224, 816, PhotoCoding::Baseline});
    return photos;
}

namespace {

// The value of "key=" in a line of figures; NaN when it is missing.
double Field(const std::string& line, const std::string& key)
{
    // Splits the line at whitespace and returns the number after the first word that starts with
    // the key and '='. For "decode=0.12 total=0.30" and key "total" it gives 0.30, while
    // "totals=1" would not match.
    std::istringstream words(line);
    std::string word;
    while (words >> word)
        if (word.rfind(key + "=", 0) == 0)
            return std::strtod(word.c_str() + key.size() + 1, nullptr);
    return std::nan("");
}

// Checks that ours wrote a thumbnail of the command's size and the source's progressiveness.
std::string CheckOutput(const PhotoRecipe& photo, const std::string& source, int n)
{
    const std::string output = ThumbnailPath(source);
    try {
        const std::vector<std::uint8_t> bytes = ReadFileContents(output);
        const JpegHeader header = ReadJpegHeader(bytes.data(), bytes.size());
        // The expected size comes from the same ThumbnailSize rule the command uses, applied to
        // the recipe's width and height.
        const TThumbnailSize expected = ThumbnailSize(n, photo.width, photo.height);
        if (header.width != expected.Width || header.height != expected.Height)
            return output + " is " + std::to_string(header.width) + "x" + std::to_string(header.height) + ", not " +
                   std::to_string(expected.Width) + "x" + std::to_string(expected.Height);
        // Multiple scans in the output must match a progressive source exactly, so baseline and
        // grey sources must give a single-scan thumbnail.
        if (header.multipleScans != (photo.coding == PhotoCoding::Progressive))
            return output + " does not keep the source's progressiveness";
    } catch (const std::exception& e) {
        // A file that cannot be read or parsed also becomes a problem text; an empty string means
        // the thumbnail passed.
        return output + ": " + e.what();
    }
    return "";
}

struct RowSet {
    BenchRow floor, ours, imageMagick, vips;
};

// Holds the options and results by reference, so it must not outlive them. last_ keeps the output
// of the latest own child, so the Field reads after RunOwn see that run.
class Runner {
public:
    Runner(const BenchOptions& options, BenchResults& results, std::string directory)
        : options_(options),
          results_(results),
          directory_(std::move(directory)),
          vips_(options.tools ? FindOnPath("vipsthumbnail") : ""),
          imageMagick_(options.tools && access(kImageMagick, X_OK) == 0 ? kImageMagick : "")
    {
    }

    const std::string& Vips() const { return vips_; }
    const std::string& ImageMagick() const { return imageMagick_; }

    void Measure(const PhotoRecipe& photo, int n)
    {
        const std::string source = directory_ + "/" + photo.fileName;
        const std::string size = std::to_string(n);
        RowSet set;
        for (BenchRow* row : {&set.floor, &set.ours, &set.imageMagick, &set.vips}) {
            row->file = photo.label;
            row->size = n;
            row->pixels = std::uint64_t(photo.width) * std::uint64_t(photo.height);
            row->coding = photo.coding;
        }
        set.floor.method = Method::Floor;
        set.ours.method = Method::Ours;
        set.imageMagick.method = Method::ImageMagick;
        set.vips.method = Method::Vips;
        const TThumbnailSize thumbnail = ThumbnailSize(n, photo.width, photo.height);
        set.ours.memoryBound =
            SingleFileMemoryBound(photo, std::filesystem::file_size(source), thumbnail.Width, thumbnail.Height);
        set.ours.coefficientBytes = CoefficientBytes(photo);
        // Skip reasons are set in order, so "not asked for" wins over "not installed", and a row
        // that is already skipped is never run.
        if (!options_.tools)
            set.imageMagick.skipped = set.vips.skipped = "not asked for";
        if (imageMagick_.empty() && set.imageMagick.skipped.empty())
            set.imageMagick.skipped = "not installed (Debian package imagemagick)";
        if (vips_.empty() && set.vips.skipped.empty())
            set.vips.skipped = "not installed (Debian package libvips-tools)";

        // Warm-up rounds come first and are run but not kept; with warmup 1 and runs 7 there are
        // eight rounds, seven of them counted.
        for (int round = 0; round < options_.warmup + options_.runs; ++round) {
            const bool counted = round >= options_.warmup;
            if (isatty(STDERR_FILENO))
                std::fprintf(stderr, "  %s at %d, round %d of %d\r", photo.label.c_str(), n, round + 1,
                             options_.warmup + options_.runs);
            Measurement floor;
            // A failure of the floor or of ours ends every further round for this photograph and
            // size, since each ratio needs both from the same round.
            if (!RunOwn(set.floor, {options_.self, "floor", source, size}, floor))
                break;
            floor.floor.decode = Field(last_, "decode");
            floor.floor.encode = Field(last_, "encode");
            // The floor's time is the total it reports itself, not the child's wall time, which
            // would include the process start-up.
            floor.floor.total = floor.seconds = Field(last_, "total");

            // Removing the previous round's thumbnail means CheckOutput sees only what this run
            // wrote.
            std::filesystem::remove(ThumbnailPath(source));
            Measurement ours;
            if (!RunOwn(set.ours, {options_.self, "path", source, size}, ours))
                break;
            ReadPathFields(ours);
            if (const std::string wrong = CheckOutput(photo, source, n); !wrong.empty()) {
                results_.problems.push_back(wrong);
                set.ours.skipped = "the thumbnail was wrong";
                break;
            }
            // Pairs ours with the floor of the same round, so a slow moment of the machine slows
            // both; 0.30 s over 0.25 s gives 1.2.
            ours.ratioToFloor = ours.seconds / floor.seconds;

            Measurement im, vi;
            // The && keeps a skipped tool from running; a tool that fails sets its own skipped
            // text and is not run in later rounds.
            const bool haveIm =
                set.imageMagick.skipped.empty() &&
                RunTool(set.imageMagick,
                        {imageMagick_, source, "-sample", size + "x" + size, directory_ + "/magick-" + size + ".jpg"},
                        floor, im);
            const bool haveVi = set.vips.skipped.empty() && RunTool(set.vips, {vips_, "-s", size, source}, floor, vi);
            // Warm-up rounds run every method but store nothing.
            if (!counted)
                continue;
            set.floor.runs.push_back(floor);
            set.ours.runs.push_back(ours);
            if (haveIm)
                set.imageMagick.runs.push_back(im);
            if (haveVi)
                set.vips.runs.push_back(vi);
        }
        if (isatty(STDERR_FILENO))
            std::fprintf(stderr, "%60s\r", "");
        for (BenchRow* row : {&set.floor, &set.ours, &set.imageMagick, &set.vips}) {
            // A method that failed in some round has no figures to show, only why.
            if (!row->skipped.empty())
                row->runs.clear();
            results_.rows.push_back(*row);
        }
    }

private:
    // Runs one of our own measurements in a child of its own; false (with the problem noted) when it failed.
    bool RunOwn(BenchRow& row, const std::vector<std::string>& command, Measurement& measurement)
    {
        // A failed child is recorded as a problem and also marks the row skipped, so Measure drops
        // its figures at the end.
        const ChildRun run = RunChild(command);
        if (!run.succeeded) {
            results_.problems.push_back(row.file + " at " + std::to_string(row.size) + ", " + MethodName(row.method) +
                                        ": " + run.failure);
            row.skipped = "failed: " + run.failure;
            return false;
        }
        last_ = run.output;
        measurement.processSeconds = run.wallSeconds;
        measurement.cpuSeconds = run.cpuSeconds;
        // The child's own high-water mark: wait4's figure would also count what a forked copy of this process
        // brought along.
        const double peak = Field(last_, "peak");
        // Falls back to wait4's ru_maxrss when the child printed no positive "peak" figure.
        measurement.peakRssKiB = std::isnan(peak) || peak <= 0 ? run.peakRssKiB : long(peak);
        return true;
    }

    // Fields the child did not print become NaN, which Format shows as a dash.
    void ReadPathFields(Measurement& m)
    {
        ThumbnailPathTimes& t = m.path;
        t.load = Field(last_, "load");
        t.draw = Field(last_, "draw");
        t.preview = Field(last_, "preview");
        t.save = Field(last_, "save");
        t.total = Field(last_, "total");
        t.encodeAlone = Field(last_, "encode");
        t.writeAlone = Field(last_, "write");
        m.seconds = t.total;
    }

    // A tool is timed as the user meets it: the whole process. A tool that fails loses its row, not the run.
    bool RunTool(BenchRow& row, const std::vector<std::string>& command, const Measurement& floor, Measurement& m)
    {
        // A tool's failure only skips its row and is not added to problems, which hold only
        // failures of our path and the floor.
        const ChildRun run = RunChild(command, {}, true);
        if (!run.succeeded) {
            row.skipped = "failed: " + run.failure;
            return false;
        }
        m.seconds = m.processSeconds = run.wallSeconds;
        m.cpuSeconds = run.cpuSeconds;
        m.peakRssKiB = run.peakRssKiB;
        m.ratioToFloor = m.seconds / floor.seconds;
        return true;
    }

    const BenchOptions& options_;
    BenchResults& results_;
    std::string directory_;
    std::string vips_;
    std::string imageMagick_;
    std::string last_;
};

}  // namespace

BenchResults RunBenchmark(const BenchOptions& options)
{
    BenchResults results;
    results.runs = options.runs;
    results.warmup = options.warmup;
    results.commandLine = options.commandLine;

    // TMPDIR is used only when it is set and non-empty; mkdtemp fills in the X's in place, so the
    // pattern string then holds the directory's name.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvaner-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        results.problems.push_back("cannot make a temporary directory from " + pattern);
        return results;
    }
    const std::string directory = pattern;
    Runner runner(options, results, directory);
    results.machine = DescribeMachine(runner.ImageMagick(), runner.Vips(), directory);

    try {
        for (const PhotoRecipe& photo : BenchPhotos(options.smoke)) {
            std::fprintf(stderr, "generating %s\n", photo.label.c_str());
            // Each photograph is written just before its two sizes are measured, and deleted after
            // them.
            WritePhoto(photo, directory + "/" + photo.fileName);
            for (int n : kTargetSizes)
                runner.Measure(photo, n);
            // The next photograph's figures should not depend on how full the page cache is with this one.
            std::filesystem::remove(directory + "/" + photo.fileName);
        }
        if (options.folders) {
            FolderOptions folder;
            folder.thumbnailer = options.thumbnailer;
            folder.directory = directory;
            folder.runs = options.smoke ? 1 : options.folderRuns;
            folder.warmup = options.warmup;
            folder.smoke = options.smoke;
            folder.tools = options.tools;
            results.folder = RunFolderBenchmark(folder);
            for (const std::string& problem : results.folder.problems)
                results.problems.push_back(problem);
        }
    } catch (const std::exception& e) {
        // An exception from generating, measuring or the folder run ends the remaining work and is
        // kept as a problem, and the directory is still removed below.
        results.problems.push_back(e.what());
    }
    std::error_code ignored;
    // With an error_code, remove_all reports failure there instead of throwing, so cleanup cannot
    // lose the results.
    std::filesystem::remove_all(directory, ignored);

    // Start-up timing runs after the temporary directory is gone, and a failure there only sets a
    // note, not a problem.
    if (options.startup) {
        std::fprintf(stderr, "timing the start-up\n");
        try {
            results.startup = MeasureStartup(options.program, options.splash, options.launches);
        } catch (const std::exception& e) {
            results.startup.note = std::string("not measured: ") + e.what();
        }
    } else {
        results.startup.note = "not asked for";
    }
    return results;
}
