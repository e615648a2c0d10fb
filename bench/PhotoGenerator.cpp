#include "bench/PhotoGenerator.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "bench/ReferenceThumbnail.h"
#include "codec/JpegErrorManager.h"

namespace {

constexpr int kQuality = 92;  // what cameras and phones commonly write
constexpr int kWavePeriod = 1024;
constexpr double kPi = 3.14159265358979323846;

enum class ShapeKind { Disc, Box };

// Positions and sizes are fractions of the picture, so every size gets the same scene.
struct Shape {
    ShapeKind kind;
    double x, y, a, b;  // disc: centre and radius (of the width); box: left, top, right, bottom
    int red, green, blue;
};

const Shape kShapes[] = {
    {ShapeKind::Disc, 0.78, 0.22, 0.07, 0, 250, 226, 150},    // a sun
    {ShapeKind::Box, 0.05, 0.55, 0.32, 0.95, 96, 70, 52},     // a house
    {ShapeKind::Box, 0.10, 0.62, 0.16, 0.74, 210, 200, 160},  // its window
    {ShapeKind::Box, 0.40, 0.48, 0.44, 0.98, 60, 45, 30},     // a post
    {ShapeKind::Disc, 0.60, 0.70, 0.09, 0, 40, 110, 50},      // a tree's crown
    {ShapeKind::Disc, 0.68, 0.64, 0.06, 0, 55, 130, 60},
    {ShapeKind::Box, 0.82, 0.58, 0.97, 0.90, 150, 40, 40},  // a red car
    {ShapeKind::Disc, 0.86, 0.90, 0.025, 0, 20, 20, 20},    // its wheels
    {ShapeKind::Disc, 0.94, 0.90, 0.025, 0, 20, 20, 20},
};

struct Span {
    int from, to;  // [from, to)
};

// The columns of row y that a shape covers; empty when it misses the row.
Span SpanOf(const Shape& shape, int y, int width, int height)
{
    if (shape.kind == ShapeKind::Box) {
        if (y < int(shape.y * height) || y >= int(shape.b * height))
            return {0, 0};
        return {int(shape.x * width), int(shape.a * width)};
    }
    const double radius = shape.a * width;
    const double dy = y - shape.y * height;
    if (std::fabs(dy) >= radius)
        return {0, 0};
    const double half = std::sqrt(radius * radius - dy * dy);
    const double centre = shape.x * width;
    return {std::max(0, int(centre - half)), std::min(width, int(centre + half))};
}

std::uint8_t Clamp(int value)
{
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Everything the libjpeg steps touch: plain data, so that an error's jump can leave any step.
struct WriteJob {
    jpeg_compress_struct cinfo;
    JpegErrorManager error;
    std::FILE* file;
    int width;
    int height;
    bool grey;
    bool progressive;
    bool inks;
    const std::uint8_t* profile;
    unsigned profileSize;
    std::uint8_t* row;   // width * 3 samples, width * 4 for inks
    std::int16_t* wave;  // kWavePeriod entries
    std::uint32_t grain;
    // Rows to write as they are instead of the scene: R, G, B, width * 3 bytes a row.
    const std::uint8_t* given;
};

std::uint32_t NextGrain(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void FillRow(WriteJob& job, int y)
{
    if (job.given) {
        std::copy_n(job.given + std::size_t(y) * std::size_t(job.width) * 3, std::size_t(job.width) * 3, job.row);
        return;
    }
    const int w = job.width;
    const int h = job.height;
    const int v = int(std::int64_t(y) * 256 / h);
    std::uint8_t* p = job.row;
    // Sky above the horizon, a field below: two smooth gradients that meet at an edge.
    const bool sky = y < h * 11 / 20;
    for (int x = 0; x < w; ++x, p += 3) {
        const int u = int(std::int64_t(x) * 256 / w);
        const int wave = job.wave[(x + 2 * y) % kWavePeriod];
        if (sky) {
            p[0] = Clamp(70 + v / 2 + u / 8 + wave / 4);
            p[1] = Clamp(120 + v / 3 + wave / 3);
            p[2] = Clamp(230 - v / 4 - u / 16);
        } else {
            p[0] = Clamp(90 + u / 6 - v / 8 + wave);
            p[1] = Clamp(140 - v / 5 + wave / 2);
            p[2] = Clamp(50 + u / 10);
        }
    }
    for (const Shape& shape : kShapes) {
        const Span span = SpanOf(shape, y, w, h);
        for (int x = span.from; x < span.to; ++x) {
            const int shade = (x - span.from) * 40 / (span.to - span.from) - 20;
            job.row[3 * x] = Clamp(shape.red + shade);
            job.row[3 * x + 1] = Clamp(shape.green + shade);
            job.row[3 * x + 2] = Clamp(shape.blue + shade);
        }
    }
    // A patch of fine stripes, as fabric or a fence gives: detail right at the block size.
    if (y >= h * 3 / 5 && y < h * 4 / 5)
        for (int x = w * 46 / 100; x < w * 56 / 100; ++x) {
            const int stripe = ((x + y / 3) % 6) < 3 ? 40 : -40;
            for (int c = 0; c < 3; ++c)
                job.row[3 * x + c] = Clamp(job.row[3 * x + c] + stripe);
        }
    // Sensor grain: a little brightness noise on every pixel, less in colour.
    p = job.row;
    for (int x = 0; x < w; ++x, p += 3) {
        const std::uint32_t r = NextGrain(job.grain);
        const int luma = int(r & 15) + int((r >> 8) & 7) - 11;
        p[0] = Clamp(p[0] + luma + int((r >> 4) & 3) - 2);
        p[1] = Clamp(p[1] + luma);
        p[2] = Clamp(p[2] + luma + int((r >> 6) & 3) - 2);
    }
    // Light to ink with the grey part as black, stored inverted; from the right, where the wider pixels land.
    if (job.inks)
        for (int x = w - 1; x >= 0; --x) {
            const int c = 255 - job.row[3 * x];
            const int m = 255 - job.row[3 * x + 1];
            const int yellow = 255 - job.row[3 * x + 2];
            const int k = std::min({c, m, yellow});
            job.row[4 * x] = Clamp(255 - (c - k));
            job.row[4 * x + 1] = Clamp(255 - (m - k));
            job.row[4 * x + 2] = Clamp(255 - (yellow - k));
            job.row[4 * x + 3] = Clamp(255 - k);
        }
    if (job.grey)
        for (int x = 0; x < w; ++x)
            job.row[x] = static_cast<std::uint8_t>(
                (77 * job.row[3 * x] + 150 * job.row[3 * x + 1] + 29 * job.row[3 * x + 2]) >> 8);
}

void CreateStep(void* context)
{
    auto* job = static_cast<WriteJob*>(context);
    jpeg_create_compress(&job->cinfo);
    jpeg_stdio_dest(&job->cinfo, job->file);
}

void StartStep(void* context)
{
    auto* job = static_cast<WriteJob*>(context);
    jpeg_compress_struct& c = job->cinfo;
    c.image_width = JDIMENSION(job->width);
    c.image_height = JDIMENSION(job->height);
    c.input_components = job->grey ? 1 : job->inks ? 4 : 3;
    c.in_color_space = job->grey ? JCS_GRAYSCALE : job->inks ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, kQuality, TRUE);
    if (job->progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    if (job->profileSize > 0)
        jpeg_write_icc_profile(&c, job->profile, job->profileSize);
}

void RowsStep(void* context)
{
    auto* job = static_cast<WriteJob*>(context);
    while (job->cinfo.next_scanline < job->cinfo.image_height) {
        FillRow(*job, int(job->cinfo.next_scanline));
        JSAMPROW row = job->row;
        jpeg_write_scanlines(&job->cinfo, &row, 1);
    }
}

void FinishStep(void* context)
{
    jpeg_finish_compress(&static_cast<WriteJob*>(context)->cinfo);
}

// Little-endian TIFF-style fields, as the EXIF and MPF segments below are written.
void Put16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(std::uint8_t(value & 0xff));
    out.push_back(std::uint8_t((value >> 8) & 0xff));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// One IFD entry whose value fits in its four bytes (or is an offset to it).
void PutEntry(std::vector<std::uint8_t>& out, unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value)
{
    Put16(out, tag);
    Put16(out, type);
    Put32(out, count);
    Put32(out, value);
}

constexpr unsigned kShort = 3;
constexpr unsigned kLong = 4;
constexpr unsigned kUndefined = 7;

// A segment: marker, big-endian length (which counts itself), body.
std::vector<std::uint8_t> Segment(std::uint8_t marker, const std::vector<std::uint8_t>& body)
{
    const std::size_t length = body.size() + 2;
    if (length > 0xffff)
        throw std::runtime_error("a segment of " + std::to_string(length) + " bytes does not fit in a JPEG marker");
    std::vector<std::uint8_t> out;
    out.reserve(length + 2);
    for (const std::uint8_t byte : {std::uint8_t(0xff), marker, std::uint8_t(length >> 8), std::uint8_t(length & 0xff)})
        out.push_back(byte);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A photograph from WritePhoto, without its SOI and the JFIF APP0 libjpeg puts first: what follows a camera's
// own application segments.
void WriteJpeg(const PhotoRecipe& recipe, const std::string& path, const std::vector<std::uint8_t>& iccProfile,
               const std::uint8_t* given);

// The JPEG file of the recipe's scene, or of the pixels given, without its SOI and JFIF APP0; path is a scratch file.
std::vector<std::uint8_t> WrittenPhotoBody(const PhotoRecipe& recipe, const std::string& path,
                                           const std::uint8_t* given = nullptr)
{
    WriteJpeg(recipe, path, {}, given);
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    std::size_t at = 2;
    if (bytes.size() < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        throw std::runtime_error("not a JPEG file: " + path);
    if (bytes.size() > 6 && bytes[2] == 0xff && bytes[3] == 0xe0)
        at = 4 + (std::size_t(bytes[4]) << 8 | bytes[5]);
    return std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(at), bytes.end());
}

// The sides of a preview longSide on the longer side, the shorter side in the photograph's proportion.
PhotoRecipe PreviewOf(const PhotoRecipe& recipe, int longSide)
{
    PhotoRecipe preview = recipe;
    preview.coding = PhotoCoding::Baseline;
    if (recipe.width >= recipe.height) {
        preview.width = longSide;
        preview.height = int(std::lround(double(longSide) * recipe.height / recipe.width));
    } else {
        preview.height = longSide;
        preview.width = int(std::lround(double(longSide) * recipe.width / recipe.height));
    }
    return preview;
}

// Exif APP1: TIFF header, IFD0 with the orientation, IFD1 with the compression and the offset and length of the
// JPEG preview that follows it.
std::vector<std::uint8_t> ExifSegment(const std::vector<std::uint8_t>& preview)
{
    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0};
    Put32(tiff, 8);
    const std::uint32_t ifd1 = 8 + 2 + 12 + 4;
    Put16(tiff, 1);
    PutEntry(tiff, 0x0112, kShort, 1, 1);  // Orientation: upright
    Put32(tiff, ifd1);
    const std::uint32_t data = ifd1 + 2 + 3 * 12 + 4;
    Put16(tiff, 3);
    PutEntry(tiff, 0x0103, kShort, 1, 6);  // Compression: JPEG
    PutEntry(tiff, 0x0201, kLong, 1, data);
    PutEntry(tiff, 0x0202, kLong, 1, std::uint32_t(preview.size()));
    Put32(tiff, 0);
    tiff.insert(tiff.end(), preview.begin(), preview.end());
    std::vector<std::uint8_t> body = {'E', 'x', 'i', 'f', 0, 0};
    body.insert(body.end(), tiff.begin(), tiff.end());
    return Segment(0xe1, body);
}

// MPF APP2: the MP header (offsets count from it), the MP Index IFD with the version, the number of images and
// their MPEntry list: the photograph (the representative Baseline MP Primary Image, offset 0) and a large
// thumbnail at previewOffset from the MP header.
std::vector<std::uint8_t> MpfSegment(std::uint32_t primarySize, std::uint32_t previewSize, std::uint32_t previewOffset)
{
    std::vector<std::uint8_t> header = {'I', 'I', 42, 0};
    Put32(header, 8);
    const std::uint32_t entries = 8 + 2 + 3 * 12 + 4;
    Put16(header, 3);
    PutEntry(header, 0xb000, kUndefined, 4,
             std::uint32_t('0') | std::uint32_t('1') << 8 | std::uint32_t('0') << 16 | std::uint32_t('0') << 24);
    PutEntry(header, 0xb001, kLong, 1, 2);
    PutEntry(header, 0xb002, kUndefined, 2 * 16, entries);
    Put32(header, 0);
    Put32(header, 0x20030000);  // representative, JPEG, Baseline MP Primary Image
    Put32(header, primarySize);
    Put32(header, 0);
    Put32(header, 0);           // no dependent images
    Put32(header, 0x00010002);  // JPEG, Large Thumbnail (full-HD class)
    Put32(header, previewSize);
    Put32(header, previewOffset);
    Put32(header, 0);
    std::vector<std::uint8_t> body = {'M', 'P', 'F', 0};
    body.insert(body.end(), header.begin(), header.end());
    return Segment(0xe2, body);
}

// The MPF segment's size does not depend on the offsets it holds.
constexpr std::size_t kMpfSegmentSize = 2 + 2 + 4 + 8 + 2 + 3 * 12 + 4 + 2 * 16;

}  // namespace

namespace {

// The scene of the recipe, or the pixels given (RGB, the recipe's sides), as a JPEG file at path.
void WriteJpeg(const PhotoRecipe& recipe, const std::string& path, const std::vector<std::uint8_t>& iccProfile,
               const std::uint8_t* given)
{
    std::vector<std::uint8_t> row(std::size_t(recipe.width) * 4);
    std::vector<std::int16_t> wave(kWavePeriod);
    for (int i = 0; i < kWavePeriod; ++i)
        wave[std::size_t(i)] = std::int16_t(
            std::lround(24 * std::sin(i * 2 * kPi / kWavePeriod) + 10 * std::sin(i * 10 * kPi / kWavePeriod)));

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot create " + path);
    WriteJob job{};
    job.file = file;
    job.width = recipe.width;
    job.height = recipe.height;
    job.grey = recipe.coding == PhotoCoding::Grey;
    job.progressive = recipe.coding == PhotoCoding::Progressive;
    job.inks = recipe.coding == PhotoCoding::Cmyk;
    job.profile = iccProfile.data();
    job.profileSize = static_cast<unsigned>(iccProfile.size());
    job.row = row.data();
    job.wave = wave.data();
    job.grain = 0x9e3779b9u;
    job.given = given;

    job.cinfo.err = InitJpegErrorManager(job.error);
    int code = CallJpeg(job.error, CreateStep, &job);
    if (code == 0)
        code = CallJpeg(job.error, StartStep, &job);
    if (code == 0)
        code = CallJpeg(job.error, RowsStep, &job);
    if (code == 0)
        code = CallJpeg(job.error, FinishStep, &job);
    jpeg_destroy_compress(&job.cinfo);
    // On disk before anything is timed, so that no measured save waits for this file's writeback.
    const bool written = std::fflush(file) == 0 && !std::ferror(file) && fsync(fileno(file)) == 0;
    std::fclose(file);
    if (code != 0 || !written)
        throw std::runtime_error("cannot write " + path +
                                 (code != 0 ? " (libjpeg code " + std::to_string(code) + ")" : ""));
}

}  // namespace

void WritePhoto(const PhotoRecipe& recipe, const std::string& path, const std::vector<std::uint8_t>& iccProfile)
{
    WriteJpeg(recipe, path, iccProfile, nullptr);
}

void WritePhotoWithPreviews(const PhotoRecipe& recipe, const std::string& path, int exifLongSide, int mpfLongSide)
{
    const std::string scratch = path + ".part";
    WritePhoto(recipe, scratch);
    // A camera reduces the photograph itself for its previews: here its decoded pixels, by the reference's filter.
    const RgbPicture photograph = DecodeRgbFile(scratch);
    const auto previewOf = [&](int longSide) {
        const PhotoRecipe sides = PreviewOf(recipe, longSide);
        const std::vector<double> reduced = LanczosReference(photograph, sides.width, sides.height);
        std::vector<std::uint8_t> pixels(reduced.size());
        for (std::size_t i = 0; i < reduced.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(std::clamp(std::lround(reduced[i]), 0L, 255L));
        std::vector<std::uint8_t> preview = {0xff, 0xd8};
        const std::vector<std::uint8_t> body = WrittenPhotoBody(sides, scratch, pixels.data());
        preview.insert(preview.end(), body.begin(), body.end());
        return preview;
    };
    const std::vector<std::uint8_t> primary = WrittenPhotoBody(recipe, scratch);
    const std::vector<std::uint8_t> exifPreview = previewOf(exifLongSide);
    const std::vector<std::uint8_t> mpfPreview = previewOf(mpfLongSide);

    const std::vector<std::uint8_t> exif = ExifSegment(exifPreview);
    // SOI, APP1, then the MP header inside APP2 after its marker, length and identifier.
    const std::size_t mpHeader = 2 + exif.size() + 2 + 2 + 4;
    const std::size_t primarySize = 2 + exif.size() + kMpfSegmentSize + primary.size();
    const std::vector<std::uint8_t> mpf =
        MpfSegment(std::uint32_t(primarySize), std::uint32_t(mpfPreview.size()), std::uint32_t(primarySize - mpHeader));
    if (mpf.size() != kMpfSegmentSize)
        throw std::runtime_error("the MPF segment has an unexpected size");

    std::vector<std::uint8_t> file = {0xff, 0xd8};
    for (const std::vector<std::uint8_t>* part : {&exif, &mpf, &primary, &std::as_const(mpfPreview)})
        file.insert(file.end(), part->begin(), part->end());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot create " + path);
    // On disk before anything is timed, as WritePhoto leaves its files.
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size() && std::fflush(out) == 0 &&
                         fsync(fileno(out)) == 0;
    std::fclose(out);
    if (!written)
        throw std::runtime_error("cannot write " + path);
}
