/*
 * A pool of freed pixel blocks behind one mutex. TakePixelBlock lends a kept block of fitting
 * size, or else a new malloc, and records each lent block's size. GivePixelBlock looks that record
 * up to keep the block while fewer than keep are held.
 */
#include "memory/PixelBlocks.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

struct Block {
    void* data;
    std::size_t bytes;
};

std::mutex mutex;
std::size_t keep = 0;
std::vector<Block> kept;
// The size of every block handed out and not yet given back.
std::unordered_map<void*, std::size_t> lent;

void FreeKept()
{
    for (const Block& block : kept)
        std::free(block.data);
    kept.clear();
}

}  // namespace

void KeepPixelBlocks(std::size_t blocks)
{
    const std::lock_guard<std::mutex> lock(mutex);
    keep = blocks;
    if (keep == 0)
        FreeKept();
}

void* TakePixelBlock(std::size_t bytes)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            // A block fits when it is at least the size asked for and at most twice it: a kept 64
            // MiB block serves a request for 40 MiB but not one for 30 MiB.
            if (it->bytes >= bytes && it->bytes / 2 <= bytes) {
                const Block block = *it;
                kept.erase(it);
                lent.emplace(block.data, block.bytes);
                return block.data;
            }
        }
        // Reached only when nothing fit; the old blocks go before the malloc, so they are not held
        // beside the new one.
        FreeKept();
    }
    void* data = std::malloc(bytes);
    if (data) {
        const std::lock_guard<std::mutex> lock(mutex);
        lent.emplace(data, bytes);
    }
    return data;
}

std::size_t KeptPixelBlockBytes()
{
    const std::lock_guard<std::mutex> lock(mutex);
    std::size_t bytes = 0;
    for (const Block& block : kept)
        bytes += block.bytes;
    return bytes;
}

void GivePixelBlock(void* block)
{
    if (!block)
        return;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto it = lent.find(block);
    // A block not found in lent gets size 0, so it is always freed and never kept.
    const std::size_t bytes = it == lent.end() ? 0 : it->second;
    if (it != lent.end())
        lent.erase(it);
    if (bytes != 0 && kept.size() < keep)
        kept.push_back({block, bytes});
    else
        std::free(block);
}
