#include "MetadataFixtures.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "JpegFixtures.h"

namespace metadata {

Bytes WithPhotoMetadata(const Bytes& jpeg, int width, int height, int orientation)
{
    const std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size())).release());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(orientation);
    exif["Exif.Image.Copyright"] = kCopyright;
    exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(height);
    exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "59/1 54/1 1234/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "10/1 45/1 0/1";
    exif["Exif.GPSInfo.GPSAltitude"] = "120/1";
    const Bytes preview = fixtures::MakeJpeg(fixtures::Recipe(16, 16, fixtures::Colour::YCbCr));
    Exiv2::ExifThumb(exif).setJpegThumbnail(preview.data(), static_cast<long>(preview.size()));
    image->setExifData(exif);

    // XMP written as editors write it, namespaces declared in the packet.
    const std::string xmp =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\"\n"
        "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
        "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
        "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
        "    xmlns:xmpGImg=\"http://ns.adobe.com/xap/1.0/g/img/\"\n"
        "    xmlns:Iptc4xmpExt=\"http://iptc.org/std/Iptc4xmpExt/2008-02-29/\"\n"
        "    tiff:Orientation=\"" +
        std::to_string(orientation) +
        "\"\n"
        "    exif:PixelXDimension=\"" +
        std::to_string(width) +
        "\"\n"
        "    exif:GPSLatitude=\"59,54.2N\"\n"
        "    exif:GPSLongitude=\"10,45.0E\">\n"
        "   <dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">Ann Example, XMP</rdf:li></rdf:Alt></dc:rights>\n"
        "   <xmp:Thumbnails><rdf:Alt><rdf:li rdf:parseType=\"Resource\"><xmpGImg:format>JPEG</xmpGImg:format>"
        "<xmpGImg:image>/9j/4AAQSkZJRgABAQAAAQABAAD</xmpGImg:image></rdf:li></rdf:Alt></xmp:Thumbnails>\n"
        "   <Iptc4xmpExt:LocationCreated><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
        "<Iptc4xmpExt:City>Oslo</Iptc4xmpExt:City><Iptc4xmpExt:GPSLatitude>59,54.2N</Iptc4xmpExt:GPSLatitude>"
        "</rdf:li></rdf:Bag></Iptc4xmpExt:LocationCreated>\n"
        "  </rdf:Description>\n"
        " </rdf:RDF>\n"
        "</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>";
    image->setXmpPacket(xmp);
    image->writeXmpFromPacket(true);

    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Copyright"] = kIptcCopyright;
    iptc["Iptc.Application2.Byline"] = "Ann Example";
    image->setIptcData(iptc);
    image->writeMetadata();

    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
    return Bytes(written.pData_, written.pData_ + written.size_);
}

std::map<std::string, std::string> ExivTags(const std::string& path)
{
    std::map<std::string, std::string> tags;
    const std::string command = "exiv2 -q -Pkv '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return tags;
    }
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    // 127: no exiv2 at all, which would read as a file without metadata.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
        ADD_FAILURE() << "exiv2 (Debian package exiv2) cannot be run: " << command;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::string::size_type space = line.find(' ');
        if (space == std::string::npos) {
            tags[line] = "";
            continue;
        }
        const std::string::size_type value = line.find_first_not_of(' ', space);
        tags[line.substr(0, space)] = value == std::string::npos ? "" : line.substr(value);
    }
    return tags;
}

std::map<std::string, std::string> ExivTags(const Bytes& file, const std::string& extension)
{
    char name[] = "/tmp/tolvaner-metadata-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    close(fd);
    const std::string path = std::string(name) + extension;
    fixtures::WriteFileBytes(path, file);
    std::map<std::string, std::string> tags = ExivTags(path);
    std::remove(path.c_str());
    std::remove(name);
    return tags;
}

bool HasKeyStarting(const std::map<std::string, std::string>& tags, const std::string& prefix)
{
    for (const auto& [key, value] : tags)
        if (key.rfind(prefix, 0) == 0)
            return true;
    return false;
}

bool HasGps(const std::map<std::string, std::string>& tags)
{
    for (const auto& [key, value] : tags) {
        if (key.rfind("Exif.GPSInfo.", 0) == 0 || key == "Exif.Image.GPSTag")
            return true;
        if (key.rfind("Xmp.", 0) == 0 &&
            (key.find(".GPS") != std::string::npos || key.find(":GPS") != std::string::npos))
            return true;
    }
    return false;
}

}  // namespace metadata
