// The live stream's PNG encoder: the same pixels as surf::EncodePng, made
// several times faster for the scope screen, which is mostly flat colour.
//
// Each row takes the Sub filter, which turns flat colour into runs of zero
// bytes; the filtered image is one deflate block with the fixed Huffman codes,
// in which a run of a repeated byte is a literal and matches at distance 1,
// and every other byte a literal. Runs are found eight bytes at a time and
// their Adler-32 is added in one step, so that the encoder's cost follows the
// screen's detail, not its size. The files are larger than zlib's (no
// Huffman table of their own), which the loopback stream can afford.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace webview {

class LivePngEncoder {
public:
    // An 8-bit RGB image (stride bytes from one row to the next) as a PNG
    // file in bytes (replaced). false, bytes empty, for an empty image or one
    // beyond 16384 pixels a side.
    bool Encode(const uint8_t *pixels, int width, int height, size_t stride, std::string &bytes);

private:
    std::vector<uint8_t> filtered_;  // the filtered rows, each after its filter byte
    std::vector<uint8_t> stream_;    // the zlib stream being written
};

}  // namespace webview
