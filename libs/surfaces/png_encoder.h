// The one PNG encoder: 8-bit RGB pixels to PNG bytes, handed to a sink or
// appended to a string in memory. The raster surface's PNG files, the scope
// command's outputs and the live view's frames are all encoded here.
//
// Off Windows it is libpng (png_encoder_libpng.cpp). On Windows, where no
// libpng is packaged for MinGW, it is stb_image_write's zlib compressor
// (png_encoder_stb.cpp, header only): the pixels are the same, the bytes
// differ. libpng stays off Windows because stb's compressor takes two to three
// times as long per frame (tools/bench/png_encoder_bench.cpp measures both).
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

// stb's encoder by name, on every platform (the Windows form of EncodePng),
// for the benchmark and for the tests that compare with a Windows build.
// Default: each row's best filter; Fast: the Sub filter and a short match
// search. false (bytes as it was) on a bad size or when memory runs out.
bool EncodePngStb(const uint8_t *pixels, int32_t width, int32_t height, size_t stride,
                  PngCompression compression, std::string &bytes);

}  // namespace surf
