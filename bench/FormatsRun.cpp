#include "bench/FormatsRun.h"

#include <sched.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/BenchRows.h"
#include "bench/BenchRunner.h"
#include "bench/PhotoGenerator.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kXargs = "/usr/bin/xargs";
constexpr const char* kShell = "/bin/sh";
constexpr double kSizesToOneBar = 1.35;   // three sizes to the largest alone
constexpr double kSizesToVipsBar = 0.45;  // three sizes to three vipsthumbnail runs
constexpr double kWebpBar = 0.8;          // a folder as WebP, to the faster vipsthumbnail way
constexpr double kAvifBar = 1.0;          // the same as AVIF
// The one-size bound of a 24 MP baseline photograph's smooth thumbnail (the smooth section's memory bar).
constexpr double kOneSizeBoundMiB = 48;
// vipsthumbnail's defaults for the two formats, given to both.
constexpr const char* kWebpQuality = "75";
constexpr const char* kAvifQuality = "50";

void RemoveOutputs(const std::string& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
}

struct Method {
    FormatsRow row;
    std::vector<std::string> argv;
};

// Every method in turn, round after round, so that a drift of the machine's speed touches them alike.
void Measure(std::vector<Method>& methods, const std::string& output, const FormatsOptions& options,
             FormatsResults& results)
{
    for (int round = 0; round < options.warmup + options.runs; ++round) {
        for (Method& method : methods) {
            if (!method.row.skipped.empty())
                continue;
            RemoveOutputs(output);
            const ChildRun run = RunChild(method.argv, {}, true);
            if (!run.succeeded) {
                method.row.skipped = "failed: " + run.failure;
                if (method.row.ours)
                    results.problems.push_back(method.row.section + ", " + method.row.method + ": " + run.failure);
                continue;
            }
            if (round >= options.warmup)
                method.row.runs.push_back(run);
        }
    }
    for (const Method& method : methods)
        results.rows.push_back(method.row);
}

void MeasureSizes(const PhotoRecipe& photo, const FormatsOptions& options, const std::string& vips,
                  FormatsResults& results)
{
    const std::string folder = options.directory + "/sizes";
    const std::string output = options.directory + "/sizes-out";
    fs::create_directories(folder);
    const std::string source = folder + "/" + photo.fileName;
    WritePhoto(photo, source);
    std::vector<Method> methods;
    methods.push_back({{"sizes", "ours, three sizes", "tolvaner-thumb --smooth -s 320,640,1280", {}, true, ""},
                       {options.thumbnailer, "-q", "--smooth", "-s", "320,640,1280", "-o", output, source}});
    methods.push_back({{"sizes", "ours, the largest alone", "tolvaner-thumb --smooth -s 1280", {}, true, ""},
                       {options.thumbnailer, "-q", "--smooth", "-s", "1280", "-o", output, source}});
    if (!vips.empty()) {
        std::string script;
        for (const char* size : {"320", "640", "1280"})
            script += (script.empty() ? "" : " && ") + vips + " -s " + size + " -o '" + output + "/%s_" + size +
                      ".jpg[Q=90,subsample-mode=on]' '" + source + "'";
        methods.push_back(
            {{"sizes", "vipsthumbnail, three runs", "vipsthumbnail -s 320; -s 640; -s 1280", {}, false, ""},
             {kShell, "-c", script}});
    }
    Measure(methods, output, options, results);
    // The thumbnails of 6000 x 4000 at the three sizes, 4 bytes a pixel.
    double thumbnails = 0;
    for (const double side : {320.0, 640.0, 1280.0})
        thumbnails += side * std::round(side * photo.height / photo.width) * 4;
    results.memoryBarMiB = kOneSizeBoundMiB + thumbnails / (1024 * 1024);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::remove_all(output, ignored);
}

void MeasureFolder(const PhotoRecipe& photo, const std::string& format, const char* quality,
                   const FormatsOptions& options, const std::string& vips, FormatsResults& results)
{
    const std::string folder = options.directory + "/folder";
    const std::string output = options.directory + "/folder-out";
    fs::create_directories(folder);
    std::vector<std::string> sources;
    const std::string first = folder + "/photo-0001.jpg";
    if (!fs::exists(first))
        WritePhoto(photo, first);
    sources.push_back(first);
    for (int i = 2; i <= options.copies; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo-%04d.jpg", i);
        if (!fs::exists(folder + name))
            fs::copy_file(first, folder + name);
        sources.push_back(folder + name);
    }
    const std::string list = options.directory + "/folder.list";
    {
        std::ofstream out(list, std::ios::binary);
        for (const std::string& s : sources)
            out << s << '\0';
    }
    const std::string cores = std::to_string(results.cores);
    const std::string outputName = output + "/%s." + format + "[Q=" + quality + "]";
    std::vector<Method> methods;
    methods.push_back({{format,
                        "ours, default jobs",
                        "tolvaner-thumb --smooth --format " + format + " --quality " + quality + " -s 640 FOLDER",
                        {},
                        true,
                        ""},
                       {options.thumbnailer, "-q", "--smooth", "--format", format, "--quality", quality, "-s", "640",
                        "-o", output, folder}});
    if (!vips.empty()) {
        std::vector<std::string> all = {vips, "-s", "640", "-o", outputName};
        all.insert(all.end(), sources.begin(), sources.end());
        methods.push_back({{format,
                            "vipsthumbnail, one process",
                            "vipsthumbnail -s 640 -o %s." + format + "[Q=" + quality + "] FILES",
                            {},
                            false,
                            ""},
                           all});
        methods.push_back(
            {{format,
              "vipsthumbnail per file, xargs -P " + cores,
              "xargs -0 -P " + cores + " -n 1 vipsthumbnail -s 640 -o %s." + format + "[Q=" + quality + "]",
              {},
              false,
              ""},
             {kXargs, "-0", "-a", list, "-P", cores, "-n", "1", vips, "-s", "640", "-o", outputName}});
    }
    std::fprintf(stderr, "formats: folder of %d as %s\n", options.copies, format.c_str());
    Measure(methods, output, options, results);
    std::error_code ignored;
    fs::remove_all(output, ignored);
    fs::remove(list, ignored);
}

// The median wall time of a row, by section and method.
double Wall(const FormatsResults& results, const std::string& section, const std::string& method)
{
    for (const FormatsRow& row : results.rows)
        if (row.section == section && row.method == method && row.skipped.empty())
            return MedianWall(row.runs);
    return std::nan("");
}

std::string Bar(double value, double bar, const std::string& what)
{
    if (std::isnan(value))
        return "not measured: " + what;
    return std::string(value <= bar ? "met" : "MISSED") + ": " + what + " " + Format("%.2f", value) + " (bar " +
           Format("%.2f", bar) + ")";
}

}  // namespace

FormatsResults RunFormatsBenchmark(const FormatsOptions& options)
{
    FormatsResults results;
    results.cores = CoresAvailable();
    results.runs = options.runs;
    const std::string vips = options.smoke ? "" : FindOnPath("vipsthumbnail");
    if (!options.smoke && vips.empty())
        results.notes.push_back("vipsthumbnail is not installed (Debian package libvips-tools)");
    PhotoRecipe photo;
    for (const PhotoRecipe& candidate : BenchPhotos(options.smoke))
        if (candidate.coding == PhotoCoding::Baseline && candidate.width >= photo.width)
            photo = candidate;
    std::fprintf(stderr, "formats: three sizes of %s\n", photo.label.c_str());
    MeasureSizes(photo, options, vips, results);
    FormatsOptions folders = options;
    if (options.smoke)
        folders.copies = 2;
    MeasureFolder(photo, "webp", kWebpQuality, folders, vips, results);
    MeasureFolder(photo, "avif", kAvifQuality, folders, vips, results);
    std::error_code ignored;
    fs::remove_all(options.directory + "/folder", ignored);
    return results;
}

std::string FormatFormatsReport(const FormatsResults& results)
{
    std::ostringstream out;
    out << "\n## Other formats and several sizes: tolvaner-thumb against vipsthumbnail\n\n"
        << "Whole processes, " << results.cores << " cores, median of " << results.runs
        << " runs, every method in turn each round. Three sizes: one 24 MP baseline photograph, JPEG at quality 90 "
           "(vipsthumbnail with 4:2:0 chroma, as ours). Folders: 24 MP baseline photographs at size 640, each "
           "format at vipsthumbnail's default quality for it (WebP 75, AVIF 50), given to both.\n\n"
        << "| part | method | command | wall s | CPU s | peak MiB |\n"
        << "|---|---|---|---:|---:|---:|\n";
    for (const FormatsRow& row : results.rows)
        out << "| " << row.section << " | " << row.method << " | `" << row.command << "` | "
            << (row.skipped.empty() ? Format("%.3f", MedianWall(row.runs)) : row.skipped) << " | "
            << Format("%.3f", MedianCpu(row.runs)) << " | " << Format("%.1f", PeakMiB(row.runs)) << " |\n";

    std::vector<std::string> bars;
    const double three = Wall(results, "sizes", "ours, three sizes");
    bars.push_back(Bar(three / Wall(results, "sizes", "ours, the largest alone"), kSizesToOneBar,
                       "three sizes to the largest alone,"));
    bars.push_back(Bar(three / Wall(results, "sizes", "vipsthumbnail, three runs"), kSizesToVipsBar,
                       "three sizes to three vipsthumbnail runs,"));
    for (const FormatsRow& row : results.rows)
        if (row.section == "sizes" && row.method == "ours, three sizes" && !row.runs.empty())
            bars.push_back(Bar(PeakMiB(row.runs) / results.memoryBarMiB, 1.0,
                               "three sizes' peak memory " + Format("%.1f", PeakMiB(row.runs)) + " MiB to the bound " +
                                   Format("%.1f", results.memoryBarMiB) +
                                   " MiB (one size's 48 MiB and the three thumbnails),"));
    for (const auto& [format, bar] : {std::pair<std::string, double>{"webp", kWebpBar}, {"avif", kAvifBar}}) {
        const double vipsOne = Wall(results, format, "vipsthumbnail, one process");
        double fastest = vipsOne;
        for (const FormatsRow& row : results.rows)
            if (row.section == format && !row.ours && row.skipped.empty())
                fastest = std::isnan(fastest) ? MedianWall(row.runs) : std::min(fastest, MedianWall(row.runs));
        bars.push_back(Bar(Wall(results, format, "ours, default jobs") / fastest, bar,
                           "folder as " + format + " to the faster vipsthumbnail way,"));
    }
    out << "\nBars:\n\n";
    for (const std::string& bar : bars)
        out << "- " << bar << "\n";
    for (const std::string& note : results.notes)
        out << "- note: " << note << "\n";
    for (const std::string& problem : results.problems)
        out << "- PROBLEM: " << problem << "\n";
    return out.str();
}
