#include "bench/FolderRun.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>

#include "bench/BenchRunner.h"
#include "bench/MemoryBound.h"
#include "codec/JpegHeader.h"
#include "files/FileContents.h"
#include "files/ThumbnailName.h"
#include "thumbnail/ThumbnailSize.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTarget = 640;
constexpr const char* kImageMagick = "/usr/bin/convert";
constexpr const char* kXargs = "/usr/bin/xargs";
constexpr const char* kShell = "/bin/sh";

struct Folder {
    PhotoRecipe photo;
    std::string path;
    std::string list;  // the photographs' paths, NUL-separated, for xargs
    std::vector<std::string> sources;
};

Folder MakeFolder(const PhotoRecipe& photo, const std::string& directory, int copies)
{
    Folder folder{photo, directory + "/" + fs::path(photo.fileName).stem().string(), "", {}};
    fs::create_directory(folder.path);
    const std::string first = folder.path + "/photo-01.jpg";
    WritePhoto(photo, first);
    folder.sources.push_back(first);
    for (int i = 2; i <= copies; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo-%02d.jpg", i);
        fs::copy_file(first, folder.path + name);
        folder.sources.push_back(folder.path + name);
    }
    folder.list = directory + "/" + fs::path(folder.path).filename().string() + ".list";
    std::ofstream list(folder.list, std::ios::binary);
    for (const std::string& source : folder.sources)
        list << source << '\0';
    return folder;
}

// Everything a method wrote goes before the next one runs, so that no method finds another's output.
void RemoveOutputs(const Folder& folder)
{
    const std::set<std::string> sources(folder.sources.begin(), folder.sources.end());
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path))
        if (!sources.count(entry.path().string()))
            fs::remove(entry.path());
}

// Every source has its thumbnail of the right size.
std::string CheckOutputs(const Folder& folder)
{
    const TThumbnailSize expected = ThumbnailSize(kTarget, folder.photo.width, folder.photo.height);
    for (const std::string& source : folder.sources) {
        const std::string output = ThumbnailPath(source);
        try {
            const std::vector<std::uint8_t> bytes = ReadFileContents(output);
            const JpegHeader header = ReadJpegHeader(bytes.data(), bytes.size());
            if (header.width != expected.Width || header.height != expected.Height)
                return output + " has the wrong size";
        } catch (const std::exception& e) {
            return output + ": " + e.what();
        }
    }
    return "";
}

FolderRow Row(const Folder& folder, FolderMethod method, int jobs, std::string command)
{
    FolderRow row;
    row.folder = std::to_string(folder.sources.size()) + " x " + folder.photo.label;
    row.method = method;
    row.jobs = jobs;
    row.files = int(folder.sources.size());
    row.command = std::move(command);
    return row;
}

}  // namespace

const char* FolderMethodName(FolderMethod method)
{
    switch (method) {
    case FolderMethod::OursOneJob:
        return "ours, one job";
    case FolderMethod::OursAllJobs:
        return "ours, default jobs";
    case FolderMethod::VipsOneProcess:
        return "vipsthumbnail, one process";
    case FolderMethod::VipsPerFile:
        return "vipsthumbnail per file, xargs -P";
    case FolderMethod::ImageMagickPerFile:
        return "convert -sample per file, xargs -P";
    }
    return "";
}

FolderResults RunFolderBenchmark(const FolderOptions& options)
{
    FolderResults results;
    results.cores = CoresAvailable();
    results.runs = options.runs;
    const std::string cores = std::to_string(results.cores);
    const std::string size = std::to_string(kTarget);
    const std::string vips = options.tools && !options.smoke ? FindOnPath("vipsthumbnail") : "";
    const bool imageMagick = options.tools && !options.smoke && access(kImageMagick, X_OK) == 0;
    if (options.tools && !options.smoke && vips.empty())
        results.notes.push_back("vipsthumbnail is not installed (Debian package libvips-tools)");
    if (options.tools && !options.smoke && !imageMagick)
        results.notes.push_back("convert is not installed (Debian package imagemagick)");

    std::vector<PhotoRecipe> photos;
    if (options.smoke) {
        photos = BenchPhotos(true);
    } else {
        for (const PhotoRecipe& photo : BenchPhotos(false))
            if (photo.coding != PhotoCoding::Grey)
                photos.push_back(photo);
    }

    for (const PhotoRecipe& photo : photos) {
        const int copies = options.smoke ? 2 : photo.width >= 6000 ? options.copies : options.smallCopies;
        std::fprintf(stderr, "generating %d copies of %s\n", copies, photo.label.c_str());
        const Folder folder = MakeFolder(photo, options.directory, copies);
        const TThumbnailSize thumbnail = ThumbnailSize(kTarget, photo.width, photo.height);
        const std::uint64_t bound =
            SingleFileMemoryBound(photo, fs::file_size(folder.sources.front()), thumbnail.Width, thumbnail.Height);

        struct Method {
            FolderRow row;
            std::vector<std::string> argv;
            bool ours;
        };
        std::vector<Method> methods;
        methods.push_back({Row(folder, FolderMethod::OursOneJob, 1, "tolvaner-thumb -q -j 1 -s 640 FOLDER"),
                           {options.thumbnailer, "-q", "-j", "1", "-s", size, folder.path},
                           true});
        methods.push_back({Row(folder, FolderMethod::OursAllJobs, results.cores, "tolvaner-thumb -q -s 640 FOLDER"),
                           {options.thumbnailer, "-q", "-s", size, folder.path},
                           true});
        if (!vips.empty()) {
            std::vector<std::string> all = {vips, "-s", size};
            all.insert(all.end(), folder.sources.begin(), folder.sources.end());
            methods.push_back({Row(folder, FolderMethod::VipsOneProcess, 1, "vipsthumbnail -s 640 FILES"), all, false});
            methods.push_back({Row(folder, FolderMethod::VipsPerFile, results.cores,
                                   "xargs -0 -P " + cores + " -n 1 vipsthumbnail -s 640"),
                               {kXargs, "-0", "-a", folder.list, "-P", cores, "-n", "1", vips, "-s", size},
                               false});
        }
        if (imageMagick)
            methods.push_back(
                {Row(folder, FolderMethod::ImageMagickPerFile, results.cores,
                     "xargs -0 -P " + cores + " -n 1 convert FILE -sample 640x640 OUT"),
                 {kXargs, "-0", "-a", folder.list, "-P", cores, "-n", "1", kShell, "-c",
                  std::string(kImageMagick) + " \"$1\" -sample " + size + "x" + size + " \"$1.magick.jpg\"", "magick"},
                 false});
        for (Method& method : methods) {
            if (method.ours)
                method.row.singleFileBound = bound;
            method.row.againstVips = photo.coding == PhotoCoding::Baseline;
        }

        for (int round = 0; round < options.warmup + options.runs; ++round) {
            std::fprintf(stderr, "  folder of %s, round %d of %d\n", photo.label.c_str(), round + 1,
                         options.warmup + options.runs);
            for (Method& method : methods) {
                if (!method.row.skipped.empty())
                    continue;
                RemoveOutputs(folder);
                const ChildRun run = RunChild(method.argv, {}, true);
                if (!run.succeeded) {
                    method.row.skipped = "failed: " + run.failure;
                    if (method.ours)
                        results.problems.push_back(method.row.folder + ", " + FolderMethodName(method.row.method) +
                                                   ": " + run.failure);
                    continue;
                }
                if (method.ours) {
                    if (const std::string wrong = CheckOutputs(folder); !wrong.empty()) {
                        method.row.skipped = "wrong output";
                        results.problems.push_back(wrong);
                        continue;
                    }
                }
                if (round >= options.warmup)
                    method.row.runs.push_back(run);
            }
        }
        RemoveOutputs(folder);
        for (Method& method : methods) {
            if (!method.row.skipped.empty())
                method.row.runs.clear();
            results.rows.push_back(method.row);
        }
        std::error_code ignored;
        fs::remove_all(folder.path, ignored);
        fs::remove(folder.list, ignored);
    }
    return results;
}
