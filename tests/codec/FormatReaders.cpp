#include "FormatReaders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CommandOutput.h"

namespace {

// Prints "format mode width height icc-in-hex-or-minus" and writes the pixels as R, G, B rows to argv[2].
const char kPillowReader[] = R"PY(
import sys
from PIL import Image
with Image.open(sys.argv[1]) as im:
    im.load()
    icc = im.info.get("icc_profile")
    print(im.format, im.mode, im.size[0], im.size[1], icc.hex() if icc else "-")
    open(sys.argv[2], "wb").write(im.convert("RGB").tobytes())
)PY";

std::string Quoted(const std::string& path)
{
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

void PutBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void PutText(std::vector<std::uint8_t>& bytes, std::size_t at, const char* text)
{
    for (std::size_t i = 0; text[i] != '\0'; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace

std::string WriteFile(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

ReadPicture ReadWithPillow(const std::string& folder, const std::string& file)
{
    ReadPicture picture;
    const std::string script = folder + "/pillow-reader.py";
    std::ofstream(script) << kPillowReader;
    const std::string pixels = folder + "/pillow-pixels.rgb";
    std::remove(pixels.c_str());
    const std::string output = CommandOutput(
        std::string(TOLVANER_SYSTEM_PYTHON) + " " + Quoted(script) + " " + Quoted(file) + " " + Quoted(pixels),
        picture.failure);
    if (!picture.failure.empty())
        return picture;
    std::istringstream words(output);
    std::string icc;
    if (!(words >> picture.format >> picture.mode >> picture.width >> picture.height >> icc)) {
        picture.failure = "unexpected output of the Pillow reader: " + output;
        return picture;
    }
    if (icc != "-")
        picture.iccProfile = FromHex(icc);
    std::ifstream in(pixels, std::ios::binary);
    picture.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return picture;
}

ReadPicture ReadAvif(const std::string& folder, const std::string& file)
{
    const std::string png = folder + "/avifdec-output.png";
    std::remove(png.c_str());
    ReadPicture picture;
    CommandOutput(std::string(TOLVANER_AVIFDEC) + " " + Quoted(file) + " " + Quoted(png), picture.failure);
    if (!picture.failure.empty())
        return picture;
    return ReadWithPillow(folder, png);
}

std::string AvifInfo(const std::string& file)
{
    std::string failure;
    return CommandOutput(std::string(TOLVANER_AVIFDEC) + " --info " + Quoted(file), failure);
}

PixelErrors CompareRgb(const std::vector<std::uint8_t>& decoded, const std::vector<std::uint8_t>& original)
{
    PixelErrors errors;
    if (decoded.size() != original.size() || original.empty()) {
        errors.mean = 255;
        errors.max = 255;
        return errors;
    }
    long long total = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        const int difference = std::abs(int(decoded[i]) - int(original[i]));
        total += difference;
        errors.max = std::max(errors.max, difference);
    }
    errors.mean = double(total) / double(original.size());
    return errors;
}

std::vector<std::uint8_t> TestIccProfile(bool damagedLength)
{
    const char text[] = "Tolvaner test profile: every byte must arrive";
    const std::size_t textOffset = 128 + 4 + 12;
    const std::size_t textSize = 8 + sizeof text;
    const std::size_t size = (textOffset + textSize + 3) / 4 * 4;
    std::vector<std::uint8_t> profile(size, 0);
    PutBigEndian(profile, 0, static_cast<std::uint32_t>(size + (damagedLength ? 4 : 0)));
    PutBigEndian(profile, 8, 0x02100000);  // version 2.1
    PutText(profile, 12, "mntr");
    PutText(profile, 16, "RGB ");
    PutText(profile, 20, "XYZ ");
    PutText(profile, 36, "acsp");
    // The D50 illuminant of the profile connection space, as s15Fixed16 numbers.
    PutBigEndian(profile, 68, 0x0000F6D6);
    PutBigEndian(profile, 72, 0x00010000);
    PutBigEndian(profile, 76, 0x0000D32D);
    PutBigEndian(profile, 128, 1);
    PutText(profile, 132, "cprt");
    PutBigEndian(profile, 136, static_cast<std::uint32_t>(textOffset));
    PutBigEndian(profile, 140, static_cast<std::uint32_t>(textSize));
    PutText(profile, textOffset, "text");
    PutText(profile, textOffset + 8, text);
    return profile;
}

int PngZlibLevel(const std::vector<std::uint8_t>& file)
{
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = std::size_t(file[at]) << 24 | std::size_t(file[at + 1]) << 16 |
                                   std::size_t(file[at + 2]) << 8 | file[at + 3];
        if (std::string(file.begin() + at + 4, file.begin() + at + 8) == "IDAT" && length >= 2 &&
            at + 10 <= file.size())
            return file[at + 9] >> 6;
        at += 12 + length;
    }
    return -1;
}
