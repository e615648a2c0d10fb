#pragma once

#include <cstddef>

// Writes all size bytes of data to the descriptor, going on after a short write and after a signal interrupted
// the call. Returns 0, or the error number of the write that failed (EIO for one that wrote nothing).
int WriteAll(int fd, const void* data, std::size_t size);
