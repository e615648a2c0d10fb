#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "thumbnail/ThumbnailBox.h"
#include "thumbnail/ThumbnailSettings.h"

class TBitmap;
class TJPEGImage;

// The steps that make a thumbnail file, shared by every front end so that the same source and settings give
// the same bytes however the user asks. Each raises what its picture and bitmap operations raise.

// Sizes the thumbnail bitmap for settings.size (the longer side, by StoredThumbnailSize; without settings.enlarge
// never more than the picture's own longer side) and stretch-draws the loaded picture over all of it, decoding
// it in the same pass (TJPEGImage::DrawOnce): no full-size bitmap is made.
void DrawThumbnail(TJPEGImage& picture, const ThumbnailSettings& settings, TBitmap& thumbnail);

// The picture takes over the drawn thumbnail and is saved as ThumbnailPath(source).
void SaveThumbnail(TJPEGImage& picture, const TBitmap& thumbnail, const std::string& source);

// What making one thumbnail file gave.
struct ThumbnailOutcome {
    int width = 0;
    int height = 0;
    // libjpeg's warnings about damaged data it decoded anyway, and exiv2's about metadata left out.
    std::vector<std::string> warnings;
};

// Shown the finished thumbnail (as it will be saved) before it is saved: the window's preview.
using ThumbnailPreview = std::function<void(TBitmap&)>;

// One thumbnail of a photograph: the size asked for (the longer side, settings.size's meaning, or a box) and the
// path it is saved to.
struct ThumbnailRequest {
    TThumbnailBox size = TThumbnailBox();
    std::string path;
    using TextOfSides = std::function<std::vector<std::pair<std::string, std::string>>(int width, int height)>;
    // The PNG text chunks it carries, given the photograph's sides as shown (turned by settings.autoOrient);
    // none when not given.
    TextOfSides text = nullptr;
    // The file's permission bits, whatever the umask (WriteFileReplacing); negative: the usual ones.
    int mode = -1;
};

// What became of one request: made, or the failure that kept it from being saved.
struct ThumbnailResult {
    ThumbnailOutcome made;
    std::exception_ptr failure;
};

// A whole run, the same for every front end: loads source, decodes it once into every thumbnail requested and
// saves each to its path in the settings' format, with their quality and, when asked, the source's profile.
//
// Without settings.smooth each thumbnail takes the window's pixels, one source pixel each (several sizes are
// sampled in the one pass); with it each blends the area it covers, all filtered from rows libjpeg shrinks for the
// largest. With settings.autoOrient the size rule works on the sides as shown and each thumbnail is turned by the
// EXIF orientation before it is saved (without smooth exactly the window's thumbnail of the stored picture at the
// exchanged size, turned: point sampling the stored and the turned picture can pick neighbouring pixels where a
// sample falls on a pixel border, and this way the pixels are the window's own). A box is fitted or, with
// settings.crop, filled (PlanThumbnail, on the sides as shown): a centre crop without smooth draws the whole picture
// onto a rectangle larger than the thumbnail, so that the window's sampling spreads the kept part over it; the other
// crops make the thumbnail of the whole picture covering the box and cut the kept part once it is turned, an
// attention crop where AttentionWindow finds most to look at.
//
// With settings.embeddedPreview and smooth, the thumbnails are decoded from a preview the photograph holds when one
// suits them all (ChooseEmbeddedPreview) and does not make the job larger than the budget: at the same sides,
// turned by the photograph's orientation, with its metadata and profile, and with the preview's decoding reserved
// instead of the photograph's. A preview that fails to decode, or of which libjpeg warns, gives way to the
// photograph: the job starts over without it, its warnings dropped.
//
// Meant for several at once on as many threads: the file's bytes are reserved before they are read, then, from
// the header read once, everything the path will hold (ThumbnailJobBytes), so that a job that fits alone waits for
// room beside the others instead of failing or exhausting the memory, and one that does not fails with
// EOutOfResources whatever the others hold. Each step draws on that share, handed down to it. What settings.admit
// raises for the picture's sides is raised before anything is decoded.
//
// What keeps every thumbnail from being made (the file, its header, its decoding) is raised; what keeps one from
// being saved (its encoding, its file) is its result's failure, and the others are still saved. Metadata that
// exiv2 cannot read or write is left out with a warning and never fails a thumbnail. preview, when given, is shown
// each thumbnail before it is saved.
std::vector<ThumbnailResult> MakeThumbnailFiles(const std::string& source,
                                                const std::vector<ThumbnailRequest>& requests,
                                                const ThumbnailSettings& settings,
                                                const ThumbnailPreview& preview = {});

// A PNG file of one white pixel that holds only text, saved to path with mode's permission bits
// (negative: the usual ones): a record that says something of a photograph without a picture of it.
void SaveTextOnlyPng(const std::string& path, const std::vector<std::pair<std::string, std::string>>& text, int mode);

// The same for the one thumbnail of settings.size saved to thumbnailPath; its failure is raised.
ThumbnailOutcome MakeThumbnailFile(const std::string& source, const std::string& thumbnailPath,
                                   const ThumbnailSettings& settings, const ThumbnailPreview& preview = {});
