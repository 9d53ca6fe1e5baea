// PNG files of an RGB image, through the one encoder (png_encoder.h).
#pragma once

#include <cstdint>

namespace surf {

// Writes width x height 8-bit RGB pixels (rows stride bytes apart) as a PNG
// file at path (UTF-8). The file is written under a temporary name in the
// same folder and renamed to path only when complete, so on failure (false)
// path is as it was and the temporary file is gone. Writes no messages.
bool WritePngFile(const char *path, const uint8_t *pixels, int32_t width, int32_t height,
                  int32_t stride);

}  // namespace surf
