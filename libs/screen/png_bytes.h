// The screen as PNG bytes in memory, for outputs that are not plain files (a
// pipe, a device, a page's stream) and for files staged before a rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scope {

enum class PngCompression {
    Default,  // zlib's default level and libpng's adaptive filters: smallest files
    Fast,     // Sub filter and run-length matching: a frame many times a second
};

// Encodes width x height 8-bit RGB pixels (rows stride bytes apart) and
// appends them to bytes. false (bytes as it was) when libpng or memory fails.
bool EncodePng(const uint8_t *pixels, int32_t width, int32_t height, size_t stride,
               PngCompression compression, std::string &bytes);

}  // namespace scope
