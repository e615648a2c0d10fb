#include "codec/JpegScanLimit.h"

#include <cstring>

namespace {

// Real files have about ten scans (libjpeg's simple progression makes 10 for colour, 6 for grey; other encoders
// rarely pass 20).
constexpr std::uint64_t kMaxScans = 1000;
// Each scan costs at least a pass over every block of the picture, even one without data, so the number of
// scans alone does not bound the work: 999 empty scans over 16000 x 16000 pixels take half a minute. Scans
// times pixels are bounded too, at 2^32: a photograph of 400 megapixels with the usual ten scans, or one of
// 200 with twenty, still decodes, while a file that repeats scans over a huge picture fails after the work of
// a few ordinary photographs (16 scans over 16000 x 16000).
constexpr std::uint64_t kMaxScanPixels = std::uint64_t(1) << 32;

constexpr int kMaxComponentsInScan = 4;
constexpr int kCoefficients = 64;

// libjpeg's record of a progressive file's scans so far: for each component and coefficient, the point
// transform of the last scan that coded it, -1 before any did. Its checks of each new scan against it are what
// leave their numbers in the error message.
struct Progression {
    int coefficientBits[MAX_COMPONENTS][kCoefficients];
};

struct ScanHeader {
    int components = 0;
    int index[kMaxComponentsInScan] = {};  // of each of the scan's components in the frame
    int ss = 0;
    int se = 0;
    int ah = 0;
    int al = 0;
};

// The scan header whose segment (after its marker) starts at `at`, taken as libjpeg's get_sos takes it; false
// where libjpeg refuses it.
bool ReadScanHeader(const jpeg_decompress_struct& header, const std::uint8_t* data, std::size_t size, std::size_t at,
                    ScanHeader& scan)
{
    if (size - at < 3)
        return false;
    const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
    const int n = data[at + 2];
    if (n < 1 || n > kMaxComponentsInScan || length != std::size_t(2 * n + 6) || length > size - at)
        return false;
    // libjpeg takes for each identifier the first frame component with it among the first four that no earlier
    // scan place holds, a place counted by its frame index; a component named twice is refused.
    int place[kMaxComponentsInScan] = {-1, -1, -1, -1};
    for (int i = 0; i < n; ++i) {
        const int id = data[at + 3 + 2 * std::size_t(i)];
        int found = -1;
        for (int ci = 0; ci < header.num_components && ci < kMaxComponentsInScan && found < 0; ++ci)
            if (header.comp_info[ci].component_id == id && place[ci] < 0)
                found = ci;
        if (found < 0)
            return false;
        for (int earlier = 0; earlier < i; ++earlier)
            if (place[earlier] == found)
                return false;
        place[i] = found;
        scan.index[i] = found;
    }
    scan.components = n;
    const std::size_t tail = at + 3 + 2 * std::size_t(n);
    scan.ss = data[tail];
    scan.se = data[tail + 1];
    scan.ah = data[tail + 2] >> 4;
    scan.al = data[tail + 2] & 15;
    return true;
}

// libjpeg's check of a progressive scan's parameters, which fails the file.
bool BadProgression(const ScanHeader& scan)
{
    // A DC scan codes the first coefficient alone; an AC scan codes a band of one component.
    if (scan.ss == 0 ? scan.se != 0 : (scan.ss > scan.se || scan.se >= kCoefficients || scan.components != 1))
        return true;
    return (scan.ah != 0 && scan.al != scan.ah - 1) || scan.al > 13;
}

// libjpeg's checks of a progressive scan against the scans before it, which only warn: each warning leaves the
// component's index and the coefficient in the first two numbers of the message.
void FollowProgression(const ScanHeader& scan, Progression& progression, int (&parameters)[4])
{
    for (int i = 0; i < scan.components; ++i) {
        const int component = scan.index[i];
        int* bits = progression.coefficientBits[component];
        if (scan.ss != 0 && bits[0] < 0) {
            parameters[0] = component;
            parameters[1] = 0;
        }
        for (int k = scan.ss; k <= scan.se; ++k) {
            const int expected = bits[k] < 0 ? 0 : bits[k];
            if (scan.ah != expected) {
                parameters[0] = component;
                parameters[1] = k;
            }
            bits[k] = scan.al;
        }
    }
}

}  // namespace

bool ScansWithinLimit(std::uint64_t scans, JDIMENSION width, JDIMENSION height)
{
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    return scans <= kMaxScans && scans * pixels <= kMaxScanPixels;
}

namespace {

// Where a walk of the file's segments ended.
enum class WalkEnd {
    EndOfImage,  // at the end-of-image marker
    EndOfData,   // at the end of the bytes, before an end-of-image marker
    Refused,     // at something libjpeg's reading refuses (a second frame or start of image, an unknown marker, a
                 // scan header it refuses)
    Stopped,     // where the caller's onScan asked
};

// Walks the segments as libjpeg's marker reader walks them (entropy-coded data, stuffed bytes, fill bytes and
// restart markers passed over, each segment by its length) from after the start of image, calling
// onScan(scan header, its number from 1) at each scan header, which returns false to stop there, and
// onSegment(marker code, scans before it) at each other segment.
template <typename OnScan, typename OnSegment>
WalkEnd WalkScans(const jpeg_decompress_struct& header, const std::uint8_t* data, std::size_t size, OnScan onScan,
                  OnSegment onSegment)
{
    std::uint64_t scans = 0;
    std::size_t at = 2;  // after the start of image, which libjpeg found where it must be
    for (;;) {
        // The next marker: FF, any fill FFs, then a code other than 0 (FF 00 is a stuffed data byte).
        const void* ff = at < size ? std::memchr(data + at, 0xFF, size - at) : nullptr;
        if (!ff)
            return WalkEnd::EndOfData;
        at = std::size_t(static_cast<const std::uint8_t*>(ff) - data) + 1;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            return WalkEnd::EndOfData;
        const int code = data[at++];
        if (code == 0 || code == 0x01 || (code >= 0xD0 && code <= 0xD7))
            continue;  // data, TEM and restart markers: no segment
        // Codes below the frame markers are refused between segments but passed over inside a scan with restart
        // intervals; they are passed over here, so that no file can hide its scans behind them.
        if (code < 0xC0)
            continue;
        if (code == 0xD9)
            return WalkEnd::EndOfImage;
        if (code == 0xD8)
            return WalkEnd::Refused;  // a second start of image
        if (code == 0xDA) {
            ScanHeader scan;
            if (!ReadScanHeader(header, data, size, at, scan))
                return WalkEnd::Refused;
            if (!onScan(scan, ++scans))
                return WalkEnd::Stopped;
            at += std::size_t(data[at]) << 8 | data[at + 1];
            continue;
        }
        const bool tables = code == 0xC4 || code == 0xCC || code == 0xDB || code == 0xDD;
        const bool skipped = (code >= 0xE0 && code <= 0xEF) || code == 0xFE || code == 0xDC;
        // The frame header comes before the first scan, which libjpeg has read; one after it is refused.
        const bool frame = code <= 0xCF && scans == 0;
        if (!tables && !skipped && !frame)
            return WalkEnd::Refused;  // a second frame, or a marker libjpeg does not know
        if (size - at < 2)
            return WalkEnd::EndOfData;
        const std::size_t length = std::size_t(data[at]) << 8 | data[at + 1];
        // libjpeg checks the length of the tables it reads; the other segments it skips by what their length says.
        if (tables && length < 2)
            return WalkEnd::Refused;
        if (length > size - at)
            return WalkEnd::EndOfData;
        onSegment(code, scans);
        at += length < 2 ? 2 : length;
    }
}

}  // namespace

ScanPastLimit FindScanPastLimit(const jpeg_decompress_struct& header, const std::uint8_t* data, std::size_t size)
{
    ScanPastLimit past;
    Progression progression;
    for (auto& component : progression.coefficientBits)
        for (int& bits : component)
            bits = -1;
    const auto onScan = [&](const ScanHeader& scan, std::uint64_t scans) {
        int parameters[4] = {scan.ss, scan.se, scan.ah, scan.al};
        const bool within = ScansWithinLimit(scans, header.image_width, header.image_height);
        if (header.progressive_mode) {
            // A bad scan fails by itself, with its own numbers, before the limit is looked at.
            if (BadProgression(scan)) {
                if (within)
                    return false;
            } else {
                FollowProgression(scan, progression, parameters);
            }
        }
        if (!within) {
            past.found = true;
            std::memcpy(past.parameters, parameters, sizeof parameters);
            return false;
        }
        return true;
    };
    WalkScans(header, data, size, onScan, [](int, std::uint64_t) {});
    return past;
}

ScanProgression ReadScanProgression(const jpeg_decompress_struct& header, const std::uint8_t* data, std::size_t size)
{
    ScanProgression progression;
    for (auto& component : progression.bits)
        for (int& bits : component)
            bits = -1;
    const auto onScan = [&](const ScanHeader& scan, std::uint64_t number) {
        // Past the limit the file has been refused before; a bad scan fails libjpeg's reading.
        if (!ScansWithinLimit(number, header.image_width, header.image_height) ||
            (header.progressive_mode && BadProgression(scan)))
            return false;
        progression.scans = static_cast<int>(number);
        for (int i = 0; i < scan.components; ++i)
            for (int k = scan.ss; k <= scan.se; ++k) {
                progression.lastScan[scan.index[i]][k] = progression.scans;
                progression.bits[scan.index[i]][k] = scan.al;
            }
        return true;
    };
    const auto onSegment = [&](int code, std::uint64_t scansBefore) {
        if (code == 0xEE && scansBefore > 0)
            progression.adobeAfterFirstScan = true;
    };
    const WalkEnd end = WalkScans(header, data, size, onScan, onSegment);
    progression.refused = end == WalkEnd::Refused || end == WalkEnd::Stopped;
    return progression;
}
