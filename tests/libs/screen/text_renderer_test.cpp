// The text renderer keeps each glyph's bitmap once rasterised: what it draws
// must be what a renderer that never drew anything draws, whatever it drew
// before, at every size, and a changed label must show as changed.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screen/text_renderer.h"

namespace scope {
namespace {

constexpr int kWidth = 240, kHeight = 40;

std::unique_ptr<TextRenderer> OpenDefault() {
    const std::optional<std::string> font = FindDefaultFont();
    if (!font) return nullptr;
    std::string error;
    return TextRenderer::Open(*font, error);
}

// The pixels of one label drawn on a dark image.
std::vector<uint8_t> Drawn(TextRenderer &text, const std::string &label, int pixelSize) {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3, 16);
    Canvas canvas{pixels.data(), kWidth, kHeight, kWidth * 3};
    text.Draw(canvas, 3, 28, label, pixelSize, Rgb{250, 200, 20});
    return pixels;
}

TEST(TextRendererTest, KeptGlyphsDrawAsAFreshRenderersAtEachSize) {
    std::unique_ptr<TextRenderer> warm = OpenDefault();
    if (!warm) GTEST_SKIP() << MissingFontMessage();
    const struct {
        const char *label;
        int pixelSize;
    } labels[] = {
        {"Roll  240 S/s  593 points", 14}, {"CH1 1 V/div DC", 14}, {"Roll  240 S/s  593 points", 20},
        {"100 ms/div", 11}, {"Roll  240 S/s  593 points", 14}, {"µs ↑ Ω", 14}, {"100 ms/div", 11},
    };
    for (const auto &l : labels) {
        std::unique_ptr<TextRenderer> fresh = OpenDefault();
        ASSERT_TRUE(fresh);
        EXPECT_EQ(Drawn(*warm, l.label, l.pixelSize), Drawn(*fresh, l.label, l.pixelSize))
            << l.label << " at " << l.pixelSize << " px";
    }
}

TEST(TextRendererTest, AChangedLabelDrawsChanged) {
    std::unique_ptr<TextRenderer> text = OpenDefault();
    if (!text) GTEST_SKIP() << MissingFontMessage();
    const std::vector<uint8_t> before = Drawn(*text, "Roll  240 S/s", 14);
    const std::vector<uint8_t> after = Drawn(*text, "Roll  250 S/s", 14);
    EXPECT_NE(before, after);
    EXPECT_EQ(Drawn(*text, "Roll  240 S/s", 14), before);
    EXPECT_NE(Drawn(*text, "Roll  240 S/s", 15), before) << "another size, other bitmaps";
}

}  // namespace
}  // namespace scope
