#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "codec/ImageEncoder.h"
#include "codec/Metadata.h"
#include "graphics/TBitmap.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A small file of the format, encoded once, for the metadata to be written into.
const Bytes& SmallFile(TImageFormat format)
{
    static const Bytes kFiles[2] = {[] {
                                        TBitmap bitmap;
                                        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
                                        bitmap.SetSize(8, 8);
                                        TEncoding encoding;
                                        return EncodeImage(bitmap, encoding);
                                    }(),
                                    [] {
                                        TBitmap bitmap;
                                        bitmap.SetPixelFormat(TPixelFormat::pf24bit);
                                        bitmap.SetSize(8, 8);
                                        TEncoding encoding;
                                        encoding.format = TImageFormat::Png;
                                        return EncodeImage(bitmap, encoding);
                                    }()};
    return kFiles[format == TImageFormat::Png ? 1 : 0];
}

// A JPEG file with the bytes in one APP segment of the marker and identifier, before the small file's own.
Bytes InSegment(std::uint8_t marker, const std::string& identifier, const std::uint8_t* data, std::size_t size)
{
    const Bytes& jpeg = SmallFile(TImageFormat::Jpeg);
    const std::size_t body = std::min<std::size_t>(identifier.size() + size, 65533);
    std::string head = {'\xFF',
                        '\xD8',
                        '\xFF',
                        static_cast<char>(marker),
                        static_cast<char>((body + 2) >> 8),
                        static_cast<char>((body + 2) & 0xFF)};
    head += identifier;
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), data, data + (body - identifier.size()));
    file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
    return file;
}

// What the program does with metadata it has read: changed for a thumbnail, written into each kind of file.
// exiv2 may refuse (EMetadataError, a warning for the user); anything else escaping is a fault.
void ChangeAndWrite(const TMetadata& metadata)
{
    TMetadata changed;
    try {
        changed = ChangedMetadata(metadata, {true, true, 1, 40, 30});
    } catch (const EMetadataError&) {
        return;
    }
    for (const TImageFormat format : {TImageFormat::Jpeg, TImageFormat::Png}) {
        try {
            const Bytes written = WithMetadata(SmallFile(format), format, changed);
            FUZZ_CHECK(!written.empty());
        } catch (const EMetadataError&) {
        }
    }
}

}  // namespace

// The first byte says where the rest goes: a whole JPEG file, the body of its EXIF, XMP or Photoshop (IPTC)
// segment, or straight into one part of the metadata value as if it had been read. Reading never raises, only
// says what it left out; changing and writing raise nothing but EMetadataError; the sanitizers watch exiv2.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t kind = data[0] % 6;
    const Bytes rest(data + 1, data + size);
    Bytes file;
    TMetadata direct;
    switch (kind) {
    case 0:
        file = rest;
        break;
    case 1:
        file = InSegment(0xE1, std::string("Exif\0\0", 6), rest.data(), rest.size());
        break;
    case 2:
        file = InSegment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29), rest.data(), rest.size());
        break;
    case 3:
        file = InSegment(0xED, std::string("Photoshop 3.0\0", 14), rest.data(), rest.size());
        break;
    case 4:
        direct.exif = rest;
        break;
    default:
        direct.xmp.assign(rest.begin(), rest.end());
        break;
    }
    if (kind >= 4) {
        ChangeAndWrite(direct);
        return 0;
    }
    std::vector<std::string> unread;
    const TMetadata read = ReadJpegMetadata(file.data(), file.size(), unread);
    FUZZ_CHECK(JpegMetadataBytes(file.data(), file.size()) <= file.size());
    ChangeAndWrite(read);
    return 0;
}
