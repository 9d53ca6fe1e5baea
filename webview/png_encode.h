// PNG encoding into memory, for frames that go to pages rather than files.
#pragma once

#include <cstdint>
#include <string>

namespace webview {

// Encodes an 8-bit RGB image (rows stride bytes apart) as PNG bytes; empty
// on failure. Fast compression: a frame is encoded many times a second.
std::string EncodePng(const uint8_t *pixels, int width, int height, int stride);

std::string Base64(const std::string &bytes);

}  // namespace webview
