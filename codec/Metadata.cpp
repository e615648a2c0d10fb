#include "codec/Metadata.h"

#include <exiv2/exiv2.hpp>

#include <cctype>
#include <memory>
#include <mutex>

#include "codec/JpegSegments.h"

namespace {

const std::uint8_t kExifId[] = {'E', 'x', 'i', 'f', 0, 0};
const std::uint8_t kXmpId[] = "http://ns.adobe.com/xap/1.0/";  // with its NUL
const std::uint8_t kPhotoshopId[] = "Photoshop 3.0";           // with its NUL

std::mutex xmpToolkitMutex;

void LockXmpToolkit(void* mutex, bool lock)
{
    if (lock)
        static_cast<std::mutex*>(mutex)->lock();
    else
        static_cast<std::mutex*>(mutex)->unlock();
}

// exiv2 keeps its log level and the XMP toolkit for the whole process, so both are set once, before first use,
// whichever job comes first. Its log would put its own lines about damaged metadata between ours on standard
// error: what we leave out we say ourselves.
void StartExiv2()
{
    static std::once_flag started;
    std::call_once(started, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(LockXmpToolkit, &xmpToolkitMutex);
    });
}

// Whatever exiv2 raises (its own errors, the standard library's, out of memory on a size read from the data) as
// EMetadataError, for one part.
template <typename Step>
auto Exiv2Step(const std::string& what, Step step)
{
    try {
        return step();
    } catch (const EMetadataError&) {
        throw;
    } catch (const std::exception& e) {
        throw EMetadataError("exiv2 cannot " + what, e.what());
    } catch (...) {
        throw EMetadataError("exiv2 cannot " + what);
    }
}

Exiv2::ExifData DecodedExif(const std::vector<std::uint8_t>& exif, Exiv2::ByteOrder& order)
{
    Exiv2::ExifData data;
    order = Exiv2::ExifParser::decode(data, exif.data(), static_cast<std::uint32_t>(exif.size()));
    if (order == Exiv2::invalidByteOrder)
        throw EMetadataError("exiv2 cannot read the EXIF metadata", "no TIFF header");
    return data;
}

Exiv2::XmpData DecodedXmp(const std::string& packet)
{
    Exiv2::XmpData data;
    if (Exiv2::XmpParser::decode(data, packet) != 0)
        throw EMetadataError("exiv2 cannot read the XMP metadata", "the XMP toolkit refuses the packet");
    return data;
}

Exiv2::IptcData DecodedIptc(const std::vector<std::uint8_t>& iptc)
{
    Exiv2::IptcData data;
    if (Exiv2::IptcParser::decode(data, iptc.data(), static_cast<std::uint32_t>(iptc.size())) != 0)
        throw EMetadataError("exiv2 cannot read the IPTC metadata", "damaged datasets");
    return data;
}

std::string Line(const EMetadataError& e)
{
    return e.Message() + (e.Detail().empty() ? "" : " (" + e.Detail() + ")") + " and leaves it out";
}

// Whether a property of this XMP key, or a field of a structure on its path, is named GPS... in any namespace
// (exif:GPSLatitude, Iptc4xmpExt:LocationCreated[1]/Iptc4xmpExt:GPSLatitude, drone-dji:GpsLatitude).
bool IsGpsProperty(const std::string& tagName)
{
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = tagName.find('/', start);
        std::string step = tagName.substr(start, end == std::string::npos ? end : end - start);
        if (const std::string::size_type colon = step.find(':'); colon != std::string::npos)
            step = step.substr(colon + 1);
        if (step.size() >= 3 && std::toupper(static_cast<unsigned char>(step[0])) == 'G' &&
            std::toupper(static_cast<unsigned char>(step[1])) == 'P' &&
            std::toupper(static_cast<unsigned char>(step[2])) == 'S')
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

template <typename Data, typename Keep>
void EraseUnless(Data& data, Keep keep)
{
    for (auto it = data.begin(); it != data.end();)
        it = keep(*it) ? std::next(it) : data.erase(it);
}

void ChangeExif(Exiv2::ExifData& exif, const TMetadataChanges& changes)
{
    if (changes.dropPreview)
        Exiv2::ExifThumb(exif).erase();
    if (changes.dropGps)
        EraseUnless(exif, [](const Exiv2::Exifdatum& datum) {
            return datum.groupName() != "GPSInfo" && datum.key() != "Exif.Image.GPSTag";
        });
    if (changes.orientation >= 1 && changes.orientation <= 8) {
        const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (found != exif.end())
            *found = static_cast<std::uint16_t>(changes.orientation);
    }
    if (changes.width > 0 && changes.height > 0) {
        exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(changes.width);
        exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(changes.height);
        for (const auto& [key, side] :
             {std::pair{"Exif.Image.ImageWidth", changes.width}, std::pair{"Exif.Image.ImageLength", changes.height}}) {
            const auto found = exif.findKey(Exiv2::ExifKey(key));
            if (found != exif.end())
                *found = static_cast<std::uint32_t>(side);
        }
    }
}

void ChangeXmp(Exiv2::XmpData& xmp, const TMetadataChanges& changes)
{
    if (changes.dropPreview)
        EraseUnless(xmp, [](const Exiv2::Xmpdatum& datum) {
            return datum.groupName() != "xmp" || datum.tagName().rfind("Thumbnails", 0) != 0;
        });
    if (changes.dropGps)
        EraseUnless(xmp, [](const Exiv2::Xmpdatum& datum) { return !IsGpsProperty(datum.tagName()); });
    const auto setIfPresent = [&xmp](const char* key, int value) {
        const auto found = xmp.findKey(Exiv2::XmpKey(key));
        if (found != xmp.end())
            found->setValue(std::to_string(value));
    };
    if (changes.orientation >= 1 && changes.orientation <= 8)
        setIfPresent("Xmp.tiff.Orientation", changes.orientation);
    if (changes.width > 0 && changes.height > 0) {
        setIfPresent("Xmp.exif.PixelXDimension", changes.width);
        setIfPresent("Xmp.exif.PixelYDimension", changes.height);
        setIfPresent("Xmp.tiff.ImageWidth", changes.width);
        setIfPresent("Xmp.tiff.ImageLength", changes.height);
    }
}

}  // namespace

TMetadata ReadJpegMetadata(const std::uint8_t* data, std::size_t size, std::vector<std::string>& unread)
{
    StartExiv2();
    TMetadata metadata;
    bool exifSeen = false;
    bool xmpSeen = false;
    std::vector<std::uint8_t> photoshop;
    for (const TJpegSegment& segment : JpegHeaderSegments(data, size)) {
        if (!exifSeen && IsJpegSegment(segment, 0xE1, kExifId, sizeof kExifId)) {
            exifSeen = true;
            metadata.exif.assign(segment.data + sizeof kExifId, segment.data + segment.size);
        } else if (!xmpSeen && IsJpegSegment(segment, 0xE1, kXmpId, sizeof kXmpId)) {
            xmpSeen = true;
            metadata.xmp.assign(segment.data + sizeof kXmpId, segment.data + segment.size);
        } else if (IsJpegSegment(segment, 0xED, kPhotoshopId, sizeof kPhotoshopId)) {
            // Photoshop's resources may run on over several segments.
            photoshop.insert(photoshop.end(), segment.data + sizeof kPhotoshopId, segment.data + segment.size);
        }
    }
    // Each part is read on its own, so that a damaged one leaves the others.
    if (!metadata.exif.empty()) {
        try {
            Exiv2Step("read the EXIF metadata", [&] {
                Exiv2::ByteOrder order;
                DecodedExif(metadata.exif, order);
            });
        } catch (const EMetadataError& e) {
            unread.push_back(Line(e));
            metadata.exif.clear();
        }
    }
    if (!metadata.xmp.empty()) {
        try {
            Exiv2Step("read the XMP metadata", [&] { DecodedXmp(metadata.xmp); });
        } catch (const EMetadataError& e) {
            unread.push_back(Line(e));
            metadata.xmp.clear();
        }
    }
    if (!photoshop.empty()) {
        try {
            Exiv2Step("read the IPTC metadata", [&] {
                const Exiv2::byte* record = nullptr;
                std::uint32_t header = 0;
                std::uint32_t length = 0;
                const int found = Exiv2::Photoshop::locateIptcIrb(photoshop.data(), static_cast<long>(photoshop.size()),
                                                                  &record, &header, &length);
                if (found < 0)
                    throw EMetadataError("exiv2 cannot read the IPTC metadata", "damaged Photoshop resources");
                if (found == 0 && length > 0) {
                    metadata.iptc.assign(record + header, record + header + length);
                    DecodedIptc(metadata.iptc);
                }
            });
        } catch (const EMetadataError& e) {
            unread.push_back(Line(e));
            metadata.iptc.clear();
        }
    }
    return metadata;
}

std::size_t JpegMetadataBytes(const std::uint8_t* data, std::size_t size)
{
    std::size_t bytes = 0;
    for (const TJpegSegment& segment : JpegHeaderSegments(data, size))
        if (segment.marker == 0xE1 || segment.marker == 0xED)
            bytes += segment.size;
    return bytes;
}

TMetadata ChangedMetadata(const TMetadata& metadata, const TMetadataChanges& changes)
{
    StartExiv2();
    TMetadata changed;
    changed.iptc = metadata.iptc;
    if (!metadata.exif.empty())
        Exiv2Step("change the EXIF metadata", [&] {
            Exiv2::ByteOrder order;
            Exiv2::ExifData exif = DecodedExif(metadata.exif, order);
            ChangeExif(exif, changes);
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, order, exif);
            changed.exif = std::move(blob);
        });
    if (!metadata.xmp.empty())
        Exiv2Step("change the XMP metadata", [&] {
            Exiv2::XmpData xmp = DecodedXmp(metadata.xmp);
            ChangeXmp(xmp, changes);
            if (!xmp.empty() && Exiv2::XmpParser::encode(changed.xmp, xmp) != 0)
                throw EMetadataError("exiv2 cannot write the XMP metadata", "the XMP toolkit refuses it");
        });
    return changed;
}

std::vector<std::uint8_t> WithMetadata(const std::vector<std::uint8_t>& encoded, TImageFormat format,
                                       const TMetadata& metadata)
{
    StartExiv2();
    const char* const what = format == TImageFormat::Png ? "write metadata into PNG" : "write metadata into JPEG";
    return Exiv2Step(what, [&] {
        // exiv2 reads the bytes in place and copies them only when it writes.
        const std::unique_ptr<Exiv2::Image> image(
            Exiv2::ImageFactory::open(encoded.data(), static_cast<long>(encoded.size())).release());
        // Read first, so that the profile the file has is written back.
        image->readMetadata();
        if (!metadata.exif.empty()) {
            Exiv2::ByteOrder order;
            image->setExifData(DecodedExif(metadata.exif, order));
        }
        if (!metadata.xmp.empty()) {
            image->setXmpPacket(metadata.xmp);
            image->writeXmpFromPacket(true);
        }
        if (!metadata.iptc.empty())
            image->setIptcData(DecodedIptc(metadata.iptc));
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf written = io.read(io.size());
        if (written.size_ < 0 || static_cast<std::size_t>(written.size_) != io.size())
            throw EMetadataError(std::string("exiv2 cannot ") + what, "the written file cannot be read back");
        return std::vector<std::uint8_t>(written.pData_, written.pData_ + written.size_);
    });
}
