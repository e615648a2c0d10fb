#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

// The text chunks (tEXt, zTXt, iTXt) before the pixels of the PNG file at path, key to text, read by libpng without
// decoding a pixel; none when the file cannot be read, is no PNG, its header or a chunk up to the pixels is damaged
// (its CRC does not hold), a chunk is larger than maxChunk bytes, or it does not end with the IEND chunk (a file cut
// short).
std::optional<std::map<std::string, std::string>> ReadPngText(const std::string& path, std::size_t maxChunk);
