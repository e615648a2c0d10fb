#include "codec/PngEncoder.h"

#include <cstring>
#include <string>

#include <png.h>

#include "base/Exceptions.h"
#include "codec/EncodedOutput.h"
#include "codec/RgbPixels.h"
#include "graphics/TBitmap.h"

namespace {

// What libpng's steps touch, as plain data: its error exit jumps back over their frames to PngEncodeCall's.
struct PngEncodeJob {
    png_structp png;
    png_infop info;
    const RgbPixels* pixels;
    const std::vector<std::uint8_t>* iccProfile;
    // The text chunks, pointing into the caller's strings.
    std::vector<png_text>* text;
    bool fastest;
    std::vector<std::uint8_t>* output;
    // Set by our write function when the output cannot grow.
    bool outputFull;
    // libpng's words for the error that ended the encoding.
    char message[256];
};

// libpng's memory allocator says exactly this when an allocation fails.
constexpr const char kPngOutOfMemory[] = "Out of memory";

void RecordError(png_structp png, png_const_charp message)
{
    auto* job = static_cast<PngEncodeJob*>(png_get_error_ptr(png));
    std::strncpy(job->message, message ? message : "", sizeof job->message - 1);
    job->message[sizeof job->message - 1] = '\0';
    png_longjmp(png, 1);
}

// Warnings (a refused profile among them) are not the user's business; libpng's default prints them.
void IgnoreWarning(png_structp, png_const_charp) {}

// Called from libpng's C frames: nothing may throw out of it, and a full output is an error of libpng's.
void WriteToOutput(png_structp png, png_bytep data, png_size_t size)
{
    auto* job = static_cast<PngEncodeJob*>(png_get_io_ptr(png));
    if (!AppendEncodedBytes(*job->output, data, size)) {
        job->outputFull = true;
        png_error(png, "the output cannot grow");
    }
}

void FlushNothing(png_structp) {}

// Everything that may raise libpng's error, in one frame below the jump target; it holds nothing with a destructor.
void WriteSteps(PngEncodeJob* job)
{
    png_structp png = job->png;
    png_infop info = job->info;
    const RgbPixels& pixels = *job->pixels;
    png_set_write_fn(png, job, WriteToOutput, FlushNothing);
    // A profile libpng finds damaged is then a warning and stays out of the file, not an error.
    png_set_benign_errors(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.Width()), static_cast<png_uint_32>(pixels.Height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const std::vector<std::uint8_t>& profile = *job->iccProfile;
    if (!profile.empty())
        png_set_iCCP(png, info, "ICC Profile", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                     static_cast<png_uint_32>(profile.size()));
    std::vector<png_text>& text = *job->text;
    if (!text.empty())
        png_set_text(png, info, text.data(), static_cast<int>(text.size()));
    if (job->fastest)
        png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < pixels.Height(); ++y)
        png_write_row(png, pixels.Row(y));
    png_write_end(png, info);
}

// Returns false when libpng's error exit was taken.
bool PngEncodeCall(PngEncodeJob* job)
{
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    WriteSteps(job);
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const TBitmap& bitmap, const std::vector<std::uint8_t>& iccProfile,
                                    const std::vector<std::pair<std::string, std::string>>& text, bool fastest)
{
    // Before libpng holds anything: making the pixels may raise.
    const RgbPixels pixels(bitmap);
    std::vector<std::uint8_t> output;
    std::vector<png_text> chunks(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(text[i].first.c_str());
        chunks[i].text = const_cast<char*>(text[i].second.c_str());
        chunks[i].text_length = text[i].second.size();
    }

    PngEncodeJob job{};
    job.pixels = &pixels;
    job.iccProfile = &iccProfile;
    job.text = &chunks;
    job.fastest = fastest;
    job.output = &output;
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, RecordError, IgnoreWarning);
    if (job.png == nullptr)
        throw EOutOfMemory();
    job.info = png_create_info_struct(job.png);
    if (job.info == nullptr) {
        png_destroy_write_struct(&job.png, nullptr);
        throw EOutOfMemory();
    }
    const bool written = PngEncodeCall(&job);
    png_destroy_write_struct(&job.png, &job.info);
    if (!written) {
        if (job.outputFull)
            throw EMemoryStreamError();
        if (std::strcmp(job.message, kPngOutOfMemory) == 0)
            throw EOutOfMemory();
        throw EInvalidGraphic("PNG error", job.message);
    }
    return output;
}
