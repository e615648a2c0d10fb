#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

// libjpeg reads every scan of a file of several scans before the first row comes out, each over the whole
// picture, and sets no limit on their number: a small file that repeats a scan by the thousand would keep it
// busy for hours. So a file may have at most 1000 scans, and scans times pixels may come to 2^32 at most (see
// the definition for why).
bool ScansWithinLimit(std::uint64_t scans, JDIMENSION width, JDIMENSION height);

// The first scan of a file of several scans at which libjpeg's reading would pass the limit, as its error
// message would show it: the four numbers of "Invalid progressive parameters Ss=%d Se=%d Ah=%d Al=%d".
struct ScanPastLimit {
    bool found = false;
    int parameters[4] = {};
};

// Finds that scan in the file's bytes before libjpeg reads any scan, so that such a file is refused before libjpeg
// allocates the whole-picture coefficients it would need: the segments are walked as libjpeg's marker reader
// walks them (entropy-coded data, stuffed bytes, fill bytes and restart markers passed over, each segment by its
// length) up to the end of the image. header is the file's decompressor after jpeg_read_header. Where libjpeg
// would stop with another error before the limit (a second frame or start of image, an unknown marker, a scan
// header it refuses), the walk stops too and finds nothing, so that the file fails with libjpeg's own error.
ScanPastLimit FindScanPastLimit(const jpeg_decompress_struct& header, const std::uint8_t* data, std::size_t size);

// A file's scans as their headers show them, walked as FindScanPastLimit walks them: how many there are, and for each
// component and coefficient the number of the last scan that codes it (from 1, as libjpeg counts them; 0 for none)
// and that scan's point transform (-1 for none), which is libjpeg's record of a progressive file's progression once
// it has read the whole file.
struct ScanProgression {
    int scans = 0;
    int lastScan[MAX_COMPONENTS][DCTSIZE2] = {};
    int bits[MAX_COMPONENTS][DCTSIZE2];
    // The walk came to what libjpeg's reading of the whole file fails at (a scan header or marker it refuses, or a
    // scan past the limit); the scans are those before it.
    bool refused = false;
    // An Adobe segment (APP14) comes after the first scan: libjpeg learns of it, and of the inverted inks it tells,
    // only when it reads that far.
    bool adobeAfterFirstScan = false;
};

ScanProgression ReadScanProgression(const jpeg_decompress_struct& header, const std::uint8_t* data, std::size_t size);
