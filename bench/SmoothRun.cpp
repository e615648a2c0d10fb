#include "bench/SmoothRun.h"

#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/BenchRows.h"
#include "bench/BenchRunner.h"
#include "bench/PhotoGenerator.h"
#include "bench/ReferenceThumbnail.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTarget = 640;
constexpr const char* kXargs = "/usr/bin/xargs";
constexpr double kFileBar = 0.7;          // one 24 MP baseline file, whole process, to vipsthumbnail's
constexpr double kFolderBar = 0.6;        // 24 MP baseline and 1 MP folders, to the faster vipsthumbnail way
constexpr double kProgressiveBar = 0.95;  // the progressive folder
constexpr double kPsnrMargin = 0.5;       // ours may be this much below vipsthumbnail's

double MemoryBarMiB(const PhotoRecipe& photo)
{
    if (photo.width < 6000)
        return 0;
    switch (photo.coding) {
    case PhotoCoding::Baseline:
        return 48;
    case PhotoCoding::Grey:
        return 40;
    case PhotoCoding::Progressive:
        return 120;
    case PhotoCoding::Cmyk:  // only in the colour section, which has no memory bar
        break;
    }
    return 0;
}

// Every file in folder that is not one of the sources goes.
void RemoveOutputs(const std::string& folder, const std::vector<std::string>& sources)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        bool source = false;
        for (const std::string& s : sources)
            source = source || entry.path().string() == s;
        if (!source)
            fs::remove(entry.path());
    }
}

double PsnrOf(const std::string& file, const std::vector<double>& reference, std::vector<std::string>& notes)
{
    try {
        return Psnr(DecodeRgbFile(file), reference);
    } catch (const std::exception& e) {
        notes.push_back(e.what());
        return std::nan("");
    }
}

void MeasureFile(const PhotoRecipe& photo, const SmoothOptions& options, const std::string& vips,
                 SmoothResults& results)
{
    const std::string folder = options.directory + "/file";
    fs::create_directories(folder);
    const std::string source = folder + "/" + photo.fileName;
    WritePhoto(photo, source);
    const std::string stem = fs::path(photo.fileName).stem().string();
    const std::string size = std::to_string(kTarget);

    SmoothFileRow ours{photo.label, "ours --smooth", {}, std::nan(""), MemoryBarMiB(photo), ""};
    SmoothFileRow theirs{photo.label, "vipsthumbnail",
                         {},          std::nan(""),
                         0,           vips.empty() ? (options.smoke ? "not run (smoke)" : "not installed") : ""};
    const std::vector<std::string> oursArgv = {options.thumbnailer, "-q", "--smooth", "-s", size, source};
    const std::vector<std::string> vipsArgv = {vips, "-s", size, source};
    for (int round = 0; round < options.warmup + options.runs; ++round) {
        for (SmoothFileRow* row : {&ours, &theirs}) {
            if (!row->skipped.empty())
                continue;
            RemoveOutputs(folder, {source});
            const ChildRun run = RunChild(row == &ours ? oursArgv : vipsArgv, {}, true);
            if (!run.succeeded) {
                row->skipped = "failed: " + run.failure;
                if (row == &ours)
                    results.problems.push_back(photo.label + ", ours --smooth: " + run.failure);
                continue;
            }
            if (round >= options.warmup)
                row->runs.push_back(run);
        }
    }

    // Quality: both files against the full-size picture reduced in double precision; vipsthumbnail writes at
    // quality 90 with 4:2:0 chroma for this, as ours does (at 90 it would otherwise keep full chroma), so that
    // the encoders lose alike and the figures compare the reductions.
    if (!options.smoke || ours.skipped.empty()) {
        std::fprintf(stderr, "  reference for %s\n", photo.label.c_str());
        RemoveOutputs(folder, {source});
        const ChildRun made = RunChild(oursArgv, {}, true);
        const std::string oursFile = folder + "/" + stem + "_thumb.JPG";
        try {
            const RgbPicture full = DecodeRgbFile(source);
            const RgbPicture thumb = DecodeRgbFile(oursFile);
            const std::vector<double> reference = LanczosReference(full, thumb.width, thumb.height);
            ours.psnr = made.succeeded ? Psnr(thumb, reference) : std::nan("");
            if (!vips.empty()) {
                const ChildRun vipsMade =
                    RunChild({vips, "-s", size, "-o", "%s_vips.jpg[Q=90,subsample-mode=on]", source}, {}, true);
                if (vipsMade.succeeded)
                    theirs.psnr = PsnrOf(folder + "/" + stem + "_vips.jpg", reference, results.notes);
            }
        } catch (const std::exception& e) {
            results.notes.push_back(photo.label + ": " + e.what());
        }
    }
    results.files.push_back(ours);
    results.files.push_back(theirs);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void MeasureFolder(const PhotoRecipe& photo, int copies, double bar, const SmoothOptions& options,
                   const std::string& vips, SmoothResults& results)
{
    const std::string folder = options.directory + "/folder";
    fs::create_directories(folder);
    std::vector<std::string> sources;
    const std::string first = folder + "/photo-0001.jpg";
    WritePhoto(photo, first);
    sources.push_back(first);
    for (int i = 2; i <= copies; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo-%04d.jpg", i);
        fs::copy_file(first, folder + name);
        sources.push_back(folder + name);
    }
    const std::string list = options.directory + "/folder.list";
    {
        std::ofstream out(list, std::ios::binary);
        for (const std::string& s : sources)
            out << s << '\0';
    }
    const std::string label = std::to_string(copies) + " x " + photo.label;
    const std::string size = std::to_string(kTarget);
    const std::string cores = std::to_string(results.cores);
    struct Method {
        SmoothFolderRow row;
        std::vector<std::string> argv;
    };
    std::vector<Method> methods;
    methods.push_back({{label, "ours --smooth, default jobs", "tolvaner-thumb -q --smooth -s 640 FOLDER", {}, bar, ""},
                       {options.thumbnailer, "-q", "--smooth", "-s", size, folder}});
    if (!vips.empty()) {
        std::vector<std::string> all = {vips, "-s", size};
        all.insert(all.end(), sources.begin(), sources.end());
        methods.push_back({{label, "vipsthumbnail, one process", "vipsthumbnail -s 640 FILES", {}, 0, ""}, all});
        methods.push_back({{label,
                            "vipsthumbnail per file, xargs -P " + cores,
                            "xargs -0 -P " + cores + " -n 1 vipsthumbnail -s 640",
                            {},
                            0,
                            ""},
                           {kXargs, "-0", "-a", list, "-P", cores, "-n", "1", vips, "-s", size}});
    }
    for (int round = 0; round < options.warmup + options.runs; ++round) {
        std::fprintf(stderr, "  smooth folder of %s, round %d of %d\n", photo.label.c_str(), round + 1,
                     options.warmup + options.runs);
        for (Method& method : methods) {
            if (!method.row.skipped.empty())
                continue;
            RemoveOutputs(folder, sources);
            const ChildRun run = RunChild(method.argv, {}, true);
            if (!run.succeeded) {
                method.row.skipped = "failed: " + run.failure;
                if (method.row.bar > 0)
                    results.problems.push_back(label + ", ours --smooth: " + run.failure);
                continue;
            }
            if (round >= options.warmup)
                method.row.runs.push_back(run);
        }
    }
    for (const Method& method : methods)
        results.folders.push_back(method.row);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::remove(list, ignored);
}

}  // namespace

SmoothResults RunSmoothBenchmark(const SmoothOptions& options)
{
    SmoothResults results;
    results.cores = CoresAvailable();
    results.runs = options.runs;
    const std::string vips = options.smoke ? "" : FindOnPath("vipsthumbnail");
    if (!options.smoke && vips.empty())
        results.notes.push_back("vipsthumbnail is not installed (Debian package libvips-tools)");
    for (const PhotoRecipe& photo : BenchPhotos(options.smoke)) {
        std::fprintf(stderr, "smooth: %s\n", photo.label.c_str());
        MeasureFile(photo, options, vips, results);
    }
    if (!options.folders)
        return results;
    for (const PhotoRecipe& photo : BenchPhotos(options.smoke)) {
        if (photo.coding == PhotoCoding::Grey)
            continue;
        const bool large = photo.width >= 6000;
        const int copies = options.smoke ? 2 : large ? options.largeCopies : options.smallCopies;
        MeasureFolder(photo, copies, photo.coding == PhotoCoding::Progressive ? kProgressiveBar : kFolderBar, options,
                      vips, results);
    }
    return results;
}

std::string FormatSmoothReport(const SmoothResults& results)
{
    std::ostringstream out;
    out << "\n## Smooth thumbnails: tolvaner-thumb --smooth against vipsthumbnail\n\n"
        << "Each photograph as a whole process at size 640 (median of " << results.runs
        << " runs). PSNR: the thumbnail file against the full-size picture reduced by a Lanczos-3 filter in double "
           "precision; vipsthumbnail writes at quality 90 with 4:2:0 chroma for it, as ours does.\n\n"
        << "| photograph | method | wall s | CPU s | peak MiB | memory bar MiB | PSNR dB | ours / vips |\n"
        << "|---|---|---:|---:|---:|---:|---:|---:|\n";
    std::vector<std::string> bars;
    for (std::size_t i = 0; i < results.files.size(); ++i) {
        const SmoothFileRow& row = results.files[i];
        const double wall = MedianWall(row.runs);
        double ratio = std::nan("");
        if (row.method == "ours --smooth" && i + 1 < results.files.size()) {
            const SmoothFileRow& vips = results.files[i + 1];
            ratio = wall / MedianWall(vips.runs);
            if (row.photo.find("baseline") != std::string::npos && row.photo.find("6000") != std::string::npos)
                bars.push_back(std::string(ratio <= kFileBar ? "met" : "MISSED") + ": one 24 MP baseline file " +
                               Format("%.2f", ratio) + " x vipsthumbnail (bar " + Format("%.2f", kFileBar) + ")");
            if (!std::isnan(row.psnr) && !std::isnan(vips.psnr))
                bars.push_back(std::string(row.psnr >= vips.psnr - kPsnrMargin ? "met" : "MISSED") + ": PSNR " +
                               row.photo + " " + Format("%.2f", row.psnr) + " dB against vipsthumbnail's " +
                               Format("%.2f", vips.psnr) + " dB (at most " + Format("%.1f", kPsnrMargin) + " below)");
            if (row.memoryBarMiB > 0)
                bars.push_back(std::string(PeakMiB(row.runs) <= row.memoryBarMiB ? "met" : "MISSED") + ": memory " +
                               row.photo + " " + Format("%.1f", PeakMiB(row.runs)) + " MiB (bar " +
                               Format("%.0f", row.memoryBarMiB) + ")");
        }
        out << "| " << row.photo << " | " << row.method << " | "
            << (row.skipped.empty() ? Format("%.3f", wall) : row.skipped) << " | "
            << Format("%.3f", MedianCpu(row.runs)) << " | " << Format("%.1f", PeakMiB(row.runs)) << " | "
            << (row.memoryBarMiB > 0 ? Format("%.0f", row.memoryBarMiB) : "-") << " | " << Format("%.2f", row.psnr)
            << " | " << Format("%.2f", ratio) << " |\n";
    }
    if (!results.folders.empty()) {
        out << "\nFolders, " << results.cores << " cores, median of " << results.runs << " runs:\n\n"
            << "| folder | method | command | wall s | CPU s | peak MiB | ours / fastest vips | bar |\n"
            << "|---|---|---|---:|---:|---:|---:|---:|\n";
        for (std::size_t i = 0; i < results.folders.size(); ++i) {
            const SmoothFolderRow& row = results.folders[i];
            double fastest = std::nan("");
            for (const SmoothFolderRow& other : results.folders)
                if (other.folder == row.folder && other.bar == 0 && !other.runs.empty()) {
                    const double t = MedianWall(other.runs);
                    fastest = std::isnan(fastest) || t < fastest ? t : fastest;
                }
            const double ratio = row.bar > 0 ? MedianWall(row.runs) / fastest : std::nan("");
            if (row.bar > 0 && !std::isnan(ratio))
                bars.push_back(std::string(ratio <= row.bar ? "met" : "MISSED") + ": folder " + row.folder + " " +
                               Format("%.2f", ratio) + " x the faster vipsthumbnail way (bar " +
                               Format("%.2f", row.bar) + ")");
            out << "| " << row.folder << " | " << row.method << " | `" << row.command << "` | "
                << (row.skipped.empty() ? Format("%.3f", MedianWall(row.runs)) : row.skipped) << " | "
                << Format("%.3f", MedianCpu(row.runs)) << " | " << Format("%.1f", PeakMiB(row.runs)) << " | "
                << Format("%.2f", ratio) << " | " << (row.bar > 0 ? Format("%.2f", row.bar) : "-") << " |\n";
        }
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
