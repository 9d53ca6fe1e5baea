// The checks a TrueType font file passes before the rasteriser sees it.
// stb_truetype reads a font's tables where their offsets point, without
// bounds: every byte it will read for any code point and any glyph must lie
// inside the file first. What is checked, for the tables it reads:
//   - the table directory, and every table inside the file;
//   - head (em size, loca format), maxp (glyph count), hhea and hmtx (the
//     metrics of every glyph), loca (every glyph's bytes inside glyf, in
//     order), each glyph's outline walked to its end inside its bytes, a
//     composite's parts existing, free of cycles, not nested deeper than
//     kMaxCompositeDepth, and its points within kMaxGlyphPoints;
//   - the character maps it may choose (Unicode ones) in a format it reads,
//     every lookup inside the cmap table;
//   - kern, when present, its pairs inside the table.
// GPOS is not read (the renderer takes kerning from kern alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace scope {

struct FontFacts {
    uint16_t glyphCount = 0;  // maxp's: glyph indexes at or above it are not glyphs
};

// Empty when the font passes, else what is wrong, in a few words ("the table
// 'glyf' lies outside the file").
std::string CheckTrueTypeFont(const unsigned char *data, size_t size, FontFacts &facts);

// Deeper composites are refused: the rasteriser descends once per level.
constexpr int kMaxCompositeDepth = 8;
// Points of one glyph with its composites' parts expanded: far above any
// real glyph; a font of nested composites could otherwise ask for billions.
constexpr uint32_t kMaxGlyphPoints = 1u << 16;

}  // namespace scope
