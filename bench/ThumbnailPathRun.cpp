#include "bench/ThumbnailPathRun.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "codec/JpegEncoder.h"
#include "engine/TJPEGImage.h"
#include "engine/ThumbnailFile.h"
#include "files/FileReplacement.h"
#include "files/ThumbnailName.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

ThumbnailPathTimes RunThumbnailPath(const std::string& source, int n)
{
    ThumbnailPathTimes times;
    const ThumbnailSettings settings{n};
    const Clock::time_point start = Clock::now();

    // The engine's own steps, as the window's run takes them after its dialog.
    TJPEGImage jpeg(settings.pixelFormat);
    jpeg.LoadFromFile(source);
    const Clock::time_point loaded = Clock::now();
    TBitmap thumbnail;
    DrawThumbnail(jpeg, settings, thumbnail);
    const Clock::time_point drawn = Clock::now();

    // The window's preview image gets a bitmap of the thumbnail's size with the thumbnail drawn whole into it.
    TBitmap preview;
    preview.SetWidth(thumbnail.Width());
    preview.SetHeight(thumbnail.Height());
    preview.Canvas().Draw(0, 0, thumbnail);
    const Clock::time_point previewed = Clock::now();

    const bool progressive = jpeg.ProgressiveEncoding();
    SaveThumbnail(jpeg, thumbnail, source);
    const Clock::time_point saved = Clock::now();

    times.load = Seconds(start, loaded);
    times.draw = Seconds(loaded, drawn);
    times.preview = Seconds(drawn, previewed);
    times.save = Seconds(previewed, saved);
    times.total = Seconds(start, saved);
    times.width = thumbnail.Width();
    times.height = thumbnail.Height();

    const Clock::time_point encodeStart = Clock::now();
    const std::vector<std::uint8_t> bytes = EncodeJpeg(thumbnail, jpeg.CompressionQuality(), progressive);
    const Clock::time_point encoded = Clock::now();
    const std::string again = ThumbnailPath(source) + ".again";
    WriteFileReplacing(again, bytes);
    const Clock::time_point written = Clock::now();
    unlink(again.c_str());
    times.encodeAlone = Seconds(encodeStart, encoded);
    times.writeAlone = Seconds(encoded, written);
    return times;
}

std::string FormatThumbnailPathTimes(const ThumbnailPathTimes& t)
{
    char line[512];
    std::snprintf(line, sizeof line,
                  "load=%.6f draw=%.6f preview=%.6f save=%.6f total=%.6f "
                  "encode=%.6f write=%.6f width=%d height=%d",
                  t.load, t.draw, t.preview, t.save, t.total, t.encodeAlone, t.writeAlone, t.width, t.height);
    return line;
}
