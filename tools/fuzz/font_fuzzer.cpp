// Fonts: the input is a font file, checked as --font's is, and when it passes
// drawn as the screen's labels are (every printable character, a few others,
// at a small and a large size) into an image clipped at every edge. The font
// and the image are buffers of exactly their size.
#include <cstdint>
#include <string>
#include <vector>

#include "screen/font_check.h"
#include "screen/text_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string error;
    std::unique_ptr<scope::TextRenderer> text =
        scope::TextRenderer::FromBytes(std::vector<unsigned char>(data, data + size), error);
    if (!text) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    constexpr int kWidth = 48, kHeight = 40;
    std::vector<uint8_t> pixels(kWidth * kHeight * 3, 0);
    scope::Canvas canvas{pixels.data(), kWidth, kHeight, kWidth * 3};
    std::string all;
    for (char c = ' '; c <= '~'; ++c) all += c;
    all += "\xC2\xB5\xC2\xB1\xE2\x80\x94\xF0\x9F\x98\x80\xFF";
    for (int pixelSize : {9, 28}) {
        text->Draw(canvas, -10, 30, all, pixelSize, scope::Rgb{255, 255, 255});
        text->Measure(all, pixelSize);
        text->CapHeight(pixelSize);
    }
    return 0;
}
