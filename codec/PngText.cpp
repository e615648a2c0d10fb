#include "codec/PngText.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include <png.h>

namespace {

// The last chunk of every whole PNG file: length 0, "IEND" and its CRC.
constexpr unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// What libpng's steps touch, as plain data: its error exit jumps back over their frames.
struct PngTextJob {
    png_structp png;
    png_infop info;
    std::FILE* file;
    png_textp text;
    int count;
};

void ErrorExit(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Returns false when libpng's error exit was taken.
bool ReadCall(PngTextJob* job, std::size_t maxChunk)
{
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_init_io(job->png, job->file);
    // Strict: a chunk too large or damaged, which libpng would otherwise pass over, makes the file no good.
    png_set_chunk_malloc_max(job->png, maxChunk);
    png_set_benign_errors(job->png, 0);
    png_set_crc_action(job->png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(job->png, job->info);
    job->count = 0;
    png_get_text(job->png, job->info, &job->text, &job->count);
    return true;
}

bool EndsWhole(std::FILE* file)
{
    unsigned char last[sizeof kEnd];
    return std::fseek(file, -static_cast<long>(sizeof last), SEEK_END) == 0 &&
           std::fread(last, 1, sizeof last, file) == sizeof last && std::memcmp(last, kEnd, sizeof last) == 0;
}

}  // namespace

std::optional<std::map<std::string, std::string>> ReadPngText(const std::string& path, std::size_t maxChunk)
{
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr)
        return std::nullopt;
    PngTextJob job{};
    job.file = file;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, IgnoreWarning);
    if (job.png != nullptr)
        job.info = png_create_info_struct(job.png);
    std::optional<std::map<std::string, std::string>> text;
    if (job.info != nullptr && ReadCall(&job, maxChunk)) {
        std::map<std::string, std::string> found;
        for (int i = 0; i < job.count; ++i)
            found[job.text[i].key] = job.text[i].text;
        text = std::move(found);
    }
    if (job.png != nullptr)
        png_destroy_read_struct(&job.png, job.info != nullptr ? &job.info : nullptr, nullptr);
    if (text && !EndsWhole(file))
        text.reset();
    std::fclose(file);
    return text;
}
