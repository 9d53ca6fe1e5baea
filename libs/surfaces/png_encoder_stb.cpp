/*
 * Turns RGB rows into a PNG held in memory. Each row is filtered into one buffer behind a byte
 * naming its filter, the buffer is compressed in a single call, and the result is wrapped in
 * checksummed chunks appended to the caller's string. When memory runs out the string is cut back
 * to its old length, so a caller sees a whole image or none. Builds without libpng also get both
 * EncodePng forms from here.
 */
#include "surfaces/png_encoder.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

// Only the zlib writer is used: the PNG container is written here, so that no
// setting is shared between threads (stb's PNG writer reads global settings).
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace surf {
namespace {

constexpr int kChannels = 3;
// stb's match search: chains this long at most (it takes no fewer than 5).
constexpr int kDefaultQuality = 8;
constexpr int kFastQuality = 5;

// Entry n is the CRC of the single byte n before any inversion, worked out by right shifts because
// the lowest bit goes first. For n = 128 seven shifts leave 1, and the eighth gives 0xEDB88320.
struct Crc32Table {
    uint32_t entry[256];
    Crc32Table() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};

// The inversions on entry and return cancel between calls, so passing an earlier result as crc
// continues it; 0 starts a new one.
uint32_t Crc32(uint32_t crc, const unsigned char *data, size_t length) {
    static const Crc32Table table;
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = table.entry[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBig32(std::string &out, uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, 4);
}

void PutChunk(std::string &out, const char type[4], const unsigned char *data, size_t length) {
    PutBig32(out, static_cast<uint32_t>(length));
    // Kept as an offset, not a pointer, because the appends below may move the string's buffer.
    // The checksum starts here: it covers the type and the data but not the length field.
    const size_t typeAt = out.size();
    out.append(type, 4);
    if (length) out.append(reinterpret_cast<const char *>(data), length);
    PutBig32(out, Crc32(0, reinterpret_cast<const unsigned char *>(out.data() + typeAt), length + 4));
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b. The order is part of the
// PNG format, since a decoder must make the same choice. With a = 10, b = 20, c = 12 the estimate
// is 18, the distances are 8, 2 and 6, and b is taken.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// One row under one filter (0 None .. 4 Paeth); above is null on the first row.
void FilterRow(int type, const uint8_t *row, const uint8_t *above, size_t bytes, unsigned char *out) {
    for (size_t i = 0; i < bytes; ++i) {
        // The neighbours are unfiltered pixel bytes, one whole pixel to the left and one row up;
        // those outside the image count as 0.
        const int a = i >= kChannels ? row[i - kChannels] : 0;
        const int b = above ? above[i] : 0;
        const int c = above && i >= kChannels ? above[i - kChannels] : 0;
        int predicted = 0;
        switch (type) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) >> 1; break;
            case 4: predicted = Paeth(a, b, c); break;
            default: break;
        }
        // The difference wraps modulo 256 and the decoder's addition wraps back: 5 - 250 is stored
        // as 11, and 11 + 250 gives 5 again.
        out[i] = static_cast<unsigned char>(row[i] - predicted);
    }
}

// The filter whose bytes, read as signed, add up to the least: the usual
// choice, which leaves the most zeros and small values for the compressor.
int BestFilter(const uint8_t *row, const uint8_t *above, size_t bytes, unsigned char *scratch) {
    int best = 0;
    long long bestSum = std::numeric_limits<long long>::max();
    for (int type = 0; type < 5; ++type) {
        FilterRow(type, row, above, bytes, scratch);
        long long sum = 0;
        // Read as signed, 255 costs 1 rather than 255, since it stands for a difference of -1.
        for (size_t i = 0; i < bytes; ++i) sum += std::abs(static_cast<signed char>(scratch[i]));
        // On equal sums the lower filter number stays. The scratch row ends up holding the last
        // filter tried, not the best, so the caller filters the row again.
        if (sum < bestSum) {
            bestSum = sum;
            best = type;
        }
    }
    return best;
}

}  // namespace

bool EncodePngStb(const uint8_t *pixels, int32_t width, int32_t height, size_t stride,
                  PngCompression compression, std::string &bytes) {
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    if (width > std::numeric_limits<int>::max() / kChannels) return false;
    const size_t rowBytes = static_cast<size_t>(width) * kChannels;
    if (stride < rowBytes) return false;
    // stb's compressor takes an int length.
    if (rowBytes + 1 > static_cast<size_t>(std::numeric_limits<int>::max()) / static_cast<size_t>(height)) {
        return false;
    }
    const size_t filteredBytes = (rowBytes + 1) * static_cast<size_t>(height);
    const size_t kept = bytes.size();
    try {
        std::vector<unsigned char> filtered(filteredBytes);
        std::vector<unsigned char> scratch(rowBytes);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *row = pixels + static_cast<size_t>(y) * stride;
            // Points into the source pixels rather than the filtered buffer, because prediction
            // works on original values.
            const uint8_t *above = y ? row - stride : nullptr;
            const int type = compression == PngCompression::Fast
                                 ? 1
                                 : BestFilter(row, above, rowBytes, scratch.data());
            unsigned char *out = filtered.data() + static_cast<size_t>(y) * (rowBytes + 1);
            out[0] = static_cast<unsigned char>(type);
            FilterRow(type, row, above, rowBytes, out + 1);
        }
        int compressedLength = 0;
        unsigned char *compressed = stbi_zlib_compress(
            filtered.data(), static_cast<int>(filteredBytes), &compressedLength,
            compression == PngCompression::Fast ? kFastQuality : kDefaultQuality);
        if (compressed == nullptr) return false;
        static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
        // Width and height go in with the high byte first. The last three bytes stay 0, meaning
        // deflate compression, the standard filter set and no interlacing.
        unsigned char header[13] = {};
        for (int k = 0; k < 4; ++k) {
            header[k] = static_cast<unsigned char>(static_cast<uint32_t>(width) >> (24 - 8 * k));
            header[4 + k] = static_cast<unsigned char>(static_cast<uint32_t>(height) >> (24 - 8 * k));
        }
        header[8] = 8;  // bits per channel
        header[9] = 2;  // RGB
        // The compressed buffer is a plain allocation that nothing frees by itself, so a failed
        // append releases it here before the outer handlers restore the string.
        try {
            bytes.append(reinterpret_cast<const char *>(kSignature), sizeof kSignature);
            PutChunk(bytes, "IHDR", header, sizeof header);
            PutChunk(bytes, "IDAT", compressed, static_cast<size_t>(compressedLength));
            PutChunk(bytes, "IEND", nullptr, 0);
        } catch (...) {
            STBIW_FREE(compressed);
            throw;
        }
        STBIW_FREE(compressed);
        return true;
    } catch (const std::bad_alloc &) {
        // Shrinking to the old length needs no new memory, so this works even after an allocation
        // has failed.
        bytes.resize(kept);
        return false;
    } catch (const std::length_error &) {
        bytes.resize(kept);
        return false;
    }
}

#if !defined(SDK_PNG_LIBPNG)
// Without libpng (Windows) the encoder is stb's: the whole image is encoded
// in memory, then handed to the sink.
bool EncodePng(const uint8_t *pixels, int32_t width, int32_t height, size_t stride,
               PngCompression compression, std::string &bytes) {
    return EncodePngStb(pixels, width, height, stride, compression, bytes);
}

// The sink is called once with the complete image, and not at all when encoding fails.
bool EncodePng(const uint8_t *pixels, int32_t width, int32_t height, size_t stride,
               PngCompression compression, PngSink sink, void *context) {
    std::string bytes;
    try {
        if (!EncodePngStb(pixels, width, height, stride, compression, bytes)) return false;
    } catch (...) {
        return false;
    }
    return sink(context, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}
#endif

}  // namespace surf
