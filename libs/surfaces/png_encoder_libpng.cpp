// libpng's form of the encoder, off Windows (png_encoder.h).
#include "surfaces/png_encoder.h"

#include <png.h>
#include <zlib.h>

namespace surf {
namespace {

// libpng reports errors by a long jump back to EncodePng; nothing is printed.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

struct SinkTarget {
    PngSink sink;
    void *context;
};

void WriteToSink(png_structp png, png_bytep data, png_size_t length) {
    const auto *target = static_cast<const SinkTarget *>(png_get_io_ptr(png));
    if (!target->sink(target->context, data, length)) png_error(png, "the sink failed");
}
void FlushNothing(png_structp) {}

// No exception may cross libpng's C frames: running out of memory becomes a
// failed write.
bool AppendToString(void *context, const uint8_t *data, size_t length) {
    try {
        static_cast<std::string *>(context)->append(reinterpret_cast<const char *>(data), length);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Only C objects live between the setjmp and the libpng calls that may jump
// back to it.
bool EncodePng(const uint8_t *pixels, int32_t width, int32_t height, size_t stride,
               PngCompression compression, PngSink sink, void *context) {
    SinkTarget target{sink, context};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &target, WriteToSink, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (compression == PngCompression::Fast) {
        // The screen is mostly flat colour: after the Sub filter it is long
        // runs of zeros, which run-length matching alone compresses well at a
        // fraction of the default's cost.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, Z_RLE);
    }
    png_write_info(png, info);
    for (int32_t row = 0; row < height; ++row) {
        png_write_row(png, pixels + static_cast<size_t>(row) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool EncodePng(const uint8_t *pixels, int32_t width, int32_t height, size_t stride,
               PngCompression compression, std::string &bytes) {
    const size_t kept = bytes.size();
    if (EncodePng(pixels, width, height, stride, compression, AppendToString, &bytes)) return true;
    bytes.resize(kept);
    return false;
}

}  // namespace surf
