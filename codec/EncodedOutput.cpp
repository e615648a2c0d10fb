#include "codec/EncodedOutput.h"

#include <algorithm>

#include "memory/MemoryBudget.h"

namespace {

constexpr std::size_t kFirstOutputSize = 16 * 1024;

}  // namespace

bool AppendEncodedBytes(std::vector<std::uint8_t>& output, const std::uint8_t* data, std::size_t size) noexcept
{
    if (size > output.max_size() - output.size())
        return false;
    const std::size_t needed = output.size() + size;
    try {
        if (needed > output.capacity()) {
            // The budget is read only when the output grows, which doubling makes rare.
            const std::uint64_t available = AvailableMemoryBytes();
            if (needed > available)
                return false;
            const std::size_t doubled = output.capacity() > output.max_size() / 2
                                            ? output.max_size()
                                            : std::max(output.capacity() * 2, kFirstOutputSize);
            output.reserve(std::max<std::size_t>(needed, std::min<std::uint64_t>(doubled, available)));
        }
        output.insert(output.end(), data, data + size);
    } catch (...) {
        return false;
    }
    return true;
}
