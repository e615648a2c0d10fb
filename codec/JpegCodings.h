#pragma once

// What a decoding path decodes of the entropy codings a JPEG file may use. libjpeg-turbo decodes arithmetic
// coding, the classic library never did: the window's decodings keep refusing it with the classic library's
// error, while the smooth thumbnail, whose pixels are its own anyway, makes it.
enum class JpegCodings {
    HuffmanOnly,
    WithArithmetic,
};
