#pragma once

#include <cstddef>

// Large pixel blocks that a program making many pictures in a row hands from one picture to the next. A block
// freed and asked for again would be mapped anew by the allocator, and every one of its pages faulted in and
// zeroed by the kernel again: for a photograph of many megapixels that is a tenth of its time. Off unless turned
// on, so that a program that makes one picture at a time gives the memory back when it is done.

// Keeps up to `blocks` freed blocks for reuse (0, the default, keeps none and frees the kept ones).
void KeepPixelBlocks(std::size_t blocks);

// A block of at least bytes: a kept one not more than twice that size when there is one, else a new one (the
// kept ones are then freed, since the pictures ask for another size now). Null when the memory cannot be had.
void* TakePixelBlock(std::size_t bytes);

// Gives a block back: kept while there is room, else freed. For a QImage's cleanup function.
void GivePixelBlock(void* block);

// The bytes of the blocks kept for reuse: memory the process holds that the next picture takes over.
std::size_t KeptPixelBlockBytes();

// Blocks this large and up come from here; smaller ones the allocator reuses well by itself.
constexpr std::size_t kPixelBlockThreshold = std::size_t(32) << 20;
