#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends an encoder's bytes to the output in memory, for the libraries' C callbacks: false, and the output left
// as it was, when it would grow past the memory available (AvailableMemoryBytes) or cannot be allocated. Never
// throws, so that no exception crosses a C library's frames; the caller raises EMemoryStreamError afterwards.
bool AppendEncodedBytes(std::vector<std::uint8_t>& output, const std::uint8_t* data, std::size_t size) noexcept;
