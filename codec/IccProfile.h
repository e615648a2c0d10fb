#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The ICC colour profile embedded in a JPEG file held in memory (APP2 "ICC_PROFILE" segments, put together in
// their sequence numbers' order), when it can travel to a thumbnail: the file has three components (YCbCr or
// RGB) and the profile describes RGB (its header's colour space is 'RGB '). Empty otherwise, also when the file
// has no profile, a damaged one, or cannot be read: the thumbnail then simply goes without.
std::vector<std::uint8_t> ReadRgbIccProfile(const std::uint8_t* data, std::size_t size);

// The ICC colour profile embedded in a JPEG file held in memory, whatever the file's colours and the profile's
// colour space; empty when there is none or the file cannot be read.
std::vector<std::uint8_t> ReadIccProfile(const std::uint8_t* data, std::size_t size);

// Whether a profile's header names RGB as its colour space (bytes 16 to 19).
bool IsRgbIccProfile(const std::vector<std::uint8_t>& profile);
