#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// A picture's width and height.
struct TImageSides {
    int width = 0;
    int height = 0;
};

// The sides a JPEG, PNG, WebP or AVIF file in memory declares, read from its header by the format's own library;
// none when it is none of them or its header cannot be read.
std::optional<TImageSides> ImageSides(const std::uint8_t* data, std::size_t size);
