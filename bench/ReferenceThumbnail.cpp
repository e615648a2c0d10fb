#include "bench/ReferenceThumbnail.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace {

struct JumpingErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void JumpOut(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JumpingErrors*>(cinfo->err)->jump, 1);
}

// C-style on purpose: nothing with a destructor lives in this frame, which libjpeg's error exit leaves.
bool Decode(const std::vector<std::uint8_t>& file, RgbPicture& picture)
{
    jpeg_decompress_struct cinfo;
    JumpingErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JumpOut;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.num_components > 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&cinfo);
    picture.width = int(cinfo.output_width);
    picture.height = int(cinfo.output_height);
    picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture.pixels.data() + std::size_t(cinfo.output_scanline) * std::size_t(picture.width) * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

double Kernel(double x)
{
    const double pi = 3.14159265358979323846;
    x = std::fabs(x);
    if (x >= 3)
        return 0;
    if (x < 1e-12)
        return 1;
    return 3 * std::sin(pi * x) * std::sin(pi * x / 3) / (pi * pi * x * x);
}

// One dimension: out[i] over `lines` interleaved values of stride `step`, count m → n. Weights normalised over
// the taps inside the picture.
struct Weights {
    std::vector<int> first;
    std::vector<std::vector<double>> w;
};

Weights MakeWeights(int n, int m)
{
    Weights weights;
    const double ratio = double(m) / n;
    const double widen = ratio > 1 ? ratio : 1;
    for (int i = 0; i < n; ++i) {
        const double centre = (i + 0.5) * ratio;
        const int lo = std::max(0, int(std::floor(centre - 3 * widen)));
        const int hi = std::min(m - 1, int(std::ceil(centre + 3 * widen)));
        std::vector<double> w;
        double sum = 0;
        for (int j = lo; j <= hi; ++j) {
            w.push_back(Kernel((j + 0.5 - centre) / widen));
            sum += w.back();
        }
        for (double& v : w)
            v /= sum;
        weights.first.push_back(lo);
        weights.w.push_back(w);
    }
    return weights;
}

}  // namespace

RgbPicture DecodeRgbFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RgbPicture picture;
    if (file.empty() || !Decode(file, picture))
        throw std::runtime_error("cannot decode " + path);
    return picture;
}

RgbPicture DecodeRgbPngFile(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    image.format = PNG_FORMAT_RGB;
    RgbPicture picture;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw std::runtime_error("cannot decode " + path + ": " + message);
    }
    return picture;
}

std::vector<double> LanczosReference(const RgbPicture& picture, int width, int height)
{
    const Weights across = MakeWeights(width, picture.width);
    const Weights down = MakeWeights(height, picture.height);
    // Horizontal first, over every source row.
    std::vector<double> rows(std::size_t(width) * std::size_t(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                const std::vector<double>& w = across.w[std::size_t(x)];
                for (std::size_t k = 0; k < w.size(); ++k)
                    sum += w[k] * picture.pixels[(std::size_t(y) * std::size_t(picture.width) +
                                                  std::size_t(across.first[std::size_t(x)]) + k) *
                                                     3 +
                                                 std::size_t(c)];
                rows[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] = sum;
            }
    std::vector<double> out(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        const std::vector<double>& w = down.w[std::size_t(y)];
        for (std::size_t k = 0; k < w.size(); ++k) {
            const std::size_t from = (std::size_t(down.first[std::size_t(y)]) + k) * std::size_t(width) * 3;
            for (std::size_t i = 0; i < std::size_t(width) * 3; ++i)
                out[std::size_t(y) * std::size_t(width) * 3 + i] += w[k] * rows[from + i];
        }
    }
    for (double& v : out)
        v = v < 0 ? 0 : v > 255 ? 255 : v;
    return out;
}

double Psnr(const RgbPicture& picture, const std::vector<double>& reference)
{
    if (picture.pixels.size() != reference.size() || reference.empty())
        return std::nan("");
    double squares = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const double d = picture.pixels[i] - reference[i];
        squares += d * d;
    }
    const double mse = squares / double(reference.size());
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}
