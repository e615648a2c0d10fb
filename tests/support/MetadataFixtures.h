#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Photographs with the metadata cameras and editors write, made in the test through exiv2's own C++ API, and
// files read back with exiv2's own tool, so that what the program keeps is judged by what photographers' tools see.
namespace metadata {

using Bytes = std::vector<std::uint8_t>;

// The fixture's values, for the checks to compare with.
constexpr const char* kCopyright = "Ann Example 2024";
constexpr const char* kIptcCopyright = "Ann Example, IPTC";
constexpr const char* kXmpRights = "lang=\"x-default\" Ann Example, XMP";

// The JPEG with: EXIF (IFD0 Orientation and Copyright, Exif IFD PixelXDimension and PixelYDimension of the
// photograph's sides, a GPS IFD with latitude, longitude and altitude, an IFD1 preview of 16 x 16 JPEG), XMP
// (dc:rights, tiff:Orientation, exif:PixelXDimension, exif:GPSLatitude and exif:GPSLongitude, a GPS field inside
// an IPTC Extension location, and an xmp:Thumbnails preview) and IPTC (Copyright notice, By-line).
Bytes WithPhotoMetadata(const Bytes& jpeg, int width, int height, int orientation);

// exiv2 -Pkv on the file: every key with its plain value (the tool's own reading). Empty when it finds none; fails
// the calling test when the tool cannot be run.
std::map<std::string, std::string> ExivTags(const std::string& path);
std::map<std::string, std::string> ExivTags(const Bytes& file, const std::string& extension);

// Whether any key starts with prefix, or, for XMP, names a GPS property anywhere on its path.
bool HasKeyStarting(const std::map<std::string, std::string>& tags, const std::string& prefix);
bool HasGps(const std::map<std::string, std::string>& tags);

}  // namespace metadata
