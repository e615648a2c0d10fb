#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "base/FloatMode.h"
#include "bench/BenchReport.h"
#include "bench/BenchRunner.h"
#include "bench/ChildProcess.h"
#include "bench/ColourRun.h"
#include "bench/CropRun.h"
#include "bench/DesktopRun.h"
#include "bench/FormatsRun.h"
#include "bench/LibjpegFloor.h"
#include "bench/MetadataRun.h"
#include "bench/SmoothRun.h"
#include "bench/ThumbnailPathRun.h"

namespace {

const char* const kUsage =
    "usage: tolvaner-bench [--runs N] [--warmup N] [--launches N] [--folder-runs N] [--smoke] [--no-tools]\n"
    "                      [--no-startup] [--no-folders] [--results FILE] [--program TOLVANER]\n"
    "                      [--thumbnailer TOLVANER-THUMB] [--no-smooth | --smooth-only] [--smooth-copies N]\n"
    "                      [--no-formats | --formats-only] [--no-crop | --crop-only] [--no-colour | --colour-only]\n"
    "                      [--no-metadata | --metadata-only] [--no-desktop | --desktop-only]\n"
    "Times the thumbnail path against libjpeg's floor and the usual tools on generated photographs, then\n"
    "tolvaner-thumb on folders (16 copies of each large photograph, 200 of the 1 MP one) against\n"
    "vipsthumbnail and convert, times the program's start-up, prints the results and writes them to FILE\n"
    "(default: bench/RESULTS.md).\n"
    "--smoke: the 1 MP photograph only, one run, no warm-up, one launch; a folder of two copies, ours only.\n"
    "Then tolvaner-thumb --smooth against vipsthumbnail -s 640 (time, memory, PSNR; folders of 8 x 24 MP and\n"
    "--smooth-copies x 1 MP, default 100); --smooth-only runs that part alone.\n"
    "Then three sizes from one decoding against one size and three vipsthumbnail runs, and folders of 16 x 24 MP\n"
    "written as WebP and AVIF against vipsthumbnail; --formats-only runs that part alone.\n"
    "Then --crop -s 256x256 --smooth of a 24 MP photograph against -s 256 --smooth; --crop-only runs that part\n"
    "alone. Then a 24 MP CMYK photograph with a profile, --smooth -s 640 against vipsthumbnail; --colour-only\n"
    "runs that part alone. Then --smooth --keep-metadata against --smooth on a folder of 200 x 1 MP photographs\n"
    "with a camera's metadata; --metadata-only runs that part alone. Then tolvaner-thumb --thumbnailer 256\n"
    "against gdk-pixbuf-thumbnailer -s 256 on 24 MP baseline, progressive and previewed photographs (time, memory,\n"
    "PSNR) and --desktop-cache of a folder of 100 against gdk-pixbuf-thumbnailer at 128 and 256 over xargs -P;\n"
    "--desktop-only runs that part alone. A --X-only runs that part and any other asked for alone; --no-X leaves\n"
    "it out.\n"
    "By hand: tolvaner-bench generate DIR writes the photographs into DIR; tolvaner-bench path|floor FILE N runs\n"
    "our thumbnail path or libjpeg's floor once on FILE at target size N and prints its figures.\n";

int Number(const char* text, int lowest, int highest = 1000)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < lowest || value > highest) {
        std::cerr << "not a usable number: " << text << "\n" << kUsage;
        std::exit(2);
    }
    return int(value);
}

// The measured runs: each is a process of its own, so that its peak memory is its own.
int RunSubCommand(const std::string& command, const std::string& source, const char* size)
{
    const int n = Number(size, 0, 65500);
    try {
        if (command == "path") {
            // The program computes in this floating-point mode; its thumbnail path runs in it too.
            SetStartupFloatMode();
            std::cout << FormatThumbnailPathTimes(RunThumbnailPath(source, n));
        } else {
            std::cout << FormatLibjpegFloorTimes(RunLibjpegFloor(source, n));
        }
        std::cout << " peak=" << OwnPeakRssKiB() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << command << " " << source << " " << n << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}

std::string SelfPath()
{
    char path[PATH_MAX];
    if (!realpath("/proc/self/exe", path))
        return "";
    return path;
}

// Leaves the photographs in a directory, to profile one method by hand on them.
int GeneratePhotos(const std::string& directory)
{
    try {
        for (const PhotoRecipe& photo : BenchPhotos(false)) {
            WritePhoto(photo, directory + "/" + photo.fileName);
            std::cout << directory << "/" << photo.fileName << ": " << photo.label << "\n";
        }
        // The desktop part's photograph with a camera's previews.
        const PhotoRecipe photo = BenchPhotos(false).front();
        WritePhotoWithPreviews(photo, directory + "/previews.jpg", 384, 1920);
        std::cout << directory << "/previews.jpg: " << photo.label << " with previews of 384 (EXIF) and 1920 (MPF)\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "generate")
        return GeneratePhotos(argv[2]);
    if (argc == 4 && (std::string(argv[1]) == "path" || std::string(argv[1]) == "floor"))
        return RunSubCommand(argv[1], argv[2], argv[3]);

    BenchOptions options;
    // The parts after the thumbnail path's: each runs unless left out, or, once any is asked for alone, only those
    // asked for.
    std::map<std::string, bool> parts = {{"smooth", true}, {"formats", true},  {"crop", true},
                                         {"colour", true}, {"metadata", true}, {"desktop", true}};
    std::set<std::string> only;
    int smoothCopies = 100;
    options.self = SelfPath();
    options.program = TOLVANER_BENCH_PROGRAM;
    options.thumbnailer = TOLVANER_BENCH_THUMBNAILER;
    options.splash = TOLVANER_BENCH_SPLASH;
    std::string resultsPath = TOLVANER_BENCH_RESULTS;
    // Where the results go is no part of how they were made.
    options.commandLine = "tolvaner-bench";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--results")
            ++i;
        else
            options.commandLine += std::string(" ") + argv[i];
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--runs" && hasValue)
            options.runs = Number(argv[++i], 1);
        else if (arg == "--warmup" && hasValue)
            options.warmup = Number(argv[++i], 0);
        else if (arg == "--launches" && hasValue)
            options.launches = Number(argv[++i], 1);
        else if (arg == "--results" && hasValue)
            resultsPath = argv[++i];
        else if (arg == "--program" && hasValue)
            options.program = argv[++i];
        else if (arg == "--thumbnailer" && hasValue)
            options.thumbnailer = argv[++i];
        else if (arg == "--folder-runs" && hasValue)
            options.folderRuns = Number(argv[++i], 1);
        else if (arg.rfind("--no-", 0) == 0 && parts.count(arg.substr(5)) > 0)
            parts[arg.substr(5)] = false;
        else if (arg.size() > 7 && arg.compare(arg.size() - 5, 5, "-only") == 0 && arg.rfind("--", 0) == 0 &&
                 parts.count(arg.substr(2, arg.size() - 7)) > 0)
            only.insert(arg.substr(2, arg.size() - 7));
        else if (arg == "--smooth-copies" && hasValue)
            smoothCopies = Number(argv[++i], 2, 10000);
        else if (arg == "--no-folders")
            options.folders = false;
        else if (arg == "--smoke") {
            options.smoke = true;
            options.runs = 1;
            options.warmup = 0;
            options.launches = 1;
        } else if (arg == "--no-tools")
            options.tools = false;
        else if (arg == "--no-startup")
            options.startup = false;
        else {
            std::cerr << kUsage;
            return arg == "-h" || arg == "--help" ? 0 : 2;
        }
    }
    if (options.self.empty()) {
        std::cerr << "cannot find this program's own path\n";
        return 1;
    }

    BenchResults results;
    std::string report;
    const auto wanted = [&](const std::string& part) { return only.empty() ? parts[part] : only.count(part) > 0; };
    if (only.empty()) {
        results = RunBenchmark(options);
        report = FormatBenchReport(results);
    }
    // Each later part in a temporary directory of its own, with the runs and the smoke setting of the whole.
    const auto runPart = [&](const std::string& part, auto partOptions, auto run, auto format) {
        if (!wanted(part))
            return true;
        partOptions.thumbnailer = options.thumbnailer;
        partOptions.runs = std::max(1, std::min(options.runs, 5));
        partOptions.warmup = options.warmup;
        partOptions.smoke = options.smoke;
        std::string directory = "/tmp/tolvaner-bench-" + part + "-XXXXXX";
        if (!mkdtemp(directory.data())) {
            std::cerr << "cannot make a temporary directory\n";
            return false;
        }
        partOptions.directory = directory;
        const auto partResults = run(partOptions);
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
        report += format(partResults);
        results.problems.insert(results.problems.end(), partResults.problems.begin(), partResults.problems.end());
        return true;
    };
    SmoothOptions smoothOptions;
    smoothOptions.folders = options.folders;
    smoothOptions.smallCopies = smoothCopies;
    if (!runPart("smooth", smoothOptions, RunSmoothBenchmark, FormatSmoothReport) ||
        !runPart("formats", FormatsOptions{}, RunFormatsBenchmark, FormatFormatsReport) ||
        !runPart("crop", CropOptions{}, RunCropBenchmark, FormatCropReport) ||
        !runPart("colour", ColourOptions{}, RunColourBenchmark, FormatColourReport) ||
        !runPart("metadata", MetadataOptions{}, RunMetadataBenchmark, FormatMetadataReport) ||
        !runPart("desktop", DesktopOptions{}, RunDesktopBenchmark, FormatDesktopReport))
        return 1;
    std::cout << report;
    std::ofstream file(resultsPath);
    file << report;
    file.close();
    if (!file) {
        std::cerr << "cannot write " << resultsPath << "\n";
        return 1;
    }
    std::cerr << "written to " << resultsPath << "\n";
    // Missing the bar is a finding, not a failure; a path that failed or a start-up that never painted is one.
    const bool startupFailed = only.empty() && options.startup && !results.startup.measured &&
                               results.startup.note.find("never showed") != std::string::npos;
    return results.problems.empty() && !startupFailed ? 0 : 1;
}
