/*
 * Times tolvaner-thumb against vipsthumbnail on a generated CMYK photograph carrying a CMYK
 * profile, each run as a whole child process, and formats the result as a report section.
 * RunColourBenchmark writes the photograph and runs every method in turn each round into a fresh
 * output directory. It keeps the counted runs for each row. FormatColourReport turns the medians
 * into a table and compares ours with vipsthumbnail against a bar.
 */
#include "bench/ColourRun.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "bench/BenchRows.h"
#include "bench/PhotoGenerator.h"

namespace fs = std::filesystem;

namespace {

// Ours passes when its median wall time is at most 0.8 of vipsthumbnail's; 0.40 s against 0.55 s
// gives 0.73, which passes.
constexpr double kVipsBar = 0.8;  // ours to vipsthumbnail
constexpr const char* kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

double MedianOf(const std::vector<ChildRun>& runs, bool cpu)
{
    std::vector<double> values;
    for (const ChildRun& run : runs)
        values.push_back(cpu ? run.cpuSeconds : run.wallSeconds);
    return runs.empty() ? std::nan("") : Median(values);
}

}  // namespace

ColourResults RunColourBenchmark(const ColourOptions& options)
{
    ColourResults results;
    results.runs = options.runs;
    // A missing profile reads as an empty vector, which is handed to WritePhoto as it is; the run
    // goes on, and only a note records it.
    std::ifstream profileFile(kCmykProfile, std::ios::binary);
    PhotoRecipe photo{"6000x4000 CMYK with a profile", "cmyk.jpg", 6000, 4000, PhotoCoding::Cmyk};
    if (options.smoke) {
        photo.width = 1224;
        photo.height = 816;
    }
    const std::vector<std::uint8_t> profile((std::istreambuf_iterator<char>(profileFile)),
                                            std::istreambuf_iterator<char>());
    if (profile.empty())
        results.notes.push_back(std::string(kCmykProfile) + " is missing (Debian package libgs-common): the " +
                                "photograph carries no profile, and both convert through their own default");
    const std::string source = options.directory + "/" + photo.fileName;
    const std::string output = options.directory + "/out";
    std::fprintf(stderr, "colour: %s\n", photo.label.c_str());
    WritePhoto(photo, source, profile);
    // In smoke mode the tool is not looked up at all, so only ours runs and no note is added.
    const std::string vips = options.smoke ? "" : FindOnPath("vipsthumbnail");
    if (!options.smoke && vips.empty())
        results.notes.push_back("vipsthumbnail is not installed (Debian package libvips-tools)");

    struct Method {
        ColourRow row;
        std::vector<std::string> argv;
    };
    std::vector<Method> methods;
    // The row's ours flag decides whether a failure becomes a problem and which of the two medians
    // the bar uses.
    methods.push_back({{"ours", "tolvaner-thumb --smooth -s 640", {}, true, ""},
                       {options.thumbnailer, "-q", "--smooth", "-s", "640", "-o", output, source}});
    if (!vips.empty())
        methods.push_back({{"vipsthumbnail", "vipsthumbnail -s 640 -o %s.jpg[Q=90,subsample-mode=on]", {}, false, ""},
                           {vips, "-s", "640", "-o", output + "/%s.jpg[Q=90,subsample-mode=on]", source}});
    // Every method in turn, round after round, so that a drift of the machine's speed touches them alike.
    for (int round = 0; round < options.warmup + options.runs; ++round)
        for (Method& method : methods) {
            // A method that failed once is not run again, but it keeps the runs it counted before
            // the failure.
            if (!method.row.skipped.empty())
                continue;
            std::error_code ignored;
            // The output directory is emptied and remade before every run, so each method writes
            // into a fresh one.
            fs::remove_all(output, ignored);
            fs::create_directories(output);
            const ChildRun run = RunChild(method.argv, {}, true);
            if (!run.succeeded) {
                method.row.skipped = "failed: " + run.failure;
                if (method.row.ours)
                    results.problems.push_back("colour, " + method.row.method + ": " + run.failure);
                continue;
            }
            if (round >= options.warmup)
                method.row.runs.push_back(run);
        }
    for (const Method& method : methods)
        results.rows.push_back(method.row);
    // Removing the source as well leaves the working directory as it was given.
    std::error_code ignored;
    fs::remove_all(output, ignored);
    fs::remove(source, ignored);
    return results;
}

std::string FormatColourReport(const ColourResults& results)
{
    std::ostringstream out;
    out << "\n## CMYK through its profile: tolvaner-thumb against vipsthumbnail\n\n"
        << "Whole processes, median of " << results.runs
        << " runs, every method in turn each round: one 24 MP CMYK photograph (Adobe's inverted inks, baseline) "
           "with Ghostscript's default_cmyk.icc embedded, converted through it to sRGB by both, JPEG at quality 90 "
           "with 4:2:0 chroma.\n\n"
        << "| method | command | wall s | CPU s | peak MiB |\n"
        << "|---|---|---:|---:|---:|\n";
    double ours = std::nan("");
    double vips = std::nan("");
    for (const ColourRow& row : results.rows) {
        out << "| " << row.method << " | `" << row.command << "` | "
            << (row.skipped.empty() ? Format("%.3f", MedianOf(row.runs, false)) : row.skipped) << " | "
            << Format("%.3f", MedianOf(row.runs, true)) << " | " << Format("%.1f", PeakMiB(row.runs)) << " |\n";
        if (row.skipped.empty())
            (row.ours ? ours : vips) = MedianOf(row.runs, false);
    }
    out << "\nBars:\n\n";
    const double ratio = ours / vips;
    if (std::isnan(ratio))
        out << "- not measured: CMYK with a profile to vipsthumbnail\n";
    else
        out << "- " << (ratio <= kVipsBar ? "met" : "MISSED") << ": CMYK with a profile to vipsthumbnail "
            << Format("%.2f", ratio) << " (bar " << Format("%.2f", kVipsBar) << ")\n";
    for (const std::string& note : results.notes)
        out << "- note: " << note << "\n";
    for (const std::string& problem : results.problems)
        out << "- PROBLEM: " << problem << "\n";
    return out.str();
}
