#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/JpegErrorManager.h"
#include "codec/JpegScanLimit.h"

struct JpegDecompressorState;

// One libjpeg decompressor over a JPEG file held in memory. The constructor creates it and reads the headers up
// to the first scan; the destructor destroys it, however the work in between ended. Each libjpeg call runs
// through Run, so that an error comes back to our own frame and only there becomes an exception.
class JpegDecompressor {
public:
    // Raises EJPEG or EOutOfMemory when libjpeg refuses the headers.
    JpegDecompressor(const std::uint8_t* data, std::size_t size);
    ~JpegDecompressor();
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;

    jpeg_decompress_struct& Info();

    // Runs step(context), which may call libjpeg, then raises what libjpeg reported. The step must be C-style:
    // it holds no object with a destructor and throws nothing, because libjpeg's error exit jumps out of it.
    void Run(void (*step)(void* context), void* context);

    // What libjpeg warned of so far (damaged data it recovered from), in its own words.
    std::vector<std::string> Warnings() const;

    bool HasMultipleScans();
    // Raises EJPEG #14, as libjpeg's reading would at the scan too many and with the same words, when the file has
    // several scans and its bytes hold more than the limit allows (JpegScanLimit): before libjpeg allocates the
    // whole-picture coefficients that such a file needs. Single-scan files fail at a second scan by themselves.
    void RefuseScansPastLimit();
    void CalcOutputDimensions();
    // Starts the decoding with libjpeg's own limit on what it allocates set to memoryLimit: what the work drew for
    // it and what its share leaves besides, so that a reckoning that fell short fails cleanly instead of taking
    // memory other jobs were promised.
    void StartDecompress(std::uint64_t memoryLimit);
    void FinishDecompress();

    // The file's scans as their headers show them (ReadScanProgression), without decoding any.
    ScanProgression ReadScanProgression() const;
    // In libjpeg's buffered-image mode (buffered_image set before StartDecompress, which then reads no scan): reads
    // the file's scans up to the end of scan number scan (from 1, as libjpeg counts them), or up to its end when it
    // has fewer. Returns whether libjpeg came to the end of the file.
    bool ReadScansThrough(int scan);
    // Then starts the output of the coefficients read so far, as jpeg_start_decompress starts it after every scan.
    void StartOutput();
    // Ends the decoding where it is, reading nothing more of the file (so that nothing unread is warned of), and
    // leaves the decompressor as FinishDecompress leaves it.
    void AbortDecompress();

private:
    std::unique_ptr<JpegDecompressorState> state_;
};
