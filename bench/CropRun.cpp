/*
 * Times two crop modes of tolvaner-thumb against its plain resize on one generated baseline
 * photograph, each run as a whole child process. It formats the result as a report section with a
 * bar for each crop. The methods run in turn every round, and a method that fails is left out of
 * later rounds and becomes a problem.
 */
#include "bench/CropRun.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "bench/BenchRows.h"
#include "bench/BenchRunner.h"
#include "bench/PhotoGenerator.h"

namespace fs = std::filesystem;

namespace {

// The crop to the plain size it covers: cutting and, for attention, choosing what to keep cost little beside the
// decoding.
constexpr double kCropBar = 1.05;

struct CropMethod {
    CropRow row;
    std::vector<std::string> argv;
};

// Picks the field through a pointer to member, so one helper gives both the wall and the CPU
// median.
double MedianOf(const std::vector<ChildRun>& runs, double ChildRun::*field)
{
    std::vector<double> values;
    for (const ChildRun& run : runs)
        values.push_back(run.*field);
    return runs.empty() ? std::nan("") : Median(values);
}

}  // namespace

CropResults RunCropBenchmark(const CropOptions& options)
{
    CropResults results;
    results.runs = options.runs;
    PhotoRecipe photo;
    // Takes the widest baseline recipe, and the later one on a tie; with smoke only the 1 MP
    // photograph is left, so that one is used.
    for (const PhotoRecipe& candidate : BenchPhotos(options.smoke))
        if (candidate.coding == PhotoCoding::Baseline && candidate.width >= photo.width)
            photo = candidate;
    results.photo = photo.label;
    const std::string source = options.directory + "/" + photo.fileName;
    const std::string output = options.directory + "/out";
    WritePhoto(photo, source);
    std::vector<CropMethod> methods;
    // Builds the readable command for the table, with the thumbnailer shown by name, and the argv,
    // which puts the given options between the output directory and the source.
    const auto ours = [&](const std::string& method, std::vector<std::string> args) {
        std::string command = "tolvaner-thumb";
        for (const std::string& arg : args)
            command += " " + arg;
        std::vector<std::string> argv = {options.thumbnailer, "-q", "-o", output};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(source);
        methods.push_back({{method, command, {}, ""}, argv});
    };
    // The plain size is the divisor of both bars and is found again by this method name.
    ours("plain size", {"-s", "256", "--smooth"});
    ours("centre crop", {"--crop", "-s", "256x256", "--smooth"});
    ours("attention crop", {"--crop=attention", "-s", "256x256", "--smooth"});
    std::fprintf(stderr, "crop: %s\n", photo.label.c_str());
    for (int round = 0; round < options.warmup + options.runs; ++round)
        for (CropMethod& method : methods) {
            if (!method.row.skipped.empty())
                continue;
            std::error_code ignored;
            // Each run starts without the output directory left by the previous one.
            fs::remove_all(output, ignored);
            const ChildRun run = RunChild(method.argv, {}, true);
            if (!run.succeeded) {
                method.row.skipped = "failed: " + run.failure;
                // Every method here is ours, so any failure is a problem, unlike in the colour
                // run.
                results.problems.push_back("crop, " + method.row.method + ": " + run.failure);
                continue;
            }
            if (round >= options.warmup)
                method.row.runs.push_back(run);
        }
    for (const CropMethod& method : methods)
        results.rows.push_back(method.row);
    return results;
}

std::string FormatCropReport(const CropResults& results)
{
    std::ostringstream out;
    out << "\n## Crops: tolvaner-thumb --crop against the plain size\n\n"
        << "Whole processes, median of " << results.runs << " runs, every method in turn each round, on "
        << results.photo << ".\n\n"
        << "| method | command | wall s | CPU s | peak MiB |\n"
        << "|---|---|---:|---:|---:|\n";
    for (const CropRow& row : results.rows)
        out << "| " << row.method << " | `" << row.command << "` | "
            << (row.skipped.empty() ? Format("%.3f", MedianOf(row.runs, &ChildRun::wallSeconds)) : row.skipped) << " | "
            << Format("%.3f", MedianOf(row.runs, &ChildRun::cpuSeconds)) << " | " << Format("%.1f", PeakMiB(row.runs))
            << " |\n";
    // Gives NaN for a missing or failed row, so a failure on either side makes the ratio NaN and
    // the bar reads "not measured".
    const auto wall = [&](const std::string& method) {
        for (const CropRow& row : results.rows)
            if (row.method == method && row.skipped.empty())
                return MedianOf(row.runs, &ChildRun::wallSeconds);
        return std::nan("");
    };
    out << "\nBars:\n\n";
    for (const char* method : {"centre crop", "attention crop"}) {
        // A ratio of 1.05 or less is met: a 1.04 s crop against a 1.00 s plain size is met, while
        // 1.10 s is missed.
        const double ratio = wall(method) / wall("plain size");
        if (std::isnan(ratio))
            out << "- not measured: " << method << " to the plain size\n";
        else
            out << "- " << (ratio <= kCropBar ? "met" : "MISSED") << ": " << method << " to the plain size "
                << Format("%.2f", ratio) << " (bar " << Format("%.2f", kCropBar) << ")\n";
    }
    for (const std::string& problem : results.problems)
        out << "- PROBLEM: " << problem << "\n";
    return out.str();
}
