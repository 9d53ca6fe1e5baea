// The one PNG encoder (libpng): 8-bit RGB pixels to PNG bytes, handed to a
// sink as they come or appended to a string in memory. The raster surface's
// PNG files, the scope command's outputs and the live view's frames are all
// encoded here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace surf {

enum class PngCompression {
    Default,  // zlib's default level and libpng's adaptive filters: smallest files
    Fast,     // Sub filter and run-length matching: a frame many times a second
};

// Receives the encoded bytes in order; false stops the encoding as failed.
// It must not throw.
using PngSink = bool (*)(void *context, const uint8_t *data, size_t length);

// Encodes width x height 8-bit RGB pixels (rows stride bytes apart) into
// sink. false when libpng, memory or the sink fails.
bool EncodePng(const uint8_t *pixels, int32_t width, int32_t height, size_t stride,
               PngCompression compression, PngSink sink, void *context);

// The same, appended to bytes. false (bytes as it was) when libpng or memory
// fails.
bool EncodePng(const uint8_t *pixels, int32_t width, int32_t height, size_t stride,
               PngCompression compression, std::string &bytes);

}  // namespace surf
