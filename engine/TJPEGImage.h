#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/JpegCodings.h"
#include "codec/JpegPixelFormat.h"
#include "files/FileIdentity.h"
#include "graphics/TGraphic.h"
#include "memory/MemoryReservation.h"

class ColourTransform;
class JpegDecompressor;
class TBitmap;
class TMemoryShare;
struct TDrawTarget;

// A JPEG picture on libjpeg. Loading keeps the whole file in memory and reads only its header; the pixels are
// decoded at the first drawing and kept, except by DrawOnce, which keeps none. Assigning a bitmap replaces the
// picture by that bitmap, which saving then encodes.
class TJPEGImage : public TGraphic {
public:
    // A new picture decodes to pixelFormat: the 8-bit one suits a display of at most 8 bits per pixel.
    explicit TJPEGImage(TJPEGPixelFormat pixelFormat = TJPEGPixelFormat::jf24Bit);
    ~TJPEGImage() override;

    // Raises EFOpenError, EReadError, EMemoryStreamError, EJPEG or EOutOfMemory. A file of zero bytes loads as
    // a 0 x 0 picture without error.
    void LoadFromFile(const std::string& fileName);
    // The same, with the file's bytes counted in reservation (see ReadFileContents): for a job that reserves all
    // it will hold before it allocates it. Whatever the reservation held must not be in use.
    void LoadFromFile(const std::string& fileName, TMemoryReservation& reservation);
    // The same, from bytes already in memory (the form description's copy, tests).
    void LoadFromMemory(std::vector<std::uint8_t> data);

    int Width() const override;
    int Height() const override;
    bool Empty() const override;

    // Decodes the picture if it has not been decoded yet, then stretch-draws it over rect.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // Draws as Draw does, the same pixels and errors, for a picture drawn once (a thumbnail): one not decoded yet
    // is decoded straight onto the canvas (DecodeJpegOnto) and keeps no decoded bitmap. Pictures decoded for an
    // 8-bit display go through Draw.
    void DrawOnce(TCanvas& canvas, const TRect& rect);
    // The same inside a job: the decoding draws on the job's share (the full-size bitmap of an 8-bit display's
    // decoding too, which the picture keeps while the share's reservation lives).
    void DrawOnce(TCanvas& canvas, const TRect& rect, TMemoryShare& share);
    // The same onto several bitmaps, each over all of it, from one decoding; with colour, the colours go through it
    // (see DecodeJpegOnto) unless the picture was decoded whole for an 8-bit display.
    void DrawOnce(const std::vector<TBitmap*>& targets, TMemoryShare& share, const ColourTransform* colour = nullptr);
    // The same, each target over its rectangle (which may reach beyond the bitmap: only its part on it is drawn).
    void DrawOnce(const std::vector<TDrawTarget>& targets, TMemoryShare& share,
                  const ColourTransform* colour = nullptr);
    // The stored form: a 32-bit little-endian byte count followed by the JPEG file.
    void ReadData(const std::uint8_t* data, std::size_t size) override;

    // The bytes of the file data held, and the memory its decoding by DrawOnce will take (0 for an empty picture).
    // Raises the refusals of what a decoding of those codings cannot show.
    std::size_t FileBytes() const { return data_.size(); }
    std::uint64_t DecodingBytes(JpegCodings codings);
    // The decompressor that read the loaded file's header, so that the header is read once: Decompressor to learn
    // what a decoding will take, TakeDecompressor for the one decoding that follows, after which a new one is made
    // over the file data. Decompressor is null for an empty picture; TakeDecompressor raises libjpeg's error for
    // it, as decoding it would.
    JpegDecompressor* Decompressor();
    std::unique_ptr<JpegDecompressor> TakeDecompressor();
    // The loaded file's bytes; empty after Assign.
    const std::vector<std::uint8_t>& FileData() const { return data_; }

    // Decodes now if not yet decoded (raises the decoding errors).
    void DIBNeeded();
    // The decoded full-size bitmap, or after Assign the bitmap taken over; null before decoding.
    const TBitmap* Bitmap() const { return bitmap_.get(); }

    // Takes over the bitmap: drops the file data and the decoded bitmap, shares the bitmap's pixels, keeps the
    // settings.
    void Assign(const TBitmap& bitmap);

    // Encodes the bitmap and writes it to fileName, replacing any file of that name only once the new content
    // is completely written. Raises EFCreateError when fileName is the file the picture was loaded from under
    // another name (a link).
    void SaveToFile(const std::string& fileName);

    // Settings. The window never changes them after the picture is made; loading sets ProgressiveEncoding to
    // whether the file has more than one scan. The decoding's other choices (full size, smoothing, the float inverse
    // DCT, colour output) are fixed in the decoder.
    int CompressionQuality() const { return compressionQuality_; }
    // 1 to 100, libjpeg's quality scale; 90 unless a front end asks for another.
    void SetCompressionQuality(int quality) { compressionQuality_ = quality; }
    TJPEGPixelFormat PixelFormat() const { return pixelFormat_; }
    bool ProgressiveEncoding() const { return progressiveEncoding_; }

    // The loaded file's ICC profile when it can go with an RGB thumbnail (ReadRgbIccProfile); empty after Assign.
    std::vector<std::uint8_t> RgbIccProfile() const;
    // The profile saving writes into the file; none unless set. Kept by Assign.
    void SetIccProfile(std::vector<std::uint8_t> profile) { iccProfile_ = std::move(profile); }
    // What libjpeg warned of while decoding (damaged data it decoded anyway), in its words.
    const std::vector<std::string>& Warnings() const { return warnings_; }
    // The file LoadFromFile read; none for a picture loaded otherwise.
    const std::optional<TFileIdentity>& SourceFile() const { return source_; }

private:
    // Forgets the file data, the decoded bitmap and the header's facts, as loading starts over.
    void Clear();
    void ReadHeader();
    void Loaded(const TFileIdentity& source);
    void DecodeBitmap(TMemoryShare& share);

    std::vector<std::uint8_t> data_;
    // Over data_, past the header; dropped before data_ is.
    std::unique_ptr<JpegDecompressor> decompressor_;
    int width_ = 0;
    int height_ = 0;
    // The memory budget's share of the decoding, held while its bitmap lives; declared first so that it is
    // given back only after the bitmap is freed.
    TMemoryReservation decoding_;
    std::unique_ptr<TBitmap> bitmap_;

    int compressionQuality_ = 90;
    TJPEGPixelFormat pixelFormat_;
    bool progressiveEncoding_ = false;
    std::vector<std::uint8_t> iccProfile_;
    std::vector<std::string> warnings_;

    // The file LoadFromFile read, so that saving never writes over it.
    std::optional<TFileIdentity> source_;
};
