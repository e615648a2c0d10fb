/*
 * Loops write until every byte has gone or a call fails, retrying after EINTR and moving past
 * short writes.
 */
#include "base/WriteAll.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

int WriteAll(int fd, const void* data, std::size_t size)
{
    // Bounded calls: Linux writes at most about 2 GiB in one anyway.
    constexpr std::size_t kMostPerCall = std::size_t(1) << 30;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, bytes + done, std::min(size - done, kMostPerCall));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        // A write of zero bytes would make the loop spin forever, so it ends with EIO.
        if (written == 0)
            return EIO;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}
