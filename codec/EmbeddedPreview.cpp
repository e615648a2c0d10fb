#include "codec/EmbeddedPreview.h"

#include <algorithm>

#include "codec/JpegSegments.h"
#include "codec/TiffBlock.h"

namespace {

constexpr std::uint16_t kJpegOffsetTag = 0x0201;
constexpr std::uint16_t kJpegLengthTag = 0x0202;
constexpr std::uint16_t kMpEntryTag = 0xB002;
constexpr std::uint16_t kShortType = 3;
constexpr std::uint16_t kLongType = 4;
constexpr std::size_t kMpEntryBytes = 16;
// Cameras store two or three images; a file that declares more is read no further than this.
constexpr std::size_t kMostMpEntries = 32;
// An IFD holds a few dozen tags; walking a damaged count of 65535 through a 64 KiB segment is harmless, but there is
// no reason to.
constexpr std::size_t kMostIfdEntries = 1000;

// The MP attribute's image data format (bits 24 to 26: 0 is JPEG) and type (bits 0 to 23), and the types that are
// other pictures than the photograph: the frames of a panorama, a stereo pair and a multi-angle set.
constexpr std::uint32_t kMpFormatMask = 0x07000000;
constexpr std::uint32_t kMpTypeMask = 0x00FFFFFF;
constexpr std::uint32_t kMpPanorama = 0x020001;
constexpr std::uint32_t kMpDisparity = 0x020002;
constexpr std::uint32_t kMpMultiAngle = 0x020003;

// Where one IFD's entry of tag lies, or 0 (no entry starts at 0: the header is there) when it has none.
std::size_t FindEntry(const TiffBlock& tiff, std::size_t ifd, std::uint16_t tag)
{
    if (!tiff.Has(ifd, 2))
        return 0;
    const std::size_t entries = std::min<std::size_t>(tiff.Read(ifd, 2), kMostIfdEntries);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        if (!tiff.Has(entry, 12))
            return 0;
        if (tiff.Read(entry, 2) == tag)
            return entry;
    }
    return 0;
}

// The one SHORT or LONG an entry holds in its value field, or nothing for any other type or count.
std::optional<std::uint32_t> SingleNumber(const TiffBlock& tiff, std::size_t entry)
{
    if (entry == 0 || tiff.Read(entry + 4, 4) != 1)
        return std::nullopt;
    const std::uint32_t type = tiff.Read(entry + 2, 2);
    if (type == kShortType)
        return tiff.Read(entry + 8, 2);
    if (type == kLongType)
        return tiff.Read(entry + 8, 4);
    return std::nullopt;
}

// The bytes [offset, offset + size) of a block of blockSize bytes, or nothing when they reach beyond it.
bool Within(std::uint64_t offset, std::uint64_t size, std::size_t blockSize)
{
    return offset <= blockSize && size <= blockSize - offset;
}

// A candidate whose own header libjpeg can decode as a whole picture: its frame header's sides and components.
bool ReadOwnHeader(const std::uint8_t* file, TEmbeddedPreview& preview)
{
    const std::uint8_t* data = file + preview.offset;
    for (const TJpegSegment& segment : JpegHeaderSegments(data, preview.size)) {
        const std::uint8_t m = segment.marker;
        // Baseline, extended and progressive, Huffman or arithmetic; not lossless, nor hierarchical, whose frames
        // leave the walk to end without one.
        const bool frame = m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA;
        if (!frame)
            continue;
        if (segment.size < 6 || segment.data[0] != 8)
            return false;
        preview.height = segment.data[1] << 8 | segment.data[2];
        preview.width = segment.data[3] << 8 | segment.data[4];
        preview.components = segment.data[5];
        return preview.width > 0 && preview.height > 0 &&
               (preview.components == 1 || preview.components == 3 || preview.components == 4);
    }
    return false;
}

// The block of the first segment of this marker that starts with identifier, past it; null when there is none.
const TJpegSegment* FindSegment(const std::vector<TJpegSegment>& segments, std::uint8_t marker,
                                const std::uint8_t* identifier, std::size_t identifierSize)
{
    for (const TJpegSegment& segment : segments)
        if (IsJpegSegment(segment, marker, identifier, identifierSize))
            return &segment;
    return nullptr;
}

// EXIF's thumbnail: IFD1, the IFD after IFD0, gives its offset (from the TIFF header) and length, within the block.
void AddExifThumbnail(const std::uint8_t* file, const TJpegSegment& segment, std::vector<TEmbeddedPreview>& found)
{
    const std::size_t identifier = 6;
    TiffBlock tiff{segment.data + identifier, segment.size - identifier, false};
    std::size_t ifd0 = 0;
    if (!tiff.ReadHeader(ifd0) || !tiff.Has(ifd0, 2))
        return;
    const std::size_t next = ifd0 + 2 + 12 * std::size_t(tiff.Read(ifd0, 2));
    if (!tiff.Has(next, 4))
        return;
    const std::size_t ifd1 = tiff.Read(next, 4);
    if (ifd1 == 0)
        return;
    const std::optional<std::uint32_t> offset = SingleNumber(tiff, FindEntry(tiff, ifd1, kJpegOffsetTag));
    const std::optional<std::uint32_t> length = SingleNumber(tiff, FindEntry(tiff, ifd1, kJpegLengthTag));
    if (!offset || !length || !Within(*offset, *length, tiff.size))
        return;
    TEmbeddedPreview preview;
    preview.kind = TEmbeddedPreview::Kind::ExifThumbnail;
    preview.offset = std::size_t(tiff.data - file) + *offset;
    preview.size = *length;
    found.push_back(preview);
}

// The Multi-Picture images: the MP header (a TIFF header) starts the segment's block past "MPF\0", its first IFD is
// the MP Index IFD, whose MP Entry tag holds 16 bytes an image: attribute, size, offset from the MP header (0 for the
// photograph itself), two dependent images.
void AddMultiPictureImages(const std::uint8_t* file, std::size_t fileSize, const TJpegSegment& segment,
                           std::vector<TEmbeddedPreview>& found)
{
    const std::size_t identifier = 4;
    TiffBlock tiff{segment.data + identifier, segment.size - identifier, false};
    std::size_t index = 0;
    if (!tiff.ReadHeader(index))
        return;
    const std::size_t entry = FindEntry(tiff, index, kMpEntryTag);
    if (entry == 0)
        return;
    const std::uint32_t bytes = tiff.Read(entry + 4, 4);
    // Of more than four bytes, the value field holds the offset of the entries.
    const std::size_t entries = bytes > 4 ? tiff.Read(entry + 8, 4) : entry + 8;
    const std::size_t header = std::size_t(tiff.data - file);
    const std::size_t images = std::min<std::size_t>(bytes / kMpEntryBytes, kMostMpEntries);
    for (std::size_t i = 0; i < images; ++i) {
        const std::size_t at = entries + kMpEntryBytes * i;
        if (!tiff.Has(at, kMpEntryBytes))
            return;
        const std::uint32_t attribute = tiff.Read(at, 4);
        const std::uint32_t size = tiff.Read(at + 4, 4);
        const std::uint32_t offset = tiff.Read(at + 8, 4);
        const std::uint32_t type = attribute & kMpTypeMask;
        if (offset == 0 || (attribute & kMpFormatMask) != 0 || type == kMpPanorama || type == kMpDisparity ||
            type == kMpMultiAngle)
            continue;
        if (!Within(std::uint64_t(header) + offset, size, fileSize))
            continue;
        TEmbeddedPreview preview;
        preview.kind = TEmbeddedPreview::Kind::MultiPicture;
        preview.type = type;
        preview.offset = header + offset;
        preview.size = size;
        found.push_back(preview);
    }
}

// Whether a of aw x ah and b of bw x bh have the same aspect ratio within 1 % of b's: |aw/ah - bw/bh| <= bw/bh / 100,
// worked out with integers (sides below 2^16, so every product fits).
bool SameAspect(std::uint64_t aw, std::uint64_t ah, std::uint64_t bw, std::uint64_t bh)
{
    const std::uint64_t left = aw * bh;
    const std::uint64_t right = ah * bw;
    const std::uint64_t difference = left > right ? left - right : right - left;
    return difference * 100 <= bw * ah;
}

}  // namespace

std::vector<TEmbeddedPreview> FindEmbeddedPreviews(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    static const std::uint8_t kMpf[4] = {'M', 'P', 'F', 0};
    const std::vector<TJpegSegment> segments = JpegHeaderSegments(data, size);
    std::vector<TEmbeddedPreview> found;
    if (const TJpegSegment* exif = FindSegment(segments, 0xE1, kExif, sizeof kExif))
        AddExifThumbnail(data, *exif, found);
    if (const TJpegSegment* mpf = FindSegment(segments, 0xE2, kMpf, sizeof kMpf))
        AddMultiPictureImages(data, size, *mpf, found);
    std::vector<TEmbeddedPreview> decodable;
    for (TEmbeddedPreview& preview : found)
        if (ReadOwnHeader(data, preview))
            decodable.push_back(preview);
    return decodable;
}

std::optional<TEmbeddedPreview> ChooseEmbeddedPreview(const std::vector<TEmbeddedPreview>& previews,
                                                      const TPreviewNeed& need)
{
    if (need.width <= 0 || need.height <= 0)
        return std::nullopt;
    std::optional<TEmbeddedPreview> chosen;
    for (const TEmbeddedPreview& preview : previews) {
        if (preview.components != need.components || std::max(preview.width, preview.height) < need.longestSide ||
            !SameAspect(std::uint64_t(preview.width), std::uint64_t(preview.height), std::uint64_t(need.width),
                        std::uint64_t(need.height)))
            continue;
        if (!chosen || std::uint64_t(preview.width) * std::uint64_t(preview.height) <
                           std::uint64_t(chosen->width) * std::uint64_t(chosen->height))
            chosen = preview;
    }
    return chosen;
}
