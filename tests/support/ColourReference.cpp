#include "ColourReference.h"

#include <lcms2.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CommandOutput.h"

namespace colour {

const char* const kGhostscriptCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const char* const kGhostscriptPsCmyk = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";

namespace {

const char kConvertPixels[] = R"PY(
import sys
from PIL import Image, ImageCms
profile, mode, count, inp, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
im = Image.frombytes(mode, (count, 1), open(inp, "rb").read())
srgb = ImageCms.profileToProfile(im, ImageCms.ImageCmsProfile(profile), ImageCms.createProfile("sRGB"),
                                 renderingIntent=0, outputMode="RGB")
open(out, "wb").write(srgb.tobytes())
)PY";

const char kSpots[] = R"PY(
import io, sys
from PIL import Image, ImageCms
path, profile, convert = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
spots = list(zip(sys.argv[4::2], sys.argv[5::2]))
with Image.open(path) as im:
    im.load()
    if convert:
        source = ImageCms.ImageCmsProfile(profile if profile else io.BytesIO(im.info["icc_profile"]))
        im = ImageCms.profileToProfile(im, source, ImageCms.createProfile("sRGB"), renderingIntent=0,
                                       outputMode="RGB")
    else:
        im = im.convert("RGB")
    for x, y in spots:
        print(*im.getpixel((int(float(x) * im.width), int(float(y) * im.height))))
)PY";

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A folder of its own, removed with everything in it when it goes.
struct Scratch {
    std::string path;
    Scratch()
    {
        char name[] = "/tmp/colour-reference-XXXXXX";
        if (mkdtemp(name))
            path = name;
    }
    ~Scratch()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string Write(const std::string& name, const void* data, std::size_t size) const
    {
        const std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
        return file;
    }
};

std::vector<std::uint8_t> Saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    std::vector<std::uint8_t> bytes;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

std::vector<std::uint8_t> Spots(const std::string& file, const std::string& profilePath, bool convert,
                                const std::vector<Spot>& spots, std::string& failure)
{
    const Scratch scratch;
    const std::string script = scratch.Write("spots.py", kSpots, sizeof kSpots - 1);
    std::string command = std::string(TOLVANER_SYSTEM_PYTHON) + " " + script + " " + Quoted(file) + " " +
                          Quoted(profilePath) + (convert ? " 1" : " 0");
    for (const Spot& spot : spots)
        command += " " + std::to_string(spot.x) + " " + std::to_string(spot.y);
    std::istringstream output(CommandOutput(command, failure));
    std::vector<std::uint8_t> rgb;
    int value = 0;
    while (output >> value)
        rgb.push_back(static_cast<std::uint8_t>(value));
    if (failure.empty() && rgb.size() != 3 * spots.size()) {
        failure = "Pillow gave " + std::to_string(rgb.size()) + " values";
        rgb.clear();
    }
    return rgb;
}

}  // namespace

std::vector<std::uint8_t> AdobeRgbProfile()
{
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return Saved(profile);
}

std::vector<std::uint8_t> SrgbProfile()
{
    return Saved(cmsCreate_sRGBProfile());
}

std::vector<std::uint8_t> PillowToSrgb(const std::vector<std::uint8_t>& profile, const std::string& mode,
                                       const std::vector<std::uint8_t>& pixels, std::string& failure)
{
    const Scratch scratch;
    const std::size_t count = pixels.size() / (mode == "CMYK" ? 4 : 3);
    const std::string script = scratch.Write("convert.py", kConvertPixels, sizeof kConvertPixels - 1);
    const std::string profileFile = scratch.Write("profile.icc", profile.data(), profile.size());
    const std::string in = scratch.Write("in.raw", pixels.data(), pixels.size());
    const std::string out = scratch.path + "/out.raw";
    CommandOutput(std::string(TOLVANER_SYSTEM_PYTHON) + " " + script + " " + profileFile + " " + mode + " " +
                      std::to_string(count) + " " + in + " " + out,
                  failure);
    if (!failure.empty())
        return {};
    std::ifstream read(out, std::ios::binary);
    std::vector<std::uint8_t> rgb((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
    if (rgb.size() != 3 * count) {
        failure = "Pillow wrote " + std::to_string(rgb.size()) + " bytes";
        return {};
    }
    return rgb;
}

std::vector<std::uint8_t> PillowSrgbAt(const std::string& file, const std::string& profilePath,
                                       const std::vector<Spot>& spots, std::string& failure)
{
    return Spots(file, profilePath, true, spots, failure);
}

std::vector<std::uint8_t> PillowPixelsAt(const std::string& file, const std::vector<Spot>& spots, std::string& failure)
{
    return Spots(file, "", false, spots, failure);
}

}  // namespace colour
