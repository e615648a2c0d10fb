#include "bench/MetadataRun.h"

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "bench/BenchRows.h"
#include "bench/PhotoGenerator.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMetadataBar = 1.15;  // --keep-metadata to the same run without it

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a camera and a photographer's editor write: EXIF with exposure, lens, GPS and a 160 x 107 preview in IFD1,
// XMP with rights and location, IPTC with the copyright. Written into the file at path by exiv2.
void AddCameraMetadata(const std::string& path, const std::string& previewPath)
{
    WritePhoto({"preview", "preview.jpg", 160, 107, PhotoCoding::Baseline}, previewPath);
    const std::vector<std::uint8_t> preview = ReadBytes(previewPath);
    const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path).release());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Camera Maker";
    exif["Exif.Image.Model"] = "Model 24";
    exif["Exif.Image.Orientation"] = std::uint16_t(1);
    exif["Exif.Image.Artist"] = "Ann Example";
    exif["Exif.Image.Copyright"] = "Ann Example 2024";
    exif["Exif.Image.Software"] = "Firmware 1.2";
    exif["Exif.Image.DateTime"] = "2024:05:01 12:00:00";
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 12:00:00";
    exif["Exif.Photo.ExposureTime"] = "1/250";
    exif["Exif.Photo.FNumber"] = "56/10";
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(200);
    exif["Exif.Photo.FocalLength"] = "35/1";
    exif["Exif.Photo.LensModel"] = "35mm F1.8";
    exif["Exif.Photo.PixelXDimension"] = std::uint32_t(1224);
    exif["Exif.Photo.PixelYDimension"] = std::uint32_t(816);
    exif["Exif.Photo.UserComment"] = std::string(512, ' ');
    exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "59/1 54/1 1234/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "10/1 45/1 0/1";
    exif["Exif.GPSInfo.GPSAltitude"] = "120/1";
    Exiv2::ExifThumb(exif).setJpegThumbnail(preview.data(), static_cast<long>(preview.size()));
    image->setExifData(exif);
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.rights"] = "Ann Example 2024";
    xmp["Xmp.dc.creator"] = "Ann Example";
    xmp["Xmp.dc.description"] = "A street in the evening";
    xmp["Xmp.photoshop.City"] = "Oslo";
    xmp["Xmp.exif.GPSLatitude"] = "59,54.2N";
    xmp["Xmp.exif.GPSLongitude"] = "10,45.0E";
    xmp["Xmp.tiff.Orientation"] = "1";
    image->setXmpData(xmp);
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Copyright"] = "Ann Example 2024";
    iptc["Iptc.Application2.Byline"] = "Ann Example";
    iptc["Iptc.Application2.City"] = "Oslo";
    image->setIptcData(iptc);
    image->writeMetadata();
}

}  // namespace

MetadataResults RunMetadataBenchmark(const MetadataOptions& options)
{
    MetadataResults results;
    const int copies = options.smoke ? 2 : options.copies;
    results.copies = copies;
    results.runs = options.runs;
    const std::string folder = options.directory + "/photos";
    const std::string output = options.directory + "/out";
    fs::create_directories(folder);
    const std::string first = folder + "/photo-0001.jpg";
    try {
        WritePhoto({"1224x816 (1 MP) baseline 4:2:0", "onemp.jpg", 1224, 816, PhotoCoding::Baseline}, first);
        AddCameraMetadata(first, options.directory + "/preview.jpg");
    } catch (const std::exception& e) {
        results.problems.push_back(std::string("metadata: the photograph cannot be made: ") + e.what());
        return results;
    }
    for (int i = 2; i <= copies; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo-%04d.jpg", i);
        fs::copy_file(first, folder + name);
    }
    std::vector<MetadataRow> rows = {
        {"ours, --smooth", "tolvaner-thumb --smooth FOLDER", {}, ""},
        {"ours, --smooth --keep-metadata", "tolvaner-thumb --smooth --keep-metadata FOLDER", {}, ""},
    };
    const std::vector<std::vector<std::string>> commands = {
        {options.thumbnailer, "-q", "--smooth", "-o", output, folder},
        {options.thumbnailer, "-q", "--smooth", "--keep-metadata", "-o", output, folder},
    };
    std::fprintf(stderr, "metadata: folder of %d x 1 MP with EXIF, XMP and IPTC\n", copies);
    // Both in turn, round after round, so that a drift of the machine's speed touches them alike.
    for (int round = 0; round < options.warmup + options.runs; ++round) {
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (!rows[k].skipped.empty())
                continue;
            std::error_code ignored;
            fs::remove_all(output, ignored);
            const ChildRun run = RunChild(commands[k], {}, true);
            if (!run.succeeded) {
                rows[k].skipped = "failed: " + run.failure;
                results.problems.push_back("metadata, " + rows[k].method + ": " + run.failure);
            } else if (round >= options.warmup) {
                rows[k].runs.push_back(run);
            }
        }
    }
    results.rows = rows;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::remove_all(output, ignored);
    return results;
}

std::string FormatMetadataReport(const MetadataResults& results)
{
    std::ostringstream out;
    out << "\n## Metadata kept\n\n"
        << "Whole processes, median of " << results.runs << " runs, both in turn each round: a folder of "
        << results.copies
        << " copies of a 1 MP baseline photograph with a camera's EXIF (exposure, lens, GPS, a 160 x 107 preview "
           "in IFD1), XMP and IPTC, at size 640.\n\n"
        << "| method | command | wall s | peak MiB |\n"
        << "|---|---|---:|---:|\n";
    for (const MetadataRow& row : results.rows)
        out << "| " << row.method << " | `" << row.command << "` | "
            << (row.skipped.empty() ? Format("%.3f", MedianWall(row.runs)) : row.skipped) << " | "
            << Format("%.1f", PeakMiB(row.runs)) << " |\n";
    out << "\nBar:\n\n";
    if (results.rows.size() == 2 && results.rows[0].skipped.empty() && results.rows[1].skipped.empty()) {
        const double ratio = MedianWall(results.rows[1].runs) / MedianWall(results.rows[0].runs);
        out << "- " << (ratio <= kMetadataBar ? "met" : "MISSED") << ": --keep-metadata to without it "
            << Format("%.2f", ratio) << " (bar " << Format("%.2f", kMetadataBar) << ")\n";
    } else {
        out << "- not measured\n";
    }
    for (const std::string& problem : results.problems)
        out << "- PROBLEM: " << problem << "\n";
    return out.str();
}
