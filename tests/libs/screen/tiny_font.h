// A TrueType font small enough to edit byte by byte in a test or a fuzzer's
// seed: glyph 0 empty, glyph 1 ('H') a square, glyph 2 ('A') a composite of
// glyph 1 shifted; one format 4 character map; head, hhea, hmtx, loca
// (long offsets), maxp. Each table starts on a 4-byte boundary.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tinyfont {

using Bytes = std::vector<unsigned char>;

inline void Put16(Bytes &b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}
inline void Put32(Bytes &b, uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}
inline void Set16(Bytes &b, size_t at, uint32_t v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}
inline void Set32(Bytes &b, size_t at, uint32_t v) {
    Set16(b, at, v >> 16);
    Set16(b, at + 2, v & 0xFFFF);
}
inline uint32_t Get16(const Bytes &b, size_t at) { return static_cast<uint32_t>(b[at] << 8 | b[at + 1]); }
inline uint32_t Get32(const Bytes &b, size_t at) { return Get16(b, at) << 16 | Get16(b, at + 2); }

// The glyphs' outlines, each as its glyf bytes.
inline Bytes SquareGlyph() {
    Bytes g;
    Put16(g, 1);  // one contour
    for (int v : {100, 0, 900, 700}) Put16(g, static_cast<uint32_t>(v));
    Put16(g, 3);  // its last point
    Put16(g, 0);  // no instructions
    for (int i = 0; i < 4; ++i) g.push_back(0x01);  // on the curve, long x and y
    for (int x : {100, 800, 0, -800}) Put16(g, static_cast<uint16_t>(x));
    for (int y : {0, 0, 700, 0}) Put16(g, static_cast<uint16_t>(y));
    return g;
}
inline Bytes CompositeGlyph(uint16_t part) {
    Bytes g;
    Put16(g, 0xFFFF);  // -1: composite
    for (int v : {150, 0, 950, 700}) Put16(g, static_cast<uint32_t>(v));
    Put16(g, 0x0003);  // offsets, as words; no more parts
    Put16(g, part);
    Put16(g, 50);
    Put16(g, 0);
    return g;
}

inline Bytes Table(const std::string &tag, const std::vector<Bytes> &glyphs) {
    Bytes t;
    const uint32_t count = static_cast<uint32_t>(glyphs.size());
    if (tag == "head") {
        Put32(t, 0x00010000);
        Put32(t, 0);
        Put32(t, 0);
        Put32(t, 0x5F0F3CF5);
        Put16(t, 0);
        Put16(t, 1000);  // units per em
        while (t.size() < 50) t.push_back(0);
        Put16(t, 1);  // long loca offsets
        Put16(t, 0);
    } else if (tag == "maxp") {
        Put32(t, 0x00005000);
        Put16(t, count);
    } else if (tag == "hhea") {
        Put32(t, 0x00010000);
        Put16(t, 800);
        Put16(t, static_cast<uint16_t>(-200));
        while (t.size() < 34) t.push_back(0);
        Put16(t, count);  // one long metric a glyph
    } else if (tag == "hmtx") {
        for (uint32_t i = 0; i < count; ++i) {
            Put16(t, 1000);
            Put16(t, 100);
        }
    } else if (tag == "loca") {
        uint32_t at = 0;
        for (const Bytes &g : glyphs) {
            Put32(t, at);
            at += static_cast<uint32_t>(g.size());
        }
        Put32(t, at);
    } else if (tag == "glyf") {
        for (const Bytes &g : glyphs) t.insert(t.end(), g.begin(), g.end());
    } else if (tag == "cmap") {
        Put16(t, 0);
        Put16(t, 1);
        Put16(t, 3);
        Put16(t, 1);
        Put32(t, 12);
        // Format 4: the segment 'A'..'H' through the glyph array ('A' glyph
        // 2, 'H' glyph 1, the others none), then the 0xFFFF terminator.
        const size_t map = t.size();
        Put16(t, 4);
        Put16(t, 0);  // length, below
        Put16(t, 0);
        Put16(t, 4);  // two segments
        Put16(t, 4);  // searchRange
        Put16(t, 1);  // entrySelector
        Put16(t, 0);  // rangeShift
        Put16(t, 'H');
        Put16(t, 0xFFFF);
        Put16(t, 0);
        Put16(t, 'A');
        Put16(t, 0xFFFF);
        Put16(t, 0);
        Put16(t, 1);
        Put16(t, 4);  // idRangeOffset of segment 0: the glyph array just after
        Put16(t, 0);
        // glyphIdArray for 'A'..'H'
        for (char c = 'A'; c <= 'H'; ++c) Put16(t, c == 'A' ? 2 : c == 'H' ? 1 : 0);
        Set16(t, map + 2, static_cast<uint32_t>(t.size() - map));
    }
    while (t.size() % 4) t.push_back(0);
    return t;
}

inline const std::vector<std::string> &Tags() {
    static const std::vector<std::string> tags = {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp"};
    return tags;
}

// The font, with the glyphs given (glyph 0 empty, then the square and the
// composite by default).
inline Bytes Build(std::vector<Bytes> glyphs = {{}, SquareGlyph(), CompositeGlyph(1)}) {
    const std::vector<std::string> &tags = Tags();
    Bytes font;
    Put32(font, 0x00010000);
    Put16(font, static_cast<uint32_t>(tags.size()));
    Put16(font, 64);
    Put16(font, 2);
    Put16(font, 48);
    size_t at = 12 + 16 * tags.size();
    std::vector<Bytes> tables;
    for (const std::string &tag : tags) tables.push_back(Table(tag, glyphs));
    for (size_t i = 0; i < tags.size(); ++i) {
        for (char c : tags[i]) font.push_back(static_cast<unsigned char>(c));
        Put32(font, 0);
        Put32(font, static_cast<uint32_t>(at));
        Put32(font, static_cast<uint32_t>(tables[i].size()));
        at += tables[i].size();
    }
    for (const Bytes &t : tables) font.insert(font.end(), t.begin(), t.end());
    return font;
}

// A table's offset and length in a font's directory; {0, 0} when absent.
struct Place {
    size_t offset = 0;
    size_t length = 0;
    size_t entry = 0;  // the directory entry
};
inline Place Find(const Bytes &font, const char *tag) {
    const size_t count = Get16(font, 4);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = 12 + 16 * i;
        if (std::memcmp(&font[entry], tag, 4) == 0) return {Get32(font, entry + 8), Get32(font, entry + 12), entry};
    }
    return {};
}

}  // namespace tinyfont
