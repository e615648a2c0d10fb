#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Encoded files read back by readers independent of the program: Python's Pillow for PNG and WebP, libavif's
// avifdec for AVIF, each run as a child process on a file in a folder of the test's.

struct ReadPicture {
    // Empty when the reader took the file; else what went wrong, for the failure message.
    std::string failure;
    std::string format;  // Pillow's name of the file's format ("PNG", "WEBP")
    std::string mode;    // Pillow's pixel layout ("RGB")
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // R, G, B rows
    std::optional<std::vector<std::uint8_t>> iccProfile;
};

// Writes the bytes as folder/name and returns the path.
std::string WriteFile(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes);

// The file as Pillow reads it.
ReadPicture ReadWithPillow(const std::string& folder, const std::string& file);

// The AVIF file decoded by avifdec into a PNG file (pixels, profile), which Pillow then reads.
ReadPicture ReadAvif(const std::string& folder, const std::string& file);

// What avifdec --info says of the file; empty when it refused it.
std::string AvifInfo(const std::string& file);

struct PixelErrors {
    double mean = 0;
    int max = 0;
};

// The mean and largest difference of two pictures' bytes of the same size.
PixelErrors CompareRgb(const std::vector<std::uint8_t>& decoded, const std::vector<std::uint8_t>& original);

// A small but complete ICC profile of an RGB display (header, tag table, one 'cprt' text tag) that readers and
// libpng accept; damagedLength makes its header declare four bytes more than it holds.
std::vector<std::uint8_t> TestIccProfile(bool damagedLength = false);

// The compression level zlib wrote into the first IDAT chunk's stream header of a PNG file (RFC 1950 FLEVEL): 0 for
// its fastest, 2 for its default; -1 when the file has no IDAT chunk.
int PngZlibLevel(const std::vector<std::uint8_t>& file);
