#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A smaller copy of the photograph that a camera stored in its JPEG file: a whole JPEG file of its own inside the
// photograph's bytes, which can be decoded instead of the photograph when it is large enough.
struct TEmbeddedPreview {
    enum class Kind {
        ExifThumbnail,  // EXIF's IFD1 JPEG thumbnail, inside the APP1 segment
        MultiPicture,   // an image of the Multi-Picture Format's index (APP2 "MPF"), after the photograph
    };
    Kind kind = Kind::ExifThumbnail;
    // Of a Multi-Picture image: its MP type code (0x010001 large thumbnail VGA, 0x010002 full HD, ...); 0 otherwise.
    std::uint32_t type = 0;
    // Where its bytes lie in the photograph's file.
    std::size_t offset = 0;
    std::size_t size = 0;
    // From its own frame header.
    int width = 0;
    int height = 0;
    int components = 0;
};

// The previews of a JPEG file held in memory that libjpeg can decode as a whole picture: each starts with SOI and has
// a frame header of 8-bit samples, a coding libjpeg decodes (baseline, extended, progressive, arithmetic), sides
// above 0 and 1, 3 or 4 components. EXIF's thumbnail first, then the Multi-Picture images in their index's order,
// without the photograph itself, nor the other frames of a panorama, a stereo pair or a multi-angle set, which are
// other pictures. Reads only within the size bytes, never raises, and holds no more than a few dozen entries
// whatever the file declares.
std::vector<TEmbeddedPreview> FindEmbeddedPreviews(const std::uint8_t* data, std::size_t size);

// What a picture of some sides needs of a preview to stand in for it.
struct TPreviewNeed {
    int width = 0;  // the photograph's stored sides and components
    int height = 0;
    int components = 0;
    int longestSide = 0;  // the longest side any thumbnail of the run is decoded to
};

// The preview to decode instead of the photograph: of those with the photograph's components whose longer side is
// at least need.longestSide and whose aspect ratio is the photograph's within 1 % (a letterboxed preview, with bands
// the photograph does not have, is off by more), the smallest. None when none is. Previews are stored as the
// photograph is stored, so the photograph's EXIF orientation turns them as it turns the photograph.
std::optional<TEmbeddedPreview> ChooseEmbeddedPreview(const std::vector<TEmbeddedPreview>& previews,
                                                      const TPreviewNeed& need);
