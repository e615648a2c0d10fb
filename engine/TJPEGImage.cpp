#include "engine/TJPEGImage.h"

#include <new>
#include <utility>

#include "base/Exceptions.h"
#include "codec/IccProfile.h"
#include "codec/JpegDecoder.h"
#include "codec/JpegDecompressor.h"
#include "codec/JpegEncoder.h"
#include "codec/JpegHeader.h"
#include "files/FileContents.h"
#include "files/FileIdentity.h"
#include "files/FileReplacement.h"
#include "graphics/Stretch.h"
#include "graphics/TBitmap.h"
#include "graphics/TCanvas.h"
#include "memory/MemoryShare.h"
#include "thumbnail/ThumbnailDecoder.h"

TJPEGImage::TJPEGImage(TJPEGPixelFormat pixelFormat) : pixelFormat_(pixelFormat) {}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Clear()
{
    decompressor_.reset();
    std::vector<std::uint8_t>().swap(data_);
    bitmap_.reset();
    decoding_.Release();
    width_ = 0;
    height_ = 0;
    progressiveEncoding_ = false;
    source_.reset();
    warnings_.clear();
}

void TJPEGImage::ReadHeader()
{
    // An empty file is an empty picture; libjpeg never sees it.
    if (data_.empty())
        return;
    decompressor_ = std::make_unique<JpegDecompressor>(data_.data(), data_.size());
    const JpegHeader header = ReadJpegHeader(*decompressor_);
    width_ = header.width;
    height_ = header.height;
    progressiveEncoding_ = header.multipleScans;
}

void TJPEGImage::LoadFromFile(const std::string& fileName)
{
    Clear();
    TFileIdentity source;
    data_ = ReadFileContents(fileName, source);
    Loaded(source);
}

void TJPEGImage::LoadFromFile(const std::string& fileName, TMemoryReservation& reservation)
{
    Clear();
    TFileIdentity source;
    data_ = ReadFileContents(fileName, source, reservation);
    Loaded(source);
}

void TJPEGImage::Loaded(const TFileIdentity& source)
{
    source_ = source;
    ReadHeader();
}

std::uint64_t TJPEGImage::DecodingBytes(JpegCodings codings)
{
    if (data_.empty() || bitmap_)
        return 0;
    // Only a picture decoded for an 8-bit display keeps a full-size bitmap; the others are drawn in one pass.
    return JpegDecodingBytes(*Decompressor(), pixelFormat_, pixelFormat_ == TJPEGPixelFormat::jf8Bit, codings);
}

JpegDecompressor* TJPEGImage::Decompressor()
{
    if (!decompressor_ && !data_.empty())
        decompressor_ = std::make_unique<JpegDecompressor>(data_.data(), data_.size());
    return decompressor_.get();
}

void TJPEGImage::LoadFromMemory(std::vector<std::uint8_t> data)
{
    Clear();
    data_ = std::move(data);
    ReadHeader();
}

void TJPEGImage::ReadData(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        throw EReadError();
    const std::uint32_t count = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16 |
                                std::uint32_t(data[3]) << 24;
    if (count > size - 4)
        throw EReadError();
    std::vector<std::uint8_t> bytes;
    try {
        bytes.assign(data + 4, data + 4 + count);
    } catch (const std::bad_alloc&) {
        throw EMemoryStreamError();
    }
    LoadFromMemory(std::move(bytes));
}

int TJPEGImage::Width() const
{
    return bitmap_ ? bitmap_->Width() : width_;
}

int TJPEGImage::Height() const
{
    return bitmap_ ? bitmap_->Height() : height_;
}

bool TJPEGImage::Empty() const
{
    return data_.empty() && !bitmap_;
}

void TJPEGImage::DIBNeeded()
{
    if (bitmap_)
        return;
    TMemoryReservation reservation;
    TMemoryShare share(reservation);
    DecodeBitmap(share);
    decoding_ = std::move(reservation);
}

void TJPEGImage::DecodeBitmap(TMemoryShare& share)
{
    const std::unique_ptr<JpegDecompressor> decompressor = TakeDecompressor();
    bitmap_ = DecodeJpegToBitmap(*decompressor, pixelFormat_, share, &warnings_);
}

std::unique_ptr<JpegDecompressor> TJPEGImage::TakeDecompressor()
{
    // A decompressor serves one decoding: one that ended, or failed half way, cannot start another.
    if (!decompressor_)
        return std::make_unique<JpegDecompressor>(data_.data(), data_.size());
    return std::move(decompressor_);
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect)
{
    DIBNeeded();
    StretchCopy(*bitmap_, canvas.Target(), rect);
}

void TJPEGImage::DrawOnce(TCanvas& canvas, const TRect& rect)
{
    if (bitmap_ || pixelFormat_ == TJPEGPixelFormat::jf8Bit) {
        Draw(canvas, rect);
        return;
    }
    TMemoryReservation reservation;
    TMemoryShare share(reservation);
    DrawOnce(canvas, rect, share);
}

void TJPEGImage::DrawOnce(TCanvas& canvas, const TRect& rect, TMemoryShare& share)
{
    DrawOnce(std::vector<TDrawTarget>{{&canvas.Target(), rect}}, share, nullptr);
}

void TJPEGImage::DrawOnce(const std::vector<TBitmap*>& targets, TMemoryShare& share, const ColourTransform* colour)
{
    std::vector<TDrawTarget> drawn;
    for (TBitmap* target : targets)
        drawn.push_back({target, target->Canvas().ClipRect()});
    DrawOnce(drawn, share, colour);
}

void TJPEGImage::DrawOnce(const std::vector<TDrawTarget>& targets, TMemoryShare& share, const ColourTransform* colour)
{
    if (!bitmap_ && pixelFormat_ == TJPEGPixelFormat::jf8Bit)
        DecodeBitmap(share);
    if (bitmap_) {
        for (const TDrawTarget& target : targets)
            StretchCopy(*bitmap_, *target.bitmap, target.rect);
        return;
    }
    const std::unique_ptr<JpegDecompressor> decompressor = TakeDecompressor();
    DecodeJpegOnto(*decompressor, targets, share, &warnings_, colour);
}

void TJPEGImage::Assign(const TBitmap& bitmap)
{
    auto taken = std::make_unique<TBitmap>();
    taken->Assign(bitmap);
    decompressor_.reset();
    std::vector<std::uint8_t>().swap(data_);
    bitmap_ = std::move(taken);
    decoding_.Release();
    width_ = bitmap_->Width();
    height_ = bitmap_->Height();
}

std::vector<std::uint8_t> TJPEGImage::RgbIccProfile() const
{
    return ReadRgbIccProfile(data_.data(), data_.size());
}

void TJPEGImage::SaveToFile(const std::string& fileName)
{
    DIBNeeded();
    // The thumbnail's name always differs from the source's, yet a link can make both one file.
    RefuseReplacingSource(fileName, source_);
    // Encoded whole in memory first, so that a picture that cannot be encoded (one without pixels would make an
    // empty file no viewer opens) never touches the file.
    WriteFileReplacing(fileName, EncodeJpeg(*bitmap_, compressionQuality_, progressiveEncoding_, iccProfile_));
}
