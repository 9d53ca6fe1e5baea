// The font checks against fonts cut short or corrupted where the rasteriser
// would read outside the file: DejaVu Sans (the labels' font) for the tables,
// the tiny font of tiny_font.h for the glyph outlines. A font refused says
// why; a font accepted draws without reading outside its bytes (the asan
// preset runs these too).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "screen/font_check.h"
#include "screen/text_renderer.h"
#include "tiny_font.h"

namespace {

using tinyfont::Bytes;
using tinyfont::Find;
using tinyfont::Get16;
using tinyfont::Get32;
using tinyfont::Set16;
using tinyfont::Set32;

const char *const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Returns empty bytes when the font is not installed; the size check in the first test then fails
// before anything is drawn.
Bytes DejaVu() {
    std::ifstream in(kDejaVu, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Returns the reason for a refusal, or an empty string for a font that is accepted. The facts the
// check gathers are dropped here.
std::string Check(const Bytes &font) {
    scope::FontFacts facts;
    // An exact-size copy: a read one byte past the end is caught under asan.
    std::vector<unsigned char> exact(font);
    return scope::CheckTrueTypeFont(exact.data(), exact.size(), facts);
}

// Draws every printable ASCII character and a few others at two sizes.
void DrawAll(scope::TextRenderer &text) {
    // Three bytes per pixel, with rows of 64 * 3 = 192 bytes and no padding, so a write past the
    // last row leaves the vector.
    std::vector<uint8_t> pixels(64 * 48 * 3, 0);
    scope::Canvas canvas{pixels.data(), 64, 48, 64 * 3};
    std::string all;
    for (char c = ' '; c <= '~'; ++c) all += c;
    // The micro sign, the plus-minus sign and the em dash in UTF-8, then a lone 0xFF, which no
    // valid UTF-8 text contains.
    all += "\xC2\xB5\xC2\xB1\xE2\x80\x94\xFF";
    for (int size : {9, 30}) {
        // Starting at x = -20, the text begins left of the canvas and is far too long for its 64
        // pixels, so glyphs are clipped at both sides.
        text.Draw(canvas, -20, 30, all, size, scope::Rgb{255, 255, 255});
        text.Measure(all, size);
        text.CapHeight(size);
    }
}

TEST(FontCheck, RealAndTinyFontsPassAndDraw) {
    for (const Bytes &font : {DejaVu(), tinyfont::Build()}) {
        // A TrueType file starts with a 12-byte header. A font file that could not be read ends
        // the test here, with a clearer message than a refusal would give.
        ASSERT_GT(font.size(), 12u);
        EXPECT_EQ(Check(font), "");
        std::string error;
        auto text = scope::TextRenderer::FromBytes(font, error);
        ASSERT_NE(text, nullptr) << error;
        DrawAll(*text);
        EXPECT_GT(text->Measure("H", 20), 0);
    }
}

struct Corruption {
    const char *what;
    std::function<void(Bytes &)> apply;
    const char *refusal;  // a part of the message
};

// Writes 16 bits at an offset counted from the start of the table, wherever the directory places
// that table in the file.
void Table16(Bytes &font, const char *tag, size_t at, uint32_t value) {
    Set16(font, Find(font, tag).offset + at, value);
}

// Each case damages a fresh copy of the real font in one place. The refusal must give the matching
// reason, and TextRenderer must refuse the same bytes, which shows that it does not load a font
// the check rejects. In the edits, entry is a table's record in the directory and offset is where
// its data starts.
TEST(FontCheck, CorruptedTablesAreRefusedWithTheReason) {
    const std::vector<Corruption> cases = {
        {"no directory", [](Bytes &f) { f.resize(11); }, "too short"},
        {"directory cut", [](Bytes &f) { f.resize(100); }, "table directory runs past"},
        {"half the file", [](Bytes &f) { f.resize(f.size() / 2); }, "lies outside the file"},
        {"CFF outlines", [](Bytes &f) { Set32(f, 0, 0x4F54544F); }, "CFF"},
        {"a collection", [](Bytes &f) { Set32(f, 0, 0x74746366); }, "collection"},
        {"not a font", [](Bytes &f) { Set32(f, 0, 0x12345678); }, "does not start as a TrueType"},
        {"no tables", [](Bytes &f) { Set16(f, 4, 0); }, "directory is empty"},
        {"a table past the end",
         [](Bytes &f) { Set32(f, Find(f, "post").entry + 12, static_cast<uint32_t>(f.size())); },
         "'post' lies outside the file"},
        {"a table at offset 0", [](Bytes &f) { Set32(f, Find(f, "hmtx").entry + 8, 0); },
         "'hmtx' overlaps the table directory"},
        {"loca missing", [](Bytes &f) { std::memcpy(&f[Find(f, "loca").entry], "xxxx", 4); },
         "'loca' is missing"},
        {"head cut", [](Bytes &f) { Set32(f, Find(f, "head").entry + 12, 40); }, "'head' is too short"},
        {"em size 0", [](Bytes &f) { Table16(f, "head", 18, 0); }, "em size (0 units)"},
        {"loca format 2", [](Bytes &f) { Table16(f, "head", 50, 2); }, "no loca format"},
        {"no glyphs", [](Bytes &f) { Table16(f, "maxp", 4, 0); }, "no glyphs"},
        {"more glyphs than the metrics hold", [](Bytes &f) { Table16(f, "maxp", 4, 0xFFFF); },
         "'hmtx' is shorter"},
        {"no metrics", [](Bytes &f) { Table16(f, "hhea", 34, 0); }, "'hhea' counts its metrics wrong"},
        {"hmtx cut", [](Bytes &f) { Set32(f, Find(f, "hmtx").entry + 12, 8); }, "'hmtx' is shorter"},
        {"loca past glyf", [](Bytes &f) { Set32(f, Find(f, "loca").offset + 4 * 10, 0x7FFFFFF0); },
         "outside the table 'glyf'"},
        {"loca out of order",
         [](Bytes &f) {
             // The entries are 4 bytes long here. Entry 40 is set 4 above entry 41, so glyph 40
             // would end before it starts.
             const size_t loca = Find(f, "loca").offset;
             Set32(f, loca + 4 * 40, Get32(f, loca + 4 * 41) + 4);
         },
         "out of order"},
        {"character map of format 2", [](Bytes &f) { Table16(f, "cmap", Get32(f, Find(f, "cmap").offset + 8), 2); },
         "of format 2"},
        {"kern pairs past the table", [](Bytes &f) { Table16(f, "kern", 10, 0xFFFF); },
         "'kern' runs past its end"},
    };
    const Bytes dejaVu = DejaVu();
    // The last case edits the kern table, so the installed font must have one; without it the edit
    // would not hit what it is meant to.
    ASSERT_NE(Find(dejaVu, "kern").offset, 0u);
    for (const Corruption &c : cases) {
        Bytes font = dejaVu;
        c.apply(font);
        const std::string why = Check(font);
        EXPECT_NE(why.find(c.refusal), std::string::npos) << c.what << ": \"" << why << "\"";
        std::string error;
        EXPECT_EQ(scope::TextRenderer::FromBytes(font, error), nullptr) << c.what;
    }
}

// Tries every length from 0 to one byte short of the whole. This works because the tiny font has
// no spare bytes at its end that could go missing unnoticed.
TEST(FontCheck, EveryCutOfTheTinyFontIsRefused) {
    const Bytes whole = tinyfont::Build();
    for (size_t size = 0; size < whole.size(); ++size) {
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
        EXPECT_NE(Check(cut), "") << size << " bytes";
    }
}

// The tiny font's glyph 1 (the square) and glyph 2 (the composite) edited.
Bytes WithGlyphs(const Bytes &square, const Bytes &composite) {
    // Glyph 0 stays empty. The positions matter: CompositeGlyph(1) refers to the square, while
    // CompositeGlyph(2) in the last place refers to itself.
    return tinyfont::Build({{}, square, composite});
}

TEST(FontCheck, BrokenOutlinesAreRefused) {
    using tinyfont::CompositeGlyph;
    using tinyfont::SquareGlyph;
    struct Case {
        const char *what;
        Bytes font;
        const char *refusal;
    };
    // A glyph starts with its contour count, and its data follows from byte 10. The square has one
    // contour, so the two bytes at 10 are its last point, 3, and those at 12 the length of its
    // instructions.
    Bytes manyContours = SquareGlyph();
    Set16(manyContours, 0, 400);
    Bytes longInstructions = SquareGlyph();
    Set16(longInstructions, 12, 5000);
    Bytes pointsCut = SquareGlyph();
    pointsCut.resize(pointsCut.size() - 3);
    Bytes backwards = SquareGlyph();  // two contours, the second ending first
    Set16(backwards, 0, 2);
    // Puts another end point 3 before the existing one, which then lies at byte 12 and is lowered
    // to 1. The contours now end at points 3 and 1.
    backwards.insert(backwards.begin() + 10, {0, 3});
    Set16(backwards, 12, 1);
    Bytes loneOffCurve = SquareGlyph();  // the last contour one off-curve point
    Set16(loneOffCurve, 0, 2);
    // The contours now end at points 2 and 3, which leaves point 3 alone in the second one.
    loneOffCurve.insert(loneOffCurve.begin() + 10, {0, 2});
    // Past the 10-byte header, two contour ends (4 bytes) and the instruction length (2) come the
    // flags of the points. The one at 3 belongs to the last point, and 0 clears its on-curve bit.
    loneOffCurve[10 + 4 + 2 + 3] = 0x00;
    Bytes pointMatched = CompositeGlyph(1);
    // The flags of the part. Without the bit 0x0002 its two arguments are point numbers to be
    // matched, not an x and y offset.
    Set16(pointMatched, 10, 0x0001);
    // The font has glyphs 0 to 2, so 3 is the first index that does not exist.
    Bytes composite3 = CompositeGlyph(3);
    Bytes compositeCut = CompositeGlyph(1);
    compositeCut.resize(compositeCut.size() - 1);
    Bytes farOff = CompositeGlyph(1);  // the square moved to x 32000 and beyond
    Set16(farOff, 14, 32000);
    Bytes moreParts = CompositeGlyph(1);
    // The bit 0x0020 announces a further part, but the glyph ends after this one.
    Set16(moreParts, 10, 0x0023);
    const std::vector<Case> cases = {
        {"contours past the glyph", WithGlyphs(manyContours, CompositeGlyph(1)), "contours run past"},
        {"instructions past the glyph", WithGlyphs(longInstructions, CompositeGlyph(1)), "instructions run past"},
        {"points past the glyph", WithGlyphs(pointsCut, CompositeGlyph(1)), "points run past"},
        {"contours out of order", WithGlyphs(backwards, CompositeGlyph(1)), "out of order"},
        {"a lone off-curve point last", WithGlyphs(loneOffCurve, CompositeGlyph(1)), "lone point off its curve"},
        {"a part placed by points", WithGlyphs(SquareGlyph(), pointMatched), "matching points"},
        {"a part that is not a glyph", WithGlyphs(SquareGlyph(), composite3), "does not exist"},
        {"a composite cut", WithGlyphs(SquareGlyph(), compositeCut), "runs past its end"},
        {"more parts than bytes", WithGlyphs(SquareGlyph(), moreParts), "runs past its end"},
        {"a part moved past 16-bit coordinates", WithGlyphs(SquareGlyph(), farOff), "outside the coordinates' range"},
        {"a composite of itself", WithGlyphs(SquareGlyph(), CompositeGlyph(2)), "contains itself"},
        {"two composites of each other", tinyfont::Build({{}, CompositeGlyph(2), CompositeGlyph(1)}), "contains itself"},
    };
    for (const Case &c : cases) {
        EXPECT_NE(Check(c.font).find(c.refusal), std::string::npos) << c.what << ": \"" << Check(c.font) << "\"";
    }
}

TEST(FontCheck, CompositesAreBoundedInDepthAndPoints) {
    using tinyfont::CompositeGlyph;
    // Glyph k a composite of glyph k - 1: as deep as allowed, then one more.
    const auto chain = [](int composites) {
        // Each new composite refers to the glyph added just before it, so chain(2) makes glyph 2
        // refer to the square and glyph 3 to glyph 2.
        std::vector<Bytes> glyphs = {{}, tinyfont::SquareGlyph()};
        for (int k = 0; k < composites; ++k) glyphs.push_back(CompositeGlyph(static_cast<uint16_t>(glyphs.size() - 1)));
        return tinyfont::Build(glyphs);
    };
    // The deepest nesting allowed must pass and one level more must fail, which pins the limit
    // from both sides.
    EXPECT_EQ(Check(chain(scope::kMaxCompositeDepth)), "");
    EXPECT_NE(Check(chain(scope::kMaxCompositeDepth + 1)).find("nested too deep"), std::string::npos);

    // Each level two copies of the one below: 4 points times 2^k.
    std::vector<Bytes> glyphs = {{}, tinyfont::SquareGlyph()};
    for (int k = 0; k < 7; ++k) {
        Bytes twice = CompositeGlyph(static_cast<uint16_t>(glyphs.size() - 1));
        Set16(twice, 10, 0x0023);  // more parts follow
        const Bytes second = CompositeGlyph(static_cast<uint16_t>(glyphs.size() - 1));
        // Skips the 10-byte glyph header of the second composite, so that its part alone follows
        // the first.
        twice.insert(twice.end(), second.begin() + 10, second.end());
        glyphs.push_back(twice);
    }
    EXPECT_EQ(Check(tinyfont::Build(glyphs)), "");  // 4 * 2^7 points
    // Many parts a glyph: 4 * 2^7 * 200 points, past the bound.
    Bytes wide = CompositeGlyph(static_cast<uint16_t>(glyphs.size() - 1));
    for (int part = 1; part < 200; ++part) {
        // A part takes 8 bytes here, so this is the flag word of the part that is last so far. It
        // is marked as having a successor just before one is added, and the final part stays
        // unmarked. The 200 parts of 512 points make 102400.
        Set16(wide, wide.size() - 8, 0x0023);
        const Bytes next = CompositeGlyph(static_cast<uint16_t>(glyphs.size() - 1));
        wide.insert(wide.end(), next.begin() + 10, next.end());
    }
    glyphs.push_back(wide);
    EXPECT_NE(Check(tinyfont::Build(glyphs)).find("too many points"), std::string::npos);
}

TEST(FontCheck, CharacterMapLookupsStayInsideTheTable) {
    const size_t map = 12;  // the tiny font's one map, from the cmap table's start
    // Edits a newly built font on each call, so the checks below do not build on one another. The
    // offset at counts from the start of the character map.
    const auto edited = [&](size_t at, uint32_t value) {
        Bytes font = tinyfont::Build();
        Set16(font, Find(font, "cmap").offset + map + at, value);
        return font;
    };
    EXPECT_NE(Check(edited(8, 8)).find("search fields"), std::string::npos);
    EXPECT_NE(Check(edited(12, 2)).find("search fields"), std::string::npos);
    EXPECT_NE(Check(edited(6, 0)).find("no segments"), std::string::npos);
    EXPECT_NE(Check(edited(6, 400)).find("runs past"), std::string::npos);
    // idRangeOffset of the first segment pointing past the table.
    EXPECT_NE(Check(edited(14 + 4 + 2 + 4 + 4, 0x4000)).find("runs past"), std::string::npos);
    // A map of no Unicode platform is not one the rasteriser takes.
    Bytes font = tinyfont::Build();
    Set16(font, Find(font, "cmap").offset + 4, 1);
    EXPECT_NE(Check(font).find("no Unicode character map"), std::string::npos);
}

TEST(FontCheck, AGlyphIndexPastTheGlyphsDrawsTheMissingGlyph) {
    // 'A' mapped to glyph 900 of a font of 3.
    Bytes font = tinyfont::Build();
    const size_t cmap = Find(font, "cmap").offset;
    // From the start of the map at 12: a header of 14 bytes, the end codes of two segments (4),
    // padding (2), then start codes, deltas and range offsets (4 each). The glyph numbers follow.
    const size_t glyphArray = cmap + 12 + 14 + 4 + 2 + 4 + 4 + 4;
    // Confirms that the sum above lands on the glyph of 'A', number 2, before it is overwritten.
    ASSERT_EQ(Get16(font, glyphArray), 2u);
    Set16(font, glyphArray, 900);
    // The check accepts such a font: it does not hold the mapped glyph numbers against the glyph
    // count, so the renderer has to cope with them while drawing.
    ASSERT_EQ(Check(font), "");
    std::string error;
    auto text = scope::TextRenderer::FromBytes(font, error);
    ASSERT_NE(text, nullptr) << error;
    // Equal widths show that 'A' is now treated like the control character, which stands for one
    // without a glyph of its own.
    EXPECT_EQ(text->Measure("A", 20), text->Measure("\x01", 20));
    DrawAll(*text);
}

TEST(FontCheck, OpenNamesTheFileAndTheReason) {
    const std::string path = testing::TempDir() + "font_check_test_cut.ttf";
    {
        // The first 30000 bytes keep the table directory whole but cut off tables it lists, so the
        // reason is a table outside the file. The temporary stream closes the file at the end of
        // the statement, before Open reads it.
        const Bytes dejaVu = DejaVu();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(dejaVu.data()), 30000);
    }
    std::string error;
    EXPECT_EQ(scope::TextRenderer::Open(path, error), nullptr);
    // The message is compared up to the table's name and again after it, because which table is
    // reported first depends on the installed font.
    const std::string start = "cannot load the font \"" + path + "\": not a readable TrueType file (the table '";
    EXPECT_EQ(error.substr(0, start.size()), start);
    EXPECT_NE(error.find("' lies outside the file)"), std::string::npos) << error;
    std::remove(path.c_str());
}

}  // namespace
