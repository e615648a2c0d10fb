#pragma once

// The kinds of file a thumbnail can be written as: JPEG (the window's), WebP, AVIF and PNG.
enum class TImageFormat { Jpeg, Webp, Avif, Png };
