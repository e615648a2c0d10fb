#include <lcms2.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ColourReference.h"

// Writes the seed profiles of the profile fuzz target into the folder given: RGB, CMYK, grey and Lab profiles made
// here by LittleCMS, and damaged copies of them (cut short, tags pointing outside, a tag count out of reach).

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    Bytes bytes;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile)
        cmsCloseProfile(profile);
    return bytes;
}

// Ink to Lab lightness and hue, coarsely, on a grid of three points a side.
cmsInt32Number InkToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void*)
{
    const double light =
        (1.0 - in[0] / 65535.0 * 0.3 - in[1] / 65535.0 * 0.3 - in[2] / 65535.0 * 0.2) * (1.0 - in[3] / 65535.0);
    cmsCIELab lab = {100.0 * (light < 0 ? 0 : light), (in[1] - in[0]) / 65535.0 * 60.0,
                     (in[2] - in[1]) / 65535.0 * 60.0};
    cmsFloat2LabEncoded(out, &lab);
    return TRUE;
}

Bytes CmykProfile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 3, 4, 3, nullptr);
    cmsStageSampleCLut16bit(grid, InkToLab, nullptr, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, grid);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsCIEXYZ white = {0.9642, 1.0, 0.8249};
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, &white);
    return Saved(profile);
}

Bytes Cut(Bytes bytes, std::size_t size)
{
    bytes.resize(bytes.size() < size ? bytes.size() : size);
    return bytes;
}

Bytes Poked(Bytes bytes, std::size_t at, std::uint8_t value)
{
    if (at < bytes.size())
        bytes[at] = value;
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const Bytes srgb = colour::SrgbProfile();
    const Bytes adobe = colour::AdobeRgbProfile();
    const Bytes cmyk = CmykProfile();
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsCIExyY d50;
    cmsWhitePointFromTemp(&d50, 5003);
    const Bytes grey = Saved(cmsCreateGrayProfile(&d50, gamma));
    cmsFreeToneCurve(gamma);
    const Bytes lab = Saved(cmsCreateLab4Profile(nullptr));
    const struct {
        const char* name;
        Bytes bytes;
    } seeds[] = {
        {"srgb", srgb},
        {"adobe-rgb", adobe},
        {"cmyk", cmyk},
        {"grey", grey},
        {"lab", lab},
        {"adobe-rgb-header", Cut(adobe, 128)},
        {"adobe-rgb-half", Cut(adobe, adobe.size() / 2)},
        {"cmyk-cut", Cut(cmyk, cmyk.size() - 100)},
        {"cmyk-tag-count", Poked(cmyk, 128, 0x7F)},
        {"adobe-rgb-tag-beyond", Poked(adobe, 136, 0x7F)},
        {"srgb-size-field", Poked(srgb, 0, 0x7F)},
        {"cmyk-as-rgb", Poked(cmyk, 16, 'R')},
    };
    for (const auto& seed : seeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name + ".icc";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
    }
    return 0;
}
