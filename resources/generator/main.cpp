// Draws the splash picture and the icon (48, 128 and 256 pixels, and scalable), and writes them with the window
// description into the folder given as the only argument (the resources folder). The outputs are committed; run this
// only to remake them.
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AppIcon.h"
#include "SplashPicture.h"
#include "codec/JpegEncoder.h"
#include "graphics/TBitmap.h"

namespace {

// Hands the drawn picture to the project's own JPEG encoder by copying it row by row into a
// TBitmap, so splash.jpg and the picture in the window description come from one set of bytes.
std::vector<std::uint8_t> EncodeSplash(const QImage& picture)
{
    // RGB32 holds 4 bytes per pixel, which is what the row copy below moves: a 206-pixel row is
    // 824 bytes.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    TBitmap bitmap;
    bitmap.SetSize(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(bitmap.ScanLine(y), rgb.constScanLine(y), std::size_t(rgb.width()) * 4);
    // Quality 90; the resulting bytes are both written as splash.jpg and embedded in the
    // description.
    return EncodeJpeg(bitmap, 90, false);
}

// The stored picture: the class name with its length byte, the byte count (32-bit little-endian), the file.
std::vector<std::uint8_t> PictureData(const std::vector<std::uint8_t>& jpeg)
{
    // The name goes in as a length byte and then its characters, so "TJPEGImage" starts the data
    // as 0A followed by its ten letters.
    const std::string className = "TJPEGImage";
    std::vector<std::uint8_t> data;
    data.push_back(static_cast<std::uint8_t>(className.size()));
    data.insert(data.end(), className.begin(), className.end());
    const auto count = static_cast<std::uint32_t>(jpeg.size());
    // Lowest byte first: a count of 0x00012345 is pushed as 45 23 01 00.
    for (int shift = 0; shift < 32; shift += 8)
        data.push_back(static_cast<std::uint8_t>(count >> shift));
    data.insert(data.end(), jpeg.begin(), jpeg.end());
    return data;
}

// Writes two uppercase hex digits per byte, 32 bytes to a line, each line opened by the indent and
// closed by a newline, including a last short line; 40 bytes give a 64-digit line and a 16-digit
// line, and no bytes give an empty string.
std::string HexLines(const std::vector<std::uint8_t>& bytes, const char* indent)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 32 == 0)
            text += indent;
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
        // The second test ends the last line when it holds fewer than 32 bytes.
        if (i % 32 == 31 || i + 1 == bytes.size())
            text += '\n';
    }
    return text;
}

// Fixed window text with the stored picture spliced into Image3's Picture.Data block, one hex line
// per 32 bytes.
std::string Description(const std::vector<std::uint8_t>& pictureData)
{
    return "object Form1: TForm1\n"
           "  Left = 667\n"
           "  Top = 83\n"
           "  BorderIcons = [biSystemMenu]\n"
           "  BorderStyle = bsDialog\n"
           "  Caption = 'Tolvane'\n"
           "  ClientHeight = 292\n"
           "  ClientWidth = 222\n"
           "  Color = clGreen\n"
           "  Font.Charset = DEFAULT_CHARSET\n"
           "  Font.Color = clWindowText\n"
           "  Font.Height = -11\n"
           "  Font.Name = 'MS Sans Serif'\n"
           "  Font.Style = []\n"
           "  PixelsPerInch = 96\n"
           "  TextHeight = 13\n"
           "  object Image1: TImage\n"
           "    Left = 8\n"
           "    Top = 72\n"
           "    Width = 105\n"
           "    Height = 105\n"
           "  end\n"
           "  object Image2: TImage\n"
           "    Left = 120\n"
           "    Top = 72\n"
           "    Width = 105\n"
           "    Height = 105\n"
           "  end\n"
           "  object Image3: TImage\n"
           "    Left = 8\n"
           "    Top = 72\n"
           "    Width = 206\n"
           "    Height = 206\n"
           "    AutoSize = True\n"
           "    Picture.Data = {\n" +
           HexLines(pictureData, "      ") +
           "    }\n"
           "  end\n"
           "  object Button1: TButton\n"
           "    Left = 56\n"
           "    Top = 40\n"
           "    Width = 113\n"
           "    Height = 25\n"
           "    Caption = 'Load Me! Size Me!'\n"
           "    TabOrder = 0\n"
           "    OnClick = Button1Click\n"
           "  end\n"
           "  object Edit1: TEdit\n"
           "    Left = 88\n"
           "    Top = 8\n"
           "    Width = 57\n"
           "    Height = 21\n"
           "    TabOrder = 1\n"
           "    Text = '640'\n"
           "  end\n"
           "  object OpenDialog1: TOpenDialog\n"
           "    Left = 8\n"
           "    Top = 8\n"
           "  end\n"
           "end\n";
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A write that stores fewer bytes than asked counts as a failure, same as an open that fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the output folder; anything else prints the usage and exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::vector<std::uint8_t> jpeg = EncodeSplash(DrawSplashPicture());
    const QByteArray jpegBytes(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
    // The description embeds the same JPEG bytes that go to splash.jpg, wrapped by PictureData.
    const std::string description = Description(PictureData(jpeg));

    // The writes stop at the first failure with status 1; files after it are left as they were.
    if (!WriteFile(folder.filePath(QStringLiteral("splash.jpg")), jpegBytes) ||
        !WriteFile(folder.filePath(QStringLiteral("Unit1.dfm")), QByteArray::fromStdString(description)))
        return 1;
    // The window's own icon and the desktop's smallest size, then the sizes of docks and HiDPI app grids.
    if (!DrawAppIcon(48).save(folder.filePath(QStringLiteral("tolvaner.png")), "PNG") ||
        !DrawAppIcon(128).save(folder.filePath(QStringLiteral("tolvaner-128.png")), "PNG") ||
        !DrawAppIcon(256).save(folder.filePath(QStringLiteral("tolvaner-256.png")), "PNG")) {
        std::fprintf(stderr, "cannot write the icon\n");
        return 1;
    }
    // The scalable icon comes back as ready bytes, so it is written through WriteFile rather than
    // saved as an image.
    if (!WriteFile(folder.filePath(QStringLiteral("tolvaner.svg")), DrawScalableAppIcon()))
        return 1;
    // Only reached when every output was written.
    std::printf("splash %zu bytes, description %zu bytes\n", jpeg.size(), description.size());
    return 0;
}
