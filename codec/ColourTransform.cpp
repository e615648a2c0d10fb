#include "codec/ColourTransform.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include <lcms2.h>
#include <lcms2_plugin.h>

namespace {

// The transform's own tables (for inks a grid of 17^4 points of three 16-bit samples, some 0.5 MiB) and what
// reading any profile takes besides what grows with it: Ghostscript's CMYK profile of 183 KiB peaks at 0.8 MiB.
constexpr std::uint64_t kTransformTables = std::uint64_t(4) << 20;

// Each block starts with its size, so that a free knows what it gives back; aligned as malloc's blocks are.
constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

struct ColourTransformState {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;
    // LittleCMS's first complaint, in a fixed buffer: its log handler is called from C and may not allocate.
    char why[160] = {};
    cmsPluginMemHandler memory{};
    cmsContext context = nullptr;
    cmsHTRANSFORM transform = nullptr;
    ColourInput input = ColourInput::Rgb;
    bool keepsColours = false;
    std::string reason;
};

namespace {

// The context's own block is allocated before its user data is reachable (LittleCMS then passes a stand-in
// context); such blocks are plain malloc's, uncounted, a few kilobytes.
ColourTransformState* StateOf(cmsContext context)
{
    return static_cast<ColourTransformState*>(cmsGetContextUserData(context));
}

void* Allocate(cmsContext context, cmsUInt32Number size)
{
    ColourTransformState* state = StateOf(context);
    if (state && size > state->limit - state->used)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (!block)
        return nullptr;
    if (state)
        state->used += size;
    std::memcpy(block, &size, sizeof size);
    return block + kHeader;
}

void Free(cmsContext context, void* pointer)
{
    if (!pointer)
        return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - kHeader;
    if (ColourTransformState* state = StateOf(context)) {
        cmsUInt32Number size = 0;
        std::memcpy(&size, block, sizeof size);
        state->used -= size;
    }
    std::free(block);
}

void* Reallocate(cmsContext context, void* pointer, cmsUInt32Number size)
{
    void* moved = Allocate(context, size);
    if (!moved || !pointer)
        return moved;
    cmsUInt32Number old = 0;
    std::memcpy(&old, static_cast<unsigned char*>(pointer) - kHeader, sizeof old);
    std::memcpy(moved, pointer, old < size ? old : size);
    Free(context, pointer);
    return moved;
}

void Record(cmsContext context, cmsUInt32Number, const char* text)
{
    ColourTransformState* state = StateOf(context);
    if (state && state->why[0] == '\0' && text)
        std::strncpy(state->why, text, sizeof state->why - 1);
}

bool Fits(cmsHPROFILE profile, ColourInput input, std::string& reason)
{
    switch (cmsGetDeviceClass(profile)) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass:
        break;
    default:
        reason = "it describes no device's colours";
        return false;
    }
    const cmsColorSpaceSignature wanted = input == ColourInput::Rgb ? cmsSigRgbData : cmsSigCmykData;
    if (cmsGetColorSpace(profile) != wanted) {
        reason = input == ColourInput::Rgb ? "it is not for RGB" : "it is not for CMYK";
        return false;
    }
    return true;
}

cmsUInt32Number FormatOf(ColourInput input)
{
    switch (input) {
    case ColourInput::Inks:
        return TYPE_CMYK_8;
    case ColourInput::InvertedInks:
        return TYPE_CMYK_8_REV;
    case ColourInput::Rgb:
        break;
    }
    return TYPE_RGB_8;
}

// Every level of a 6 x 6 x 6 grid over the RGB cube comes back within one level.
bool LeavesColours(cmsHTRANSFORM transform)
{
    constexpr int kSteps = 6;
    unsigned char in[kSteps * kSteps * kSteps * 3];
    unsigned char out[sizeof in];
    std::size_t at = 0;
    for (int r = 0; r < kSteps; ++r)
        for (int g = 0; g < kSteps; ++g)
            for (int b = 0; b < kSteps; ++b) {
                in[at++] = static_cast<unsigned char>(r * 51);
                in[at++] = static_cast<unsigned char>(g * 51);
                in[at++] = static_cast<unsigned char>(b * 51);
            }
    cmsDoTransform(transform, in, out, kSteps * kSteps * kSteps);
    for (std::size_t i = 0; i < sizeof in; ++i)
        if (std::abs(int(in[i]) - int(out[i])) > 1)
            return false;
    return true;
}

}  // namespace

std::uint64_t ColourTransformBytes(std::size_t profileBytes)
{
    // LittleCMS copies the profile, then parses its tables from the copy.
    return kTransformTables + 3 * std::uint64_t(profileBytes);
}

ColourTransform::ColourTransform(const std::uint8_t* profile, std::size_t size, ColourInput input)
    : state_(std::make_unique<ColourTransformState>())
{
    ColourTransformState& state = *state_;
    state.input = input;
    state.limit = ColourTransformBytes(size);
    state.memory.base.Magic = cmsPluginMagicNumber;
    state.memory.base.ExpectedVersion = LCMS_VERSION;
    state.memory.base.Type = cmsPluginMemHandlerSig;
    state.memory.MallocPtr = Allocate;
    state.memory.FreePtr = Free;
    state.memory.ReallocPtr = Reallocate;
    if (size == 0 || size > std::numeric_limits<cmsUInt32Number>::max()) {
        state.reason = "it is empty or too large";
        return;
    }
    state.context = cmsCreateContext(&state.memory, &state);
    if (!state.context) {
        state.reason = "no memory for it";
        return;
    }
    cmsSetLogErrorHandlerTHR(state.context, Record);
    cmsHPROFILE source = cmsOpenProfileFromMemTHR(state.context, profile, static_cast<cmsUInt32Number>(size));
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(state.context);
    if (source && srgb && Fits(source, input, state.reason))
        state.transform =
            cmsCreateTransformTHR(state.context, source, FormatOf(input), srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    if (source)
        cmsCloseProfile(source);
    if (srgb)
        cmsCloseProfile(srgb);
    if (!state.transform && state.reason.empty())
        state.reason = state.why[0] != '\0' ? state.why : "LittleCMS cannot read it";
    if (state.transform && input == ColourInput::Rgb)
        state.keepsColours = LeavesColours(state.transform);
}

ColourTransform::~ColourTransform()
{
    if (state_->transform)
        cmsDeleteTransform(state_->transform);
    if (state_->context)
        cmsDeleteContext(state_->context);
}

bool ColourTransform::Ready() const
{
    return state_->transform != nullptr;
}

const std::string& ColourTransform::Why() const
{
    return state_->reason;
}

ColourInput ColourTransform::Input() const
{
    return state_->input;
}

bool ColourTransform::KeepsColours() const
{
    return state_->keepsColours;
}

void ColourTransform::ToSrgb(const std::uint8_t* in, std::uint8_t* rgb, std::size_t pixels) const
{
    // LittleCMS counts pixels in 32 bits.
    constexpr std::size_t kMost = std::size_t(1) << 30;
    while (pixels > 0) {
        const std::size_t now = pixels < kMost ? pixels : kMost;
        cmsDoTransform(state_->transform, in, rgb, static_cast<cmsUInt32Number>(now));
        in += now * (state_->input == ColourInput::Rgb ? 3 : 4);
        rgb += now * 3;
        pixels -= now;
    }
}
