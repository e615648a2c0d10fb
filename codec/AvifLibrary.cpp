#include "codec/AvifLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "base/Exceptions.h"

// The library built against, by the name its package installs.
static_assert(AVIF_VERSION_MAJOR == 0 && AVIF_VERSION_MINOR == 11, "libavif 0.11 is libavif.so.15");

namespace {

constexpr const char* kLibrary = "libavif.so.15";

struct Loaded {
    TAvifLibrary library{};
    std::string failure;  // why it could not be loaded; empty when it was
};

template <class Function>
bool Find(void* handle, const char* name, Function& function, std::string& failure)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr && failure.empty())
        failure = std::string(kLibrary) + " lacks " + name;
    return function != nullptr;
}

Loaded Load()
{
    Loaded loaded;
    // Kept loaded until the process ends: its functions may be called from any job at any time.
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        loaded.failure = std::string(kLibrary) + " cannot be loaded" + (reason ? std::string(": ") + reason : "");
        return loaded;
    }
    TAvifLibrary& l = loaded.library;
    std::string& f = loaded.failure;
    Find(handle, "avifImageCreate", l.avifImageCreate, f);
    Find(handle, "avifImageDestroy", l.avifImageDestroy, f);
    Find(handle, "avifImageSetProfileICC", l.avifImageSetProfileICC, f);
    Find(handle, "avifImageSetMetadataExif", l.avifImageSetMetadataExif, f);
    Find(handle, "avifImageSetMetadataXMP", l.avifImageSetMetadataXMP, f);
    Find(handle, "avifRGBImageSetDefaults", l.avifRGBImageSetDefaults, f);
    Find(handle, "avifImageRGBToYUV", l.avifImageRGBToYUV, f);
    Find(handle, "avifEncoderCreate", l.avifEncoderCreate, f);
    Find(handle, "avifEncoderDestroy", l.avifEncoderDestroy, f);
    Find(handle, "avifEncoderSetCodecSpecificOption", l.avifEncoderSetCodecSpecificOption, f);
    Find(handle, "avifEncoderWrite", l.avifEncoderWrite, f);
    Find(handle, "avifRWDataFree", l.avifRWDataFree, f);
    Find(handle, "avifResultToString", l.avifResultToString, f);
    Find(handle, "avifDecoderCreate", l.avifDecoderCreate, f);
    Find(handle, "avifDecoderDestroy", l.avifDecoderDestroy, f);
    Find(handle, "avifDecoderSetIOMemory", l.avifDecoderSetIOMemory, f);
    Find(handle, "avifDecoderParse", l.avifDecoderParse, f);
    return loaded;
}

}  // namespace

const TAvifLibrary& Avif()
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.failure.empty())
        throw EInvalidGraphic("AVIF error", loaded.failure);
    return loaded.library;
}
