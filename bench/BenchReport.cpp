/*
 * Builds the benchmark's Markdown report from measured results. Each row of ours is matched by
 * file and size to its floor row. Its median ratio to the floor is held against a time bar, and
 * its peak RSS against its memory bound. The same checks decide the per-row verdict, the table
 * cells, the list of misses and BarMet. FormatBenchReport writes its sections in a fixed order:
 * machine facts, the main table, phases, an optional folder report, start-up, verdict and
 * problems. Nothing is kept between calls.
 */
#include "bench/BenchReport.h"

#include "bench/FolderReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

namespace {

// Photographs of several megapixels: our path within these factors of the floor, which decodes every row in
// full. Passing over the rows no thumbnail row takes is what brings colour pictures below it; grey ones are read
// whole for their dithering.
constexpr double kBaselineBar = 0.85;
constexpr double kProgressiveBar = 0.95;
constexpr double kGreyBar = 1.02;
// Smaller ones, where reading the file and the durable write weigh more against a short floor: within what a
// path reaches that adds only those steps to the floor ("least x floor"), plus this.
constexpr double kSmallPhotoMargin = 0.05;
// At this pixel count or above, a row uses the fixed bars by coding; below it, TimeBar derives a
// bar from the floor.
constexpr std::uint64_t kLargePhotoPixels = 4000000;

// Collects one field from each run of the row, in run order, and hands the list to Median.
double MedianOf(const BenchRow& row, const std::function<double(const Measurement&)>& field)
{
    std::vector<double> values;
    for (const Measurement& m : row.runs)
        values.push_back(field(m));
    return Median(values);
}

double PeakMiB(const BenchRow& row)
{
    return PeakMiB(row.runs);
}

bool MemoryMet(const BenchRow& row)
{
    // PeakMiB reports mebibytes while memoryBound is in bytes, so the peak is scaled back by 1024
    // twice before the comparison; equal counts as met.
    return PeakMiB(row) * 1024 * 1024 <= double(row.memoryBound);
}

// Rows are paired by file and size. The first row with the asked method wins, or the result is
// null when there is none.
const BenchRow* Find(const BenchResults& results, const BenchRow& like, Method method)
{
    for (const BenchRow& row : results.rows)
        if (row.file == like.file && row.size == like.size && row.method == method)
            return &row;
    return nullptr;
}

// The ratio of a path that added to the floor nothing but the two steps the floor leaves out and no program
// making this file can skip: reading the file and the durable write. (The picking of thumbnail pixels is part
// of our draw, which the floor's decode stands against.)
double LeastRatio(const BenchRow& ours, const BenchRow& floor)
{
    // Runs are paired by index, up to the shorter row. Example: a floor run of 1.00 s with load
    // 0.10 s and writeAlone 0.05 s gives 1.15.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.runs.size() && i < floor.runs.size(); ++i) {
        const ThumbnailPathTimes& t = ours.runs[i].path;
        ratios.push_back((floor.runs[i].seconds + t.load + t.writeAlone) / floor.runs[i].seconds);
    }
    return Median(ratios);
}

// The time bar of one row of ours, as a ratio to the floor; NaN when the floor was not measured.
double TimeBar(const BenchResults& results, const BenchRow& ours)
{
    // Example: a 12,000,000-pixel baseline photograph gets 0.85, whatever the floor took. A
    // 1,000,000-pixel one with least x floor 1.15 gets 1.20. CMYK falls out of the switch and
    // takes the floor-derived bar at any size.
    if (ours.pixels >= kLargePhotoPixels)
        switch (ours.coding) {
        case PhotoCoding::Baseline:
            return kBaselineBar;
        case PhotoCoding::Progressive:
            return kProgressiveBar;
        case PhotoCoding::Grey:
            return kGreyBar;
        case PhotoCoding::Cmyk:  // only in the colour section, which has its own bar
            break;
        }
    const BenchRow* floor = Find(results, ours, Method::Floor);
    // A NaN bar makes the comparison in TimeMet false, so an unmeasured floor counts as a missed
    // time.
    if (!floor || floor->runs.empty())
        return std::nan("");
    return LeastRatio(ours, *floor) + kSmallPhotoMargin;
}

bool TimeMet(const BenchResults& results, const BenchRow& row)
{
    // The median of the runs' ratioToFloor is held against the bar; reaching it exactly counts as
    // met.
    return MedianOf(row, [](const Measurement& m) { return m.ratioToFloor; }) <= TimeBar(results, row);
}

std::string Verdict(const BenchResults& results, const BenchRow& row)
{
    // Only measured rows of ours get a verdict; other rows leave the cell empty. Both misses may
    // be joined, as "time MISSED, memory MISSED".
    if (row.method != Method::Ours || row.runs.empty())
        return "";
    std::string verdict;
    if (!TimeMet(results, row))
        verdict = "time MISSED";
    if (!MemoryMet(row))
        verdict += verdict.empty() ? "memory MISSED" : ", memory MISSED";
    return verdict.empty() ? "met" : verdict;
}

// The fastest run against the floor's fastest: what is left when the machine's other work is taken out.
std::string BestRatio(const BenchResults& results, const BenchRow& row)
{
    const BenchRow* floor = Find(results, row, Method::Floor);
    // Returns empty for floor rows and when the floor has no runs. fastest reads front() of the
    // row, which MainTable reaches only after it has skipped rows without runs.
    if (row.method == Method::Floor || !floor || floor->runs.empty())
        return "";
    const auto fastest = [](const BenchRow& r) {
        double best = r.runs.front().seconds;
        for (const Measurement& m : r.runs)
            best = std::min(best, m.seconds);
        return best;
    };
    // Printed to two places: a fastest run of 0.90 s against the floor's 1.00 s reads 0.90.
    return Format("%.2f", fastest(row) / fastest(*floor));
}

void MainTable(std::ostringstream& out, const BenchResults& results)
{
    out << "| file | target | method | time s | process s | CPU s | x floor | x floor, best runs | x floor bar | "
           "peak RSS MiB | RSS bound MiB | bar |\n"
        << "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n";
    // Rows are written in their stored order. A row without runs shows its skip reason, or "no
    // run", then empty cells for the remaining columns.
    for (const BenchRow& row : results.rows) {
        out << "| " << row.file << " | " << row.size << " | " << MethodName(row.method) << " | ";
        if (row.runs.empty()) {
            out << (row.skipped.empty() ? "no run" : row.skipped) << " | | | | | | | | |\n";
            continue;
        }
        // Floor rows show 1.00 by definition; the bar and the RSS bound are filled only for rows
        // of ours.
        out << Format("%.3f", MedianOf(row, [](const Measurement& m) { return m.seconds; })) << " | "
            << Format("%.3f", MedianOf(row, [](const Measurement& m) { return m.processSeconds; })) << " | "
            << Format("%.3f", MedianOf(row, [](const Measurement& m) { return m.cpuSeconds; })) << " | "
            << (row.method == Method::Floor
                    ? std::string("1.00")
                    : Format("%.2f", MedianOf(row, [](const Measurement& m) { return m.ratioToFloor; })))
            << " | " << BestRatio(results, row) << " | "
            << (row.method == Method::Ours ? Format("%.2f", TimeBar(results, row)) : "") << " | "
            << Format("%.1f", PeakMiB(row)) << " | "
            << (row.method == Method::Ours ? Format("%.1f", double(row.memoryBound) / (1024 * 1024)) : "") << " | "
            << Verdict(results, row) << " |\n";
    }
}

double RatioWithoutWrite(const BenchRow& ours, const BenchRow& floor)
{
    std::vector<double> ratios;
    // Takes the durable write out of our total before dividing by the paired floor run. A total of
    // 1.20 s, writeAlone 0.05 s and a floor of 1.00 s give 1.15.
    for (std::size_t i = 0; i < ours.runs.size() && i < floor.runs.size(); ++i)
        ratios.push_back((ours.runs[i].path.total - ours.runs[i].path.writeAlone) / floor.runs[i].seconds);
    return Median(ratios);
}

void PhaseTable(std::ostringstream& out, const BenchResults& results)
{
    out << "| file | target | floor decode | floor encode | load | draw | preview | "
           "save | encode alone | durable write alone | x floor without the write | least x floor |\n"
        << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const BenchRow& ours : results.rows) {
        const BenchRow* floor = Find(results, ours, Method::Floor);
        // Only rows of ours with measured runs and a measured floor get a phase line.
        if (ours.method != Method::Ours || ours.runs.empty() || !floor || floor->runs.empty())
            continue;
        // Takes a pointer to a ThumbnailPathTimes member, so one helper gives the median of load,
        // draw, preview, save, encodeAlone or writeAlone.
        const auto median = [&ours](double ThumbnailPathTimes::*field) {
            return MedianOf(ours, [field](const Measurement& m) { return m.path.*field; });
        };
        out << "| " << ours.file << " | " << ours.size << " | "
            << Format("%.4f", MedianOf(*floor, [](const Measurement& m) { return m.floor.decode; })) << " | "
            << Format("%.4f", MedianOf(*floor, [](const Measurement& m) { return m.floor.encode; })) << " | "
            << Format("%.4f", median(&ThumbnailPathTimes::load)) << " | "
            << Format("%.4f", median(&ThumbnailPathTimes::draw)) << " | "
            << Format("%.4f", median(&ThumbnailPathTimes::preview)) << " | "
            << Format("%.4f", median(&ThumbnailPathTimes::save)) << " | "
            << Format("%.4f", median(&ThumbnailPathTimes::encodeAlone)) << " | "
            << Format("%.4f", median(&ThumbnailPathTimes::writeAlone)) << " | "
            << Format("%.2f", RatioWithoutWrite(ours, *floor)) << " | " << Format("%.2f", LeastRatio(ours, *floor))
            << " |\n";
    }
}

// One line per row that missed, with the figures that tell where the difference lies.
void Misses(std::ostringstream& out, const BenchResults& results)
{
    out << "Our path missed the bar; row by row:\n\n";
    for (const BenchRow& ours : results.rows) {
        if (ours.method != Method::Ours)
            continue;
        out << "- " << ours.file << " at " << ours.size << ": ";
        const BenchRow* floor = Find(results, ours, Method::Floor);
        if (ours.runs.empty() || !floor || floor->runs.empty()) {
            out << "not measured" << (ours.skipped.empty() ? "" : " (" + ours.skipped + ")") << "\n";
            continue;
        }
        // Met rows are listed too, so every row of ours has one line.
        if (TimeMet(results, ours) && MemoryMet(ours)) {
            out << "met\n";
            continue;
        }
        std::vector<std::string> parts;
        // The time line gives the median ratio, the bar, the ratio without the write and least x
        // floor. From these a reader can tell whether the durable write or the rest lies over the
        // bar.
        if (!TimeMet(results, ours))
            parts.push_back("time " +
                            Format("%.2f", MedianOf(ours, [](const Measurement& m) { return m.ratioToFloor; })) +
                            " x floor against a bar of " + Format("%.2f", TimeBar(results, ours)) + ", " +
                            Format("%.2f", RatioWithoutWrite(ours, *floor)) +
                            " without the durable write; the floor with only reading and durable write "
                            "added is already " +
                            Format("%.2f", LeastRatio(ours, *floor)));
        if (!MemoryMet(ours))
            parts.push_back("peak RSS " + Format("%.1f", PeakMiB(ours)) + " MiB against a bound of " +
                            Format("%.1f", double(ours.memoryBound) / (1024 * 1024)) + " MiB, the floor's own peak " +
                            Format("%.1f", PeakMiB(*floor)) + " MiB");
        // A row that misses both gets the two parts joined by "; ".
        for (std::size_t i = 0; i < parts.size(); ++i)
            out << (i ? "; " : "") << parts[i];
        out << "\n";
    }
}

}  // namespace

bool BarMet(const BenchResults& results)
{
    // A row of ours without runs fails the whole bar, as does any row that misses time or memory.
    // With no rows of ours at all, the bar is met.
    for (const BenchRow& row : results.rows)
        if (row.method == Method::Ours && (row.runs.empty() || !TimeMet(results, row) || !MemoryMet(row)))
            return false;
    return true;
}

std::string FormatBenchReport(const BenchResults& results)
{
    std::ostringstream out;
    // The header names the command line and the counts of runs and warm-up rounds, so the medians
    // can be read against them.
    out << "# Benchmark results\n\n"
        << "Written by `tolvaner-bench` (" << results.commandLine << "). Medians of " << results.runs
        << " counted runs per row after " << results.warmup << " warm-up round(s).\n\n";
    // One bullet per machine fact, in stored order.
    for (const auto& [name, value] : results.machine.facts)
        out << "- " << name << ": " << value << "\n";

    out << "\n## Thumbnail path against the floor\n\n";
    MainTable(out, results);
    // The bar figures in this text come from the same constants TimeBar uses, so the explanation
    // follows them.
    out << "\n- **floor**: libjpeg alone, with the program's settings: the full-size decode from memory into a plain "
           "buffer, then the encode of an equal-size thumbnail into memory; nothing else.\n"
           "- **ours**: the engine's own steps, as the thumbnail command runs them after its dialog: load, "
           "DrawThumbnail (the size, then libjpeg's rows decoded and sampled straight into the thumbnail in one "
           "pass, rows no thumbnail row takes passed over; no full-size bitmap), the window's preview copy, "
           "SaveThumbnail (the take-over, then the save beside the source: temporary file, fsync, rename).\n"
           "- Both are timed inside a child process of their own; the tools as whole processes (process s), "
           "start-up included. Peak RSS is the largest of the runs: for the floor and "
           "ours the child's own high-water mark (VmHWM, read at its end), for the tools ru_maxrss from wait4 "
           "(which may include a few MB of the benchmark's own memory, inherited through fork).\n"
           "- x floor is the median of the ratios of runs made back to back; best runs, the fastest run against the "
           "floor's fastest, is less swayed by other work on the machine. The bar for ours: x floor at most "
        << Format("%.2f", kBaselineBar) << " (baseline), " << Format("%.2f", kProgressiveBar) << " (progressive) and "
        << Format("%.2f", kGreyBar)
        << " (grey) for photographs of several megapixels, and for smaller ones at most least x floor (see the phases) "
           "+ "
        << Format("%.2f", kSmallPhotoMargin)
        << "; peak RSS at most file + libjpeg's working rows (64 rows of 4 bytes a pixel) + its whole-image "
           "coefficient buffer for a file of several scans + twice the thumbnail (4 bytes a pixel) + 20 MB "
           "(10^6 bytes; the table shows MiB).\n";

    out << "\n## Phases (median seconds)\n\n";
    PhaseTable(out, results);
    out << "\nload, draw (DrawThumbnail: the size, then decode and sampling in one pass), preview and save "
           "(SaveThumbnail: the take-over, which releases the file's bytes, then the save) are the steps of ours; "
           "encode alone and "
           "durable write alone split its save and are measured after it, on the same thumbnail. least x floor is "
           "what a path would reach that added to the floor only the steps the floor leaves out and no program "
           "making this file can skip: reading the file (load) and the durable write.\n";

    // The folder section appears only when the folder benchmark produced rows.
    if (!results.folder.rows.empty())
        out << "\n" << FormatFolderReport(results.folder);

    out << "\n## Start-up\n\n";
    if (results.startup.measured) {
        // Lowest and highest launch times give the range; this branch runs only when start-up was
        // measured.
        const auto [lowest, highest] =
            std::minmax_element(results.startup.seconds.begin(), results.startup.seconds.end());
        out << "Launch to the first paint of the splash picture: median "
            << Format("%.3f", Median(results.startup.seconds)) << " s (" << Format("%.3f", *lowest) << " to "
            << Format("%.3f", *highest) << " s over " << results.startup.seconds.size()
            << " launches after one uncounted); the window itself was mapped after a median of "
            << Format("%.3f", Median(results.startup.mapped)) << " s. " << results.startup.note << ".\n";
    } else {
        out << "Start-up " << results.startup.note << ".\n";
    }

    out << "\n## Verdict\n\n";
    // Misses runs only when BarMet failed, and its list names each row of ours, met ones included.
    if (BarMet(results))
        out << "Our path met the bar on every row.\n";
    else
        Misses(out, results);
    // The problems section is left out when nothing was recorded.
    if (!results.problems.empty()) {
        out << "\n## Problems\n\n";
        for (const std::string& problem : results.problems)
            out << "- " << problem << "\n";
    }
    return out.str();
}
