// Labels in a real font: stb_truetype rasterises each glyph's anti-aliased
// coverage, which is blended into the image in the label's colour. The same
// code draws on every platform, so the same description gives the same pixels
// on Linux and on Windows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/canvas.h"

namespace scope {

// The font when none is named: DejaVu Sans (Debian's fonts-dejavu-core). On
// Linux at its usual path, else wherever fontconfig knows it; on Windows
// DejaVuSans.ttf beside the program, else in the Windows fonts folder.
// nullopt when none has it; MissingFontMessage() then says what to install.
std::optional<std::string> FindDefaultFont();
std::string MissingFontMessage();

class TextRenderer {
public:
    // nullptr (and error set to one line) when the file cannot be read or is
    // not a TrueType font. path is UTF-8.
    static std::unique_ptr<TextRenderer> Open(const std::string &path, std::string &error);
    // The same for a font's bytes; error says what is wrong with them
    // (CheckTrueTypeFont's words).
    static std::unique_ptr<TextRenderer> FromBytes(std::vector<unsigned char> data, std::string &error);
    ~TextRenderer();
    TextRenderer(const TextRenderer &) = delete;
    TextRenderer &operator=(const TextRenderer &) = delete;

    // Width in pixels of UTF-8 text at a pixel size (the em square's height).
    int Measure(std::string_view text, int pixelSize);

    // Draws UTF-8 text with its baseline at y, starting at x; returns the
    // x after the last glyph. Glyphs outside the image are clipped.
    int Draw(Canvas &canvas, int x, int y, std::string_view text, int pixelSize, Rgb color);

    // The distance from the baseline to the top of capitals, in pixels.
    int CapHeight(int pixelSize);

private:
    struct Face;
    explicit TextRenderer(std::unique_ptr<Face> face);
    std::unique_ptr<Face> face_;
};

}  // namespace scope
