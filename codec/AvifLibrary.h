#pragma once

#include <avif/avif.h>

// libavif's functions, loaded on first use: libavif brings libaom, dav1d, rav1e, SVT-AV1, libgav1, libyuv and
// Abseil with it, two dozen libraries that every start of the program would otherwise map and relocate, for the
// few runs that write AVIF.
struct TAvifLibrary {
    decltype(&::avifImageCreate) avifImageCreate;
    decltype(&::avifImageDestroy) avifImageDestroy;
    decltype(&::avifImageSetProfileICC) avifImageSetProfileICC;
    decltype(&::avifImageSetMetadataExif) avifImageSetMetadataExif;
    decltype(&::avifImageSetMetadataXMP) avifImageSetMetadataXMP;
    decltype(&::avifRGBImageSetDefaults) avifRGBImageSetDefaults;
    decltype(&::avifImageRGBToYUV) avifImageRGBToYUV;
    decltype(&::avifEncoderCreate) avifEncoderCreate;
    decltype(&::avifEncoderDestroy) avifEncoderDestroy;
    decltype(&::avifEncoderSetCodecSpecificOption) avifEncoderSetCodecSpecificOption;
    decltype(&::avifEncoderWrite) avifEncoderWrite;
    decltype(&::avifRWDataFree) avifRWDataFree;
    decltype(&::avifResultToString) avifResultToString;
    decltype(&::avifDecoderCreate) avifDecoderCreate;
    decltype(&::avifDecoderDestroy) avifDecoderDestroy;
    decltype(&::avifDecoderSetIOMemory) avifDecoderSetIOMemory;
    decltype(&::avifDecoderParse) avifDecoderParse;
};

// The library, loaded once for the whole process; raises EInvalidGraphic ("AVIF error" and why) when it cannot be
// loaded.
const TAvifLibrary& Avif();
