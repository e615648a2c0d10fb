#include "TestBitmaps.h"

#include <algorithm>

void TestColour(int x, int y, std::uint8_t* rgb)
{
    const int patch = (x / 16 + 2 * (y / 16)) % 4;
    if (x % 64 < 32 && y % 64 < 32 && patch != 0) {
        rgb[0] = patch == 1 ? 230 : 20;
        rgb[1] = patch == 2 ? 220 : 30;
        rgb[2] = patch == 3 ? 210 : 40;
        return;
    }
    rgb[0] = static_cast<std::uint8_t>(x * 3 & 0xff);
    rgb[1] = static_cast<std::uint8_t>(y * 5 & 0xff);
    rgb[2] = static_cast<std::uint8_t>((x + 2 * y) & 0xff);
}

std::unique_ptr<TBitmap> MakeBitmap(TPixelFormat format, int width, int height)
{
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(format);
    bitmap->SetSize(width, height);
    if (format == TPixelFormat::pf8bit) {
        QVector<QRgb> palette;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.push_back(qRgb(r * 51, g * 51, b * 51));
        bitmap->SetPalette(palette);
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t rgb[3];
            TestColour(x, y, rgb);
            switch (format) {
            case TPixelFormat::pfDevice:
                reinterpret_cast<QRgb*>(row)[x] = qRgb(rgb[0], rgb[1], rgb[2]);
                break;
            case TPixelFormat::pf24bit:
                std::copy(rgb, rgb + 3, row + 3 * x);
                break;
            case TPixelFormat::pf8bit:
                row[x] =
                    static_cast<std::uint8_t>((rgb[0] + 25) / 51 * 36 + (rgb[1] + 25) / 51 * 6 + (rgb[2] + 25) / 51);
                break;
            }
        }
    }
    return bitmap;
}

std::vector<std::uint8_t> RgbOf(const TBitmap& bitmap)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const QRgb p = bitmap.Pixel(x, y);
            rgb.push_back(static_cast<std::uint8_t>(qRed(p)));
            rgb.push_back(static_cast<std::uint8_t>(qGreen(p)));
            rgb.push_back(static_cast<std::uint8_t>(qBlue(p)));
        }
    return rgb;
}

const char* FormatName(TPixelFormat format)
{
    switch (format) {
    case TPixelFormat::pfDevice:
        return "pfDevice";
    case TPixelFormat::pf24bit:
        return "pf24bit";
    case TPixelFormat::pf8bit:
        return "pf8bit";
    }
    return "?";
}
