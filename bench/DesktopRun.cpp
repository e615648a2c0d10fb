#include "bench/DesktopRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

#include <jpeglib.h>
#include <malloc.h>

#include "bench/BenchRows.h"
#include "bench/BenchRunner.h"
#include "bench/InTurn.h"
#include "bench/PhotoGenerator.h"
#include "bench/ReferenceThumbnail.h"
#include "codec/JpegErrorManager.h"
#include "files/DesktopThumbnail.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSize = 256;        // the large class of the desktop's cache, the size file managers ask for most
constexpr int kNormalSize = 128;  // the cache's normal class
constexpr const char* kXargs = "/usr/bin/xargs";
constexpr const char* kOurs = "tolvaner-thumb";
constexpr const char* kTheirs = "gdk-pixbuf-thumbnailer";
// Ours to gdk-pixbuf-thumbnailer's wall time, whole processes.
constexpr double kBaselineBar = 0.8;
constexpr double kProgressiveBar = 0.35;
constexpr double kPreviewBar = 0.1;  // a camera's preview of the size asked for spares the decoding
constexpr double kCacheBar = 0.4;
constexpr double kPsnrMargin = 0.5;  // ours may be this much below gdk-pixbuf's
constexpr double kBaselineMemoryMiB = 40;
constexpr double kProgressiveMemoryMiB = 40;  // over libjpeg's coefficient buffer
constexpr int kExifPreviewLongSide = 384;     // fits the 64 KiB of the EXIF segment
constexpr int kMpfPreviewLongSide = 1920;

struct HeaderJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    const std::uint8_t* data;
    std::size_t size;
};

void ReadHeaderStep(void* context)
{
    auto* job = static_cast<HeaderJob*>(context);
    jpeg_create_decompress(&job->cinfo);
    jpeg_mem_src(&job->cinfo, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(&job->cinfo, TRUE);
}

// What libjpeg keeps for a file of several scans until its last: every block of every component, as sampled and
// padded to whole MCUs, of 64 coefficients of 2 bytes. Read from the file's own header.
double CoefficientMiB(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HeaderJob job{};
    job.data = file.data();
    job.size = file.size();
    job.cinfo.err = InitJpegErrorManager(job.error);
    const int code = CallJpeg(job.error, ReadHeaderStep, &job);
    double blocks = 0;
    if (code == 0)
        for (int i = 0; i < job.cinfo.num_components; ++i) {
            const jpeg_component_info& c = job.cinfo.comp_info[i];
            const auto padded = [](JDIMENSION count, int factor) {
                return double((count + JDIMENSION(factor) - 1) / JDIMENSION(factor) * JDIMENSION(factor));
            };
            blocks += padded(c.width_in_blocks, c.h_samp_factor) * padded(c.height_in_blocks, c.v_samp_factor);
        }
    jpeg_destroy_decompress(&job.cinfo);
    if (code != 0)
        throw std::runtime_error("cannot read the header of " + path);
    return blocks * 64 * sizeof(JCOEF) / (1024 * 1024);
}

// This process's anonymous resident pages now (RssAnon), in MiB; NaN when they cannot be read. A forked child's
// ru_maxrss counts them until its exec, so no child's peak falls below this.
double OwnAnonymousMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0)
            return double(std::strtol(line.c_str() + 8, nullptr, 10)) / 1024;
    return std::nan("");
}

// The PNG has the size asked for on its longer side.
std::string CheckThumbnail(const std::string& path)
{
    try {
        const RgbPicture picture = DecodeRgbPngFile(path);
        if (std::max(picture.width, picture.height) != kSize)
            return path + " is " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The desktop's cache file of a photograph in the class's folder, named as the standard names it.
std::string CachePath(const std::string& cache, const std::string& folderClass, const std::string& photo)
{
    return cache + "/thumbnails/" + folderClass + "/" + Md5Hex(FileUri(photo)) + ".png";
}

struct FileMethod {
    DesktopFileRow row;
    TurnMethod turn;
    std::string output;
};

// Both programs on each photograph in turn, round after round, then the quality of the last thumbnails each made.
void MeasureFiles(const std::vector<std::pair<std::string, std::string>>& photos, const DesktopOptions& options,
                  const std::string& gdk, DesktopResults& results)
{
    const std::string size = std::to_string(kSize);
    std::vector<FileMethod> methods;
    for (const auto& [label, source] : photos) {
        const std::string stem = fs::path(source).stem().string();
        for (const bool ours : {true, false}) {
            FileMethod m;
            const char* method = ours ? kOurs : kTheirs;
            m.output = options.directory + "/" + stem + "-" + method + ".png";
            m.row = {label, method, "", {}, std::nan(""), ""};
            if (ours) {
                m.row.command = "tolvaner-thumb --thumbnailer 256 INPUT OUTPUT";
                m.turn.argv = {options.thumbnailer, "--thumbnailer", size, source, m.output};
            } else {
                m.row.command = "gdk-pixbuf-thumbnailer -s 256 INPUT OUTPUT";
                m.turn.argv = {gdk, "-s", size, source, m.output};
            }
            const std::string output = m.output;
            m.turn.prepare = [output] {
                std::error_code ignored;
                fs::remove(output, ignored);
            };
            m.turn.check = [output] { return CheckThumbnail(output); };
            methods.push_back(std::move(m));
        }
    }
    std::vector<TurnMethod*> turns;
    for (FileMethod& m : methods)
        turns.push_back(&m.turn);
    // The photographs' buffers go back to the system first, so that the children's peaks are their own.
    malloc_trim(0);
    results.benchResidentMiB = OwnAnonymousMiB();
    RunInTurn(turns, options.warmup, options.runs, "desktop, one photograph at a time");

    // Quality: each program's last PNG against the full-size picture (the primary image) reduced in double precision
    // to the PNG's own size.
    for (const auto& [label, source] : photos) {
        std::fprintf(stderr, "  reference for %s\n", label.c_str());
        try {
            const RgbPicture full = DecodeRgbFile(source);
            std::map<std::pair<int, int>, std::vector<double>> references;
            for (FileMethod& m : methods) {
                if (m.row.photo != label || !m.turn.failure.empty())
                    continue;
                const RgbPicture thumb = DecodeRgbPngFile(m.output);
                auto& reference = references[{thumb.width, thumb.height}];
                if (reference.empty())
                    reference = LanczosReference(full, thumb.width, thumb.height);
                m.row.psnr = Psnr(thumb, reference);
            }
        } catch (const std::exception& e) {
            results.notes.push_back(label + ": " + e.what());
        }
    }
    for (FileMethod& m : methods) {
        m.row.runs = m.turn.runs;
        if (!m.turn.failure.empty()) {
            m.row.skipped = "failed: " + m.turn.failure;
            m.row.runs.clear();
            if (m.row.method == kOurs)
                results.problems.push_back("desktop, " + m.row.photo + ", " + kOurs + ": " + m.turn.failure);
            else
                results.notes.push_back(m.row.photo + ", " + kTheirs + ": " + m.turn.failure);
        }
        results.files.push_back(m.row);
    }
}

// A folder of copies, half of the baseline photograph, half of the progressive one, in turn; the cache emptied
// before each run. Ours makes both classes in one process; gdk-pixbuf-thumbnailer one file of one class a process,
// as many at once as there are cores.
void MeasureCache(const std::string& baseline, const std::string& progressive, const DesktopOptions& options,
                  const std::string& gdk, DesktopResults& results)
{
    const int copies = options.smoke ? 4 : options.copies;
    const std::string folder = options.directory + "/folder";
    const std::string cache = options.directory + "/cache";
    const std::string list = options.directory + "/folder.list";
    fs::create_directories(folder);
    std::vector<std::string> sources;
    for (int i = 1; i <= copies; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo-%04d.jpg", i);
        fs::copy_file(i % 2 ? baseline : progressive, folder + name);
        sources.push_back(folder + name);
    }
    {
        std::ofstream out(list, std::ios::binary);
        for (const std::string& source : sources)
            for (const auto& [folderClass, size] :
                 {std::pair<std::string, int>{"normal", kNormalSize}, std::pair<std::string, int>{"large", kSize}})
                out << "-s" << '\0' << size << '\0' << source << '\0' << CachePath(cache, folderClass, source) << '\0';
    }
    results.folder = std::to_string(copies) + " photographs, copies of " + results.baseline + " and " +
                     results.progressive + " in turn";
    const std::string cores = std::to_string(results.cores);
    const std::vector<std::string> environment = {"XDG_CACHE_HOME=" + cache};
    const auto check = [cache, sources]() -> std::string {
        for (const std::string& source : sources)
            for (const char* folderClass : {"normal", "large"})
                if (!fs::exists(CachePath(cache, folderClass, source)))
                    return "no " + std::string(folderClass) + " thumbnail of " + source + " in the cache";
        return "";
    };

    DesktopCacheRow ours{"tolvaner-thumb, default jobs", "tolvaner-thumb --desktop-cache -r FOLDER", {}, ""};
    DesktopCacheRow theirs{"gdk-pixbuf-thumbnailer, xargs -P " + cores,
                           "xargs -0 -P " + cores + " -n 4 gdk-pixbuf-thumbnailer -s 128 and 256 FILE CACHED",
                           {},
                           ""};
    TurnMethod oursTurn;
    oursTurn.argv = {options.thumbnailer, "--desktop-cache", "-r", folder};
    oursTurn.environment = environment;
    oursTurn.prepare = [cache] { fs::remove_all(cache); };
    oursTurn.check = check;
    TurnMethod theirsTurn;
    theirsTurn.argv = {kXargs, "-0", "-a", list, "-P", cores, "-n", "4", gdk};
    theirsTurn.environment = environment;
    // gdk-pixbuf-thumbnailer writes where it is told and makes no folder.
    theirsTurn.prepare = [cache] {
        fs::remove_all(cache);
        fs::create_directories(cache + "/thumbnails/normal");
        fs::create_directories(cache + "/thumbnails/large");
    };
    theirsTurn.check = check;

    // Until tolvaner-thumb has the option, only gdk-pixbuf's figure is measured.
    const ChildRun help = RunChild({options.thumbnailer, "--help"}, {}, true);
    std::vector<TurnMethod*> turns;
    if (help.output.find("--desktop-cache") == std::string::npos)
        ours.skipped = "not measured: this tolvaner-thumb has no --desktop-cache";
    else
        turns.push_back(&oursTurn);
    turns.push_back(&theirsTurn);
    malloc_trim(0);
    RunInTurn(turns, options.warmup, options.runs, "desktop, the cache of a folder");

    if (ours.skipped.empty()) {
        ours.runs = oursTurn.runs;
        if (!oursTurn.failure.empty()) {
            ours.skipped = "failed: " + oursTurn.failure;
            ours.runs.clear();
            results.problems.push_back("desktop cache, " + ours.method + ": " + oursTurn.failure);
        }
    }
    theirs.runs = theirsTurn.runs;
    if (!theirsTurn.failure.empty()) {
        theirs.skipped = "failed: " + theirsTurn.failure;
        theirs.runs.clear();
        results.notes.push_back("desktop cache, " + theirs.method + ": " + theirsTurn.failure);
    }
    results.cache = {ours, theirs};
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::remove_all(cache, ignored);
    fs::remove(list, ignored);
}

PhotoRecipe LargestBaseline(bool smoke)
{
    PhotoRecipe photo;
    for (const PhotoRecipe& candidate : BenchPhotos(smoke))
        if (candidate.coding == PhotoCoding::Baseline && candidate.width >= photo.width)
            photo = candidate;
    return photo;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

}  // namespace

DesktopResults RunDesktopBenchmark(const DesktopOptions& options)
{
    DesktopResults results;
    results.cores = CoresAvailable();
    results.runs = options.runs;
    const std::string gdk = FindOnPath(kTheirs);
    if (gdk.empty()) {
        results.skipped = "gdk-pixbuf-thumbnailer is not installed (Debian package libgdk-pixbuf2.0-bin)";
        return results;
    }
    // The photograph generator's largest baseline picture, the same scene progressive, and with a camera's previews.
    const PhotoRecipe baseline = LargestBaseline(options.smoke);
    PhotoRecipe progressive = baseline;
    progressive.coding = PhotoCoding::Progressive;
    progressive.label = Replaced(baseline.label, "baseline", "progressive");
    const int mpfLongSide = std::min(kMpfPreviewLongSide, std::max(baseline.width, baseline.height) / 2);
    results.baseline = baseline.label;
    results.progressive = progressive.label;
    results.previews = baseline.label + ", previews " + std::to_string(kExifPreviewLongSide) + " (EXIF) and " +
                       std::to_string(mpfLongSide) + " (MPF)";
    const std::string baselinePath = options.directory + "/baseline.jpg";
    const std::string progressivePath = options.directory + "/progressive.jpg";
    const std::string previewsPath = options.directory + "/previews.jpg";
    std::fprintf(stderr, "desktop: %s, %s and %s\n", results.baseline.c_str(), results.progressive.c_str(),
                 results.previews.c_str());
    try {
        WritePhoto(baseline, baselinePath);
        WritePhoto(progressive, progressivePath);
        WritePhotoWithPreviews(baseline, previewsPath, kExifPreviewLongSide, mpfLongSide);
        results.progressiveCoefficientsMiB = CoefficientMiB(progressivePath);
    } catch (const std::exception& e) {
        results.problems.push_back(std::string("desktop: the photographs cannot be made: ") + e.what());
        return results;
    }
    MeasureFiles(
        {{results.baseline, baselinePath}, {results.progressive, progressivePath}, {results.previews, previewsPath}},
        options, gdk, results);
    MeasureCache(baselinePath, progressivePath, options, gdk, results);
    return results;
}

namespace {

double Ratio(const DesktopFileRow& ours, const DesktopFileRow& theirs)
{
    return ours.skipped.empty() && theirs.skipped.empty() ? MedianWall(ours.runs) / MedianWall(theirs.runs)
                                                          : std::nan("");
}

std::string Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

}  // namespace

std::string FormatDesktopReport(const DesktopResults& results)
{
    std::ostringstream out;
    out << "\n## The desktop's thumbnailer: tolvaner-thumb --thumbnailer against gdk-pixbuf-thumbnailer\n\n";
    if (!results.skipped.empty()) {
        out << "Not run: " << results.skipped << ".\n";
        return out.str();
    }
    out << "Each photograph as a whole process at size 256 into a PNG, as a file manager runs a thumbnailer (median "
           "of "
        << results.runs
        << " runs, every method in turn each round). PSNR: the PNG against the full-size picture (the primary image) "
           "reduced by a Lanczos-3 filter in double precision. libjpeg's coefficient buffer for the progressive "
           "photograph, from its header: "
        << Format("%.1f", results.progressiveCoefficientsMiB)
        << " MiB. Peak MiB is ru_maxrss from wait4, which counts the benchmark's own anonymous pages shared until "
           "the exec ("
        << Format("%.1f", results.benchResidentMiB) << " MiB here): no figure falls below it.\n\n"
        << "| photograph | method | command | wall s | CPU s | peak MiB | PSNR dB | tolvaner / gdk-pixbuf | bar |\n"
        << "|---|---|---|---:|---:|---:|---:|---:|---:|\n";
    std::vector<std::string> bars;
    for (std::size_t i = 0; i < results.files.size(); ++i) {
        const DesktopFileRow& row = results.files[i];
        double ratio = std::nan("");
        double bar = 0;
        if (row.method == kOurs && i + 1 < results.files.size()) {
            const DesktopFileRow& theirs = results.files[i + 1];
            ratio = Ratio(row, theirs);
            bar = row.photo == results.baseline      ? kBaselineBar
                  : row.photo == results.progressive ? kProgressiveBar
                                                     : kPreviewBar;
            if (std::isnan(ratio))
                bars.push_back("not measured: " + row.photo + ", tolvaner to gdk-pixbuf");
            else
                bars.push_back(Verdict(ratio <= bar) + ": " + row.photo + ", tolvaner " + Format("%.2f", ratio) +
                               " x gdk-pixbuf (bar " + Format("%.2f", bar) + ")");
            if (row.photo != results.previews) {
                if (std::isnan(row.psnr) || std::isnan(theirs.psnr))
                    bars.push_back("not measured: PSNR " + row.photo);
                else
                    bars.push_back(Verdict(row.psnr >= theirs.psnr - kPsnrMargin) + ": PSNR " + row.photo + " " +
                                   Format("%.2f", row.psnr) + " dB against gdk-pixbuf's " +
                                   Format("%.2f", theirs.psnr) + " dB (at most " + Format("%.1f", kPsnrMargin) +
                                   " below)");
            }
            const double peak = PeakMiB(row.runs);
            if (row.photo == results.baseline)
                bars.push_back(std::isnan(peak) ? "not measured: memory " + row.photo
                                                : Verdict(peak <= kBaselineMemoryMiB) + ": memory " + row.photo + " " +
                                                      Format("%.1f", peak) + " MiB (bar " +
                                                      Format("%.0f", kBaselineMemoryMiB) + ")");
            if (row.photo == results.progressive) {
                const double memoryBar = results.progressiveCoefficientsMiB + kProgressiveMemoryMiB;
                bars.push_back(std::isnan(peak) ? "not measured: memory " + row.photo
                                                : Verdict(peak <= memoryBar) + ": memory " + row.photo + " " +
                                                      Format("%.1f", peak) + " MiB, libjpeg's coefficients " +
                                                      Format("%.1f", results.progressiveCoefficientsMiB) +
                                                      " MiB (bar: those + " + Format("%.0f", kProgressiveMemoryMiB) +
                                                      " = " + Format("%.1f", memoryBar) + ")");
            }
        }
        out << "| " << row.photo << " | " << row.method << " | `" << row.command << "` | "
            << (row.skipped.empty() ? Format("%.3f", MedianWall(row.runs)) : row.skipped) << " | "
            << Format("%.3f", MedianCpu(row.runs)) << " | " << Format("%.1f", PeakMiB(row.runs)) << " | "
            << Format("%.2f", row.psnr) << " | " << Format("%.2f", ratio) << " | "
            << (bar > 0 ? Format("%.2f", bar) : "") << " |\n";
    }
    if (results.cache.size() == 2) {
        const DesktopCacheRow& ours = results.cache[0];
        const DesktopCacheRow& theirs = results.cache[1];
        out << "\nThe desktop's cache (normal 128 and large 256) of a folder of " << results.folder
            << "; every copy is a file of its own to both programs, with its own name and cache entries. "
               "XDG_CACHE_HOME "
               "is a folder of the benchmark's, emptied before each run; "
            << results.cores << " cores, median of " << results.runs << " runs, both in turn each round.\n\n"
            << "| method | command | wall s | CPU s | peak MiB | tolvaner / gdk-pixbuf | bar |\n"
            << "|---|---|---:|---:|---:|---:|---:|\n";
        const double ratio = ours.skipped.empty() && theirs.skipped.empty()
                                 ? MedianWall(ours.runs) / MedianWall(theirs.runs)
                                 : std::nan("");
        for (const DesktopCacheRow* row : {&ours, &theirs})
            out << "| " << row->method << " | `" << row->command << "` | "
                << (row->skipped.empty() ? Format("%.3f", MedianWall(row->runs)) : row->skipped) << " | "
                << Format("%.3f", MedianCpu(row->runs)) << " | " << Format("%.1f", PeakMiB(row->runs)) << " | "
                << (row == &ours ? Format("%.2f", ratio) : "") << " | "
                << (row == &ours ? Format("%.2f", kCacheBar) : "") << " |\n";
        if (!ours.skipped.empty())
            bars.push_back(ours.skipped.rfind("not measured", 0) == 0
                               ? ours.skipped + " (the desktop cache)"
                               : "not measured: the desktop cache, " + ours.skipped);
        else if (std::isnan(ratio))
            bars.push_back("not measured: the desktop cache, gdk-pixbuf-thumbnailer " + theirs.skipped);
        else
            bars.push_back(Verdict(ratio <= kCacheBar) + ": the desktop cache, tolvaner " + Format("%.2f", ratio) +
                           " x gdk-pixbuf (bar " + Format("%.2f", kCacheBar) + ")");
    }
    out << "\nBars (the PSNR of the photograph with previews has none):\n\n";
    for (const std::string& bar : bars)
        out << "- " << bar << "\n";
    for (const std::string& note : results.notes)
        out << "- note: " << note << "\n";
    for (const std::string& problem : results.problems)
        out << "- PROBLEM: " << problem << "\n";
    return out.str();
}
