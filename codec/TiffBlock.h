#pragma once

#include <cstddef>
#include <cstdint>

// A bounds-checked view of one TIFF-like block (EXIF's, the Multi-Picture Format's) in either byte order.
struct TiffBlock {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool bigEndian = false;

    bool Has(std::size_t offset, std::size_t count) const { return offset <= size && count <= size - offset; }

    // The unsigned value of bytes (1 to 4) bytes at offset, which the caller has checked with Has.
    std::uint32_t Read(std::size_t offset, int bytes) const
    {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const std::uint32_t byte = data[offset + std::size_t(bigEndian ? i : bytes - 1 - i)];
            value = value << 8 | byte;
        }
        return value;
    }

    // Reads the header ("II" or "MM", 42, the first IFD's offset): false for a block that does not start so.
    bool ReadHeader(std::size_t& firstIfd)
    {
        if (size < 8)
            return false;
        if (data[0] == 'M' && data[1] == 'M')
            bigEndian = true;
        else if (data[0] == 'I' && data[1] == 'I')
            bigEndian = false;
        else
            return false;
        if (Read(2, 2) != 42)
            return false;
        firstIfd = Read(4, 4);
        return true;
    }
};
