#pragma once

// What a JPEG picture decodes to: 24-bit RGB, or 8 bits through libjpeg's colormap for displays of 256 colours or
// fewer.
enum class TJPEGPixelFormat { jf24Bit, jf8Bit };
