#include "codec/JpegDecompressor.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <jerror.h>

#include "base/Exceptions.h"
#include "codec/JpegMemorySource.h"
#include "codec/JpegScanLimit.h"

// Plain data only: libjpeg's error exit may leave any step, and a zeroed struct is safe to destroy at any point.
struct JpegDecompressorState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    JpegMemorySource source;
    jpeg_progress_mgr progress;
    const std::uint8_t* data;
    std::size_t size;
};

namespace {

using State = JpegDecompressorState;

// libjpeg sets no limit of its own on the scans it reads: the progress monitor, which it calls as it reads, holds
// it to ours (JpegScanLimit). Files past the limit are refused before their scans are read (RefuseScansPastLimit);
// this stays as the guard for a decoding that reads more scans than the file's bytes showed.
void CheckScanCount(j_common_ptr common)
{
    const auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (!ScansWithinLimit(static_cast<std::uint64_t>(cinfo->input_scan_number), cinfo->image_width,
                          cinfo->image_height))
        ERREXIT(cinfo, JERR_BAD_PROGRESSION);
}

void CreateAndReadHeader(void* context)
{
    auto* state = static_cast<State*>(context);
    jpeg_create_decompress(&state->cinfo);
    state->progress.progress_monitor = CheckScanCount;
    state->cinfo.progress = &state->progress;
    AttachJpegMemorySource(&state->cinfo, state->source, state->data, state->size);
    jpeg_read_header(&state->cinfo, TRUE);
}

void Destroy(void* context)
{
    jpeg_destroy_decompress(static_cast<j_decompress_ptr>(context));
}

struct MultipleScansQuery {
    j_decompress_ptr cinfo;
    boolean result;
};

void QueryMultipleScans(void* context)
{
    auto* query = static_cast<MultipleScansQuery*>(context);
    query->result = jpeg_has_multiple_scans(query->cinfo);
}

struct ScanRefusal {
    j_decompress_ptr cinfo;
    const ScanPastLimit* past;
};

// With the numbers libjpeg's own refusal of that scan would show.
void RefuseScan(void* context)
{
    auto* refusal = static_cast<ScanRefusal*>(context);
    const int* p = refusal->past->parameters;
    ERREXIT4(refusal->cinfo, JERR_BAD_PROGRESSION, p[0], p[1], p[2], p[3]);
}

void CalcDimensions(void* context)
{
    jpeg_calc_output_dimensions(static_cast<j_decompress_ptr>(context));
}

void Start(void* context)
{
    jpeg_start_decompress(static_cast<j_decompress_ptr>(context));
}

void Finish(void* context)
{
    jpeg_finish_decompress(static_cast<j_decompress_ptr>(context));
}

struct ScanReading {
    j_decompress_ptr cinfo;
    int scan;
    boolean ended;
};

void ReadScans(void* context)
{
    auto* reading = static_cast<ScanReading*>(context);
    const j_decompress_ptr cinfo = reading->cinfo;
    for (;;) {
        // Called as jpeg_start_decompress calls it while it reads, for the limit on scans.
        if (cinfo->progress != nullptr)
            (*cinfo->progress->progress_monitor)(reinterpret_cast<j_common_ptr>(cinfo));
        const int read = jpeg_consume_input(cinfo);
        // A source in memory never suspends; it ends the picture where the data ends.
        if (read == JPEG_REACHED_EOI || read == JPEG_SUSPENDED) {
            reading->ended = TRUE;
            return;
        }
        if (read == JPEG_SCAN_COMPLETED && cinfo->input_scan_number >= reading->scan)
            return;
    }
}

void StartOutputPass(void* context)
{
    const auto cinfo = static_cast<j_decompress_ptr>(context);
    jpeg_start_output(cinfo, cinfo->input_scan_number);
}

void Abort(void* context)
{
    jpeg_abort_decompress(static_cast<j_decompress_ptr>(context));
}

}  // namespace

JpegDecompressor::JpegDecompressor(const std::uint8_t* data, std::size_t size)
    : state_(std::make_unique<JpegDecompressorState>())
{
    state_->cinfo.err = InitJpegErrorManager(state_->errors);
    state_->data = data;
    state_->size = size;
    try {
        Run(CreateAndReadHeader, state_.get());
    } catch (...) {
        CallJpeg(state_->errors, Destroy, &state_->cinfo);
        throw;
    }
}

JpegDecompressor::~JpegDecompressor()
{
    CallJpeg(state_->errors, Destroy, &state_->cinfo);
}

jpeg_decompress_struct& JpegDecompressor::Info()
{
    return state_->cinfo;
}

void JpegDecompressor::Run(void (*step)(void* context), void* context)
{
    const int code = CallJpeg(state_->errors, step, context);
    if (code == 0)
        return;
    // No backing store is ever set up: libjpeg asks for one only when a decoding's memory limit is reached.
    if (code == JERR_NO_BACKING_STORE)
        throw EOutOfResources();
    ThrowJpegError(state_->errors, code);
}

std::vector<std::string> JpegDecompressor::Warnings() const
{
    return JpegWarnings(state_->errors);
}

bool JpegDecompressor::HasMultipleScans()
{
    MultipleScansQuery query{&state_->cinfo, FALSE};
    Run(QueryMultipleScans, &query);
    return query.result != FALSE;
}

void JpegDecompressor::RefuseScansPastLimit()
{
    if (!HasMultipleScans())
        return;
    const ScanPastLimit past = FindScanPastLimit(state_->cinfo, state_->data, state_->size);
    if (!past.found)
        return;
    ScanRefusal refusal{&state_->cinfo, &past};
    Run(RefuseScan, &refusal);
}

void JpegDecompressor::CalcOutputDimensions()
{
    Run(CalcDimensions, &state_->cinfo);
}

void JpegDecompressor::StartDecompress(std::uint64_t memoryLimit)
{
    state_->cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(memoryLimit, LONG_MAX));
    Run(Start, &state_->cinfo);
}

void JpegDecompressor::FinishDecompress()
{
    Run(Finish, &state_->cinfo);
}

ScanProgression JpegDecompressor::ReadScanProgression() const
{
    return ::ReadScanProgression(state_->cinfo, state_->data, state_->size);
}

bool JpegDecompressor::ReadScansThrough(int scan)
{
    ScanReading reading{&state_->cinfo, scan, FALSE};
    Run(ReadScans, &reading);
    return reading.ended != FALSE;
}

void JpegDecompressor::StartOutput()
{
    Run(StartOutputPass, &state_->cinfo);
}

void JpegDecompressor::AbortDecompress()
{
    Run(Abort, &state_->cinfo);
}
