#include "bench/FolderReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "bench/BenchRows.h"

namespace {

// The default jobs must reach this share of (cores x the one-job throughput).
constexpr double kEfficiencyBar = 0.9;

double MedianSeconds(const FolderRow& row)
{
    std::vector<double> values;
    for (const ChildRun& run : row.runs)
        values.push_back(run.wallSeconds);
    return Median(values);
}

double MedianCpu(const FolderRow& row)
{
    std::vector<double> values;
    for (const ChildRun& run : row.runs)
        values.push_back(run.cpuSeconds);
    return Median(values);
}

double PeakMiB(const FolderRow& row)
{
    return PeakMiB(row.runs);
}

double MiB(std::uint64_t bytes)
{
    return double(bytes) / (1024 * 1024);
}

const FolderRow* Find(const FolderResults& results, const std::string& folder, FolderMethod method)
{
    for (const FolderRow& row : results.rows)
        if (row.folder == folder && row.method == method && !row.runs.empty())
            return &row;
    return nullptr;
}

// The folders in the order they were run.
std::vector<std::string> Folders(const FolderResults& results)
{
    std::vector<std::string> folders;
    for (const FolderRow& row : results.rows)
        if (std::find(folders.begin(), folders.end(), row.folder) == folders.end())
            folders.push_back(row.folder);
    return folders;
}

struct Bar {
    std::string name;
    bool measured = false;
    bool met = false;
    std::string figures;
};

std::vector<Bar> Bars(const FolderResults& results)
{
    std::vector<Bar> bars;
    const std::vector<std::string> folders = Folders(results);
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::string& folder = folders[i];
        const FolderRow* one = Find(results, folder, FolderMethod::OursOneJob);
        const FolderRow* all = Find(results, folder, FolderMethod::OursAllJobs);
        // The parallel and ImageMagick bars are set on the first folder, the large baseline photographs; the
        // vipsthumbnail bar on every baseline folder; memory on every folder.
        if (i == 0) {
            Bar efficiency{folder + ": parallel efficiency", one && all, false, ""};
            if (efficiency.measured) {
                const double value = MedianSeconds(*one) / MedianSeconds(*all) / all->jobs;
                efficiency.met = value >= kEfficiencyBar;
                efficiency.figures = Format("%.2f", value) + " of " + std::to_string(all->jobs) +
                                     " x the one-job throughput (bar " + Format("%.2f", kEfficiencyBar) + ")";
            }
            bars.push_back(efficiency);
        }
        if (all && all->againstVips) {
            const FolderRow* vipsOne = Find(results, folder, FolderMethod::VipsOneProcess);
            const FolderRow* vipsEach = Find(results, folder, FolderMethod::VipsPerFile);
            Bar vips{folder + ": no slower than the fastest vipsthumbnail way", all && (vipsOne || vipsEach), false,
                     ""};
            if (vips.measured) {
                double fastest = INFINITY;
                for (const FolderRow* row : {vipsOne, vipsEach})
                    if (row)
                        fastest = std::min(fastest, MedianSeconds(*row));
                const double ours = MedianSeconds(*all);
                vips.met = ours <= fastest;
                vips.figures = Format("%.2f", ours) + " s against " + Format("%.2f", fastest) + " s (" +
                               Format("%.2f", ours / fastest) + " x)";
            }
            bars.push_back(vips);
        }
        if (i == 0) {
            const FolderRow* magick = Find(results, folder, FolderMethod::ImageMagickPerFile);
            Bar im{folder + ": faster than ImageMagick", all && magick, false, ""};
            if (im.measured) {
                const double ours = MedianSeconds(*all);
                const double theirs = MedianSeconds(*magick);
                im.met = ours < theirs;
                im.figures = Format("%.2f", ours) + " s against " + Format("%.2f", theirs) + " s (" +
                             Format("%.2f", ours / theirs) + " x)";
            }
            bars.push_back(im);
        }
        for (const FolderRow* row : {one, all}) {
            if (!row)
                continue;
            Bar memory{folder + ": peak memory of " + FolderMethodName(row->method), true, false, ""};
            const double bound = MiB(row->singleFileBound) * row->jobs;
            memory.met = PeakMiB(*row) <= bound;
            memory.figures = Format("%.1f", PeakMiB(*row)) + " MiB against " + std::to_string(row->jobs) + " x " +
                             Format("%.1f", MiB(row->singleFileBound)) + " MiB = " + Format("%.1f", bound) + " MiB";
            bars.push_back(memory);
        }
    }
    return bars;
}

}  // namespace

bool FolderBarsMet(const FolderResults& results)
{
    for (const Bar& bar : Bars(results))
        if (!bar.measured || !bar.met)
            return false;
    return !results.rows.empty();
}

std::string FormatFolderReport(const FolderResults& results)
{
    std::ostringstream out;
    out << "## A folder at a time\n\n"
        << "Each folder holds copies of one photograph; every method makes the 640 thumbnails of the whole folder as "
           "whole processes, the methods taking turns in each round. Medians of "
        << results.runs << " counted rounds; " << results.cores << " cores available.\n\n"
        << "| folder | method | command | jobs | time s | photos/s | CPU s | peak RSS MiB | RSS bound MiB |\n"
        << "|---|---|---|---:|---:|---:|---:|---:|---:|\n";
    for (const FolderRow& row : results.rows) {
        out << "| " << row.folder << " | " << FolderMethodName(row.method) << " | `" << row.command << "` | "
            << row.jobs << " | ";
        if (row.runs.empty()) {
            out << (row.skipped.empty() ? "no run" : row.skipped) << " | | | | |\n";
            continue;
        }
        const double seconds = MedianSeconds(row);
        out << Format("%.2f", seconds) << " | " << Format("%.1f", row.files / seconds) << " | "
            << Format("%.2f", MedianCpu(row)) << " | " << Format("%.1f", PeakMiB(row)) << " | "
            << (row.singleFileBound ? Format("%.1f", MiB(row.singleFileBound) * row.jobs) : "") << " |\n";
    }
    out << "\nPeak RSS is ru_maxrss from wait4: for the xargs ways the largest single process among them. The "
           "bound for ours is the jobs times the one-photograph bound of the table above (with libjpeg's "
           "coefficient buffer for progressive files).\n\n";
    for (const std::string& note : results.notes)
        out << "- not compared: " << note << "\n";
    if (!results.notes.empty())
        out << "\n";
    for (const Bar& bar : Bars(results))
        out << "- " << bar.name << ": "
            << (!bar.measured ? std::string("not measured") : (bar.met ? "met, " : "MISSED, ") + bar.figures) << "\n";
    for (const std::string& problem : results.problems)
        out << "- problem: " << problem << "\n";
    return out.str();
}
