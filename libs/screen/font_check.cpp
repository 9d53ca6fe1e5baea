#include "screen/font_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace scope {
namespace {

// A table's bytes; every read is checked against them.
struct Bytes {
    const unsigned char *data = nullptr;
    size_t size = 0;

    bool Has(size_t at, size_t count) const { return at <= size && count <= size - at; }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(data[at] << 8 | data[at + 1]); }
    int16_t S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(size_t at) const {
        return static_cast<uint32_t>(U16(at)) << 16 | U16(at + 2);
    }
    Bytes Part(size_t at, size_t count) const { return Bytes{data + at, count}; }
};

constexpr size_t kDirectoryHeader = 12;
constexpr size_t kDirectoryEntry = 16;
constexpr size_t kHeadBytes = 54;     // through indexToLocFormat and glyphDataFormat
constexpr size_t kHheaBytes = 36;     // through numberOfHMetrics
constexpr size_t kMaxpBytes = 6;      // version and numGlyphs
constexpr size_t kGlyphHeader = 10;   // numberOfContours and the bounding box
constexpr uint16_t kMinUnitsPerEm = 16;
constexpr uint16_t kMaxUnitsPerEm = 16384;

std::string Tag(const char *tag) { return std::string("the table '") + tag + "'"; }

struct Tables {
    Bytes cmap, glyf, head, hhea, hmtx, loca, maxp, kern;
    bool hasKern = false;
};

// The directory, and every table it names inside the file; the tables the
// rasteriser reads found (the first of a tag, as it takes them).
std::string ReadDirectory(const Bytes &file, Tables &t) {
    if (!file.Has(0, kDirectoryHeader)) return "the file is too short for a font";
    const uint32_t version = file.U32(0);
    if (version == 0x4F54544Fu /* "OTTO" */) {
        return "its outlines are CFF (PostScript), not TrueType (a glyf table)";
    }
    if (version == 0x74746366u /* "ttcf" */) return "it is a font collection, not one font";
    if (version != 0x00010000u && version != 0x74727565u /* "true" */) {
        return "it does not start as a TrueType font";
    }
    const size_t count = file.U16(4);
    if (count == 0) return "its table directory is empty";
    if (!file.Has(kDirectoryHeader, count * kDirectoryEntry)) {
        return "its table directory runs past the end of the file";
    }
    struct Wanted {
        const char *tag;
        Bytes *bytes;
        bool found;
    } wanted[] = {{"cmap", &t.cmap, false}, {"glyf", &t.glyf, false}, {"head", &t.head, false},
                  {"hhea", &t.hhea, false}, {"hmtx", &t.hmtx, false}, {"loca", &t.loca, false},
                  {"maxp", &t.maxp, false}, {"kern", &t.kern, false}};
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = kDirectoryHeader + i * kDirectoryEntry;
        const size_t offset = file.U32(entry + 8);
        const size_t length = file.U32(entry + 12);
        if (!file.Has(offset, length)) {
            const std::string tag(reinterpret_cast<const char *>(file.data + entry), 4);
            return Tag(tag.c_str()) + " lies outside the file";
        }
        for (Wanted &w : wanted) {
            if (!w.found && std::memcmp(file.data + entry, w.tag, 4) == 0) {
                // The rasteriser takes a table at offset 0 for a missing one.
                if (offset < kDirectoryHeader + count * kDirectoryEntry) {
                    return Tag(w.tag) + " overlaps the table directory";
                }
                *w.bytes = file.Part(offset, length);
                w.found = true;
            }
        }
    }
    for (const Wanted &w : wanted) {
        if (!w.found && std::strcmp(w.tag, "kern") != 0) return Tag(w.tag) + " is missing";
    }
    t.hasKern = wanted[7].found;
    return {};
}

struct Glyphs {
    uint16_t count = 0;
    bool longOffsets = false;
    std::vector<uint32_t> start;  // count + 1 offsets into glyf
};

std::string CheckHeaders(const Tables &t, Glyphs &g) {
    if (!t.head.Has(0, kHeadBytes)) return Tag("head") + " is too short";
    const uint16_t unitsPerEm = t.head.U16(18);
    if (unitsPerEm < kMinUnitsPerEm || unitsPerEm > kMaxUnitsPerEm) {
        return "its em size (" + std::to_string(unitsPerEm) + " units) is outside " +
               std::to_string(kMinUnitsPerEm) + ".." + std::to_string(kMaxUnitsPerEm);
    }
    const int16_t locFormat = t.head.S16(50);
    if (locFormat != 0 && locFormat != 1) return Tag("head") + " names no loca format";
    g.longOffsets = locFormat == 1;

    if (!t.maxp.Has(0, kMaxpBytes)) return Tag("maxp") + " is too short";
    g.count = t.maxp.U16(4);
    if (g.count == 0) return "it has no glyphs";

    if (!t.hhea.Has(0, kHheaBytes)) return Tag("hhea") + " is too short";
    const size_t metrics = t.hhea.U16(34);
    if (metrics == 0 || metrics > g.count) return Tag("hhea") + " counts its metrics wrong";
    if (!t.hmtx.Has(0, 4 * metrics + 2 * (g.count - metrics))) {
        return Tag("hmtx") + " is shorter than its glyphs' metrics";
    }

    const size_t entry = g.longOffsets ? 4 : 2;
    if (!t.loca.Has(0, (static_cast<size_t>(g.count) + 1) * entry)) {
        return Tag("loca") + " is shorter than its glyph count";
    }
    g.start.resize(static_cast<size_t>(g.count) + 1);
    for (size_t i = 0; i <= g.count; ++i) {
        g.start[i] = g.longOffsets ? t.loca.U32(i * 4) : static_cast<uint32_t>(t.loca.U16(i * 2)) * 2;
        if (g.start[i] > t.glyf.size) return "a glyph lies outside the table 'glyf'";
        if (i > 0 && g.start[i] < g.start[i - 1]) return Tag("loca") + " is out of order";
    }
    return {};
}

// Component flags of a composite glyph.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kArgsAreOffsets = 0x0002;
constexpr uint16_t kHasScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHasXYScale = 0x0040;
constexpr uint16_t kHasTwoByTwo = 0x0080;
// Point flags of a simple glyph.
constexpr uint8_t kOnCurve = 0x01;
constexpr uint8_t kXShort = 0x02;
constexpr uint8_t kYShort = 0x04;
constexpr uint8_t kRepeat = 0x08;
constexpr uint8_t kXSame = 0x10;
constexpr uint8_t kYSame = 0x20;

// The extent of a glyph's points as the rasteriser holds them (16-bit).
struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;

    void Add(double x, double y) {
        if (empty) {
            x0 = x1 = x;
            y0 = y1 = y;
            empty = false;
            return;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
};

// A composite's part: its glyph and the transform the rasteriser applies,
// x' = m (a x + c y + e), y' = n (b x + d y + f), m and n the lengths of the
// matrix's columns.
struct Part {
    uint16_t glyph = 0;
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// Coordinates the rasteriser converts back to 16 bits must fit, with room
// for its float arithmetic.
constexpr double kMaxCoordinate = 32000.0;

// One glyph's outline walked to its end inside its bytes; a composite's
// parts listed. points and box: a simple glyph's own.
std::string WalkGlyph(const Bytes &glyph, uint16_t glyphCount, uint32_t &points, Box &box,
                      std::vector<Part> &parts) {
    points = 0;
    box = Box{};
    parts.clear();
    if (glyph.size == 0) return {};
    if (!glyph.Has(0, kGlyphHeader)) return "a glyph is shorter than its header";
    const int16_t contours = glyph.S16(0);
    if (contours >= 0) {
        size_t at = kGlyphHeader;
        if (contours == 0) return {};
        if (!glyph.Has(at, 2 * static_cast<size_t>(contours) + 2)) return "a glyph's contours run past its end";
        uint32_t previous = 0;
        for (int c = 0; c < contours; ++c) {
            const uint32_t end = glyph.U16(at + 2 * c);
            if (c > 0 && end <= previous) return "a glyph's contours are out of order";
            previous = end;
        }
        points = previous + 1;
        at += 2 * static_cast<size_t>(contours);
        const size_t instructions = glyph.U16(at);
        at += 2;
        if (!glyph.Has(at, instructions)) return "a glyph's instructions run past its end";
        at += instructions;
        // The flags as the rasteriser reads them: one per point, a repeated
        // one counted down before the next is read.
        std::vector<uint8_t> flags(points);
        uint8_t flag = 0;
        unsigned repeat = 0;
        for (uint32_t i = 0; i < points; ++i) {
            if (repeat == 0) {
                if (!glyph.Has(at, 1)) return "a glyph's points run past its end";
                flag = glyph.data[at++];
                if (flag & kRepeat) {
                    if (!glyph.Has(at, 1)) return "a glyph's points run past its end";
                    repeat = glyph.data[at++];
                }
            } else {
                --repeat;
            }
            flags[i] = flag;
        }
        // A contour that starts off the curve is closed through its next
        // point: the last contour's lone point would have none.
        const uint32_t lastStart = contours > 1 ? glyph.U16(kGlyphHeader + 2 * (contours - 2)) + 1u : 0u;
        if (lastStart == points - 1 && !(flags[points - 1] & kOnCurve)) {
            return "a glyph ends with a lone point off its curve";
        }
        size_t coordinates = 0;
        for (const uint8_t f : flags) {
            coordinates += (f & kXShort) ? 1 : (f & kXSame) ? 0 : 2;
            coordinates += (f & kYShort) ? 1 : (f & kYSame) ? 0 : 2;
        }
        if (!glyph.Has(at, coordinates)) return "a glyph's points run past its end";
        // The points as the rasteriser sums and keeps them (16 bits each).
        std::vector<int16_t> xs(points);
        int32_t x = 0, y = 0;
        for (uint32_t i = 0; i < points; ++i) {
            const uint8_t f = flags[i];
            if (f & kXShort) {
                x += (f & kXSame) ? glyph.data[at] : -static_cast<int32_t>(glyph.data[at]);
                at += 1;
            } else if (!(f & kXSame)) {
                x += glyph.S16(at);
                at += 2;
            }
            xs[i] = static_cast<int16_t>(x);
        }
        for (uint32_t i = 0; i < points; ++i) {
            const uint8_t f = flags[i];
            if (f & kYShort) {
                y += (f & kYSame) ? glyph.data[at] : -static_cast<int32_t>(glyph.data[at]);
                at += 1;
            } else if (!(f & kYSame)) {
                y += glyph.S16(at);
                at += 2;
            }
            box.Add(xs[i], static_cast<int16_t>(y));
        }
        // A line's control point is kept as (0, 0), which a composite moves too.
        if (points > 0) box.Add(0, 0);
        return {};
    }
    size_t at = kGlyphHeader;
    for (;;) {
        if (!glyph.Has(at, 4)) return "a composite glyph runs past its end";
        const uint16_t flags = glyph.U16(at);
        const uint16_t part = glyph.U16(at + 2);
        at += 4;
        // The rasteriser places a part by offsets alone, not by matching points.
        if (part >= glyphCount) return "a composite glyph names a glyph that does not exist";
        if (!(flags & kArgsAreOffsets)) return "a composite glyph places a part by matching points";
        Part p;
        p.glyph = part;
        const size_t args = (flags & kArgsAreWords) ? 4 : 2;
        const size_t scale = (flags & kHasScale) ? 2 : (flags & kHasXYScale) ? 4 : (flags & kHasTwoByTwo) ? 8 : 0;
        if (!glyph.Has(at, args + scale)) return "a composite glyph runs past its end";
        if (flags & kArgsAreWords) {
            p.e = glyph.S16(at);
            p.f = glyph.S16(at + 2);
        } else {
            p.e = static_cast<int8_t>(glyph.data[at]);
            p.f = static_cast<int8_t>(glyph.data[at + 1]);
        }
        at += args;
        const auto f2dot14 = [&](size_t k) { return glyph.S16(at + 2 * k) / 16384.0; };
        if (flags & kHasScale) {
            p.a = p.d = f2dot14(0);
        } else if (flags & kHasXYScale) {
            p.a = f2dot14(0);
            p.d = f2dot14(1);
        } else if (flags & kHasTwoByTwo) {
            p.a = f2dot14(0);
            p.b = f2dot14(1);
            p.c = f2dot14(2);
            p.d = f2dot14(3);
        }
        at += scale;
        parts.push_back(p);
        if (!(flags & kMoreComponents)) return {};
    }
}

// Every glyph walked; composites' depth, cycles and expanded points checked
// with one pass in order of dependence (each glyph's parts first).
std::string CheckGlyphs(const Tables &t, const Glyphs &g) {
    const size_t n = g.count;
    std::vector<uint32_t> ownPoints(n);
    std::vector<Box> boxes(n);
    std::vector<std::vector<Part>> parts(n);
    for (size_t i = 0; i < n; ++i) {
        const Bytes glyph = t.glyf.Part(g.start[i], g.start[i + 1] - g.start[i]);
        std::string why = WalkGlyph(glyph, g.count, ownPoints[i], boxes[i], parts[i]);
        if (!why.empty()) return why + " (glyph " + std::to_string(i) + ")";
    }
    // 0 not reached, 1 on the path being walked, 2 done.
    std::vector<uint8_t> state(n, 0);
    std::vector<uint64_t> totalPoints(n, 0);
    std::vector<uint8_t> depth(n, 0);
    struct Step {
        uint16_t glyph;
        size_t next;
    };
    std::vector<Step> path;
    for (size_t root = 0; root < n; ++root) {
        if (state[root] != 0) continue;
        path.push_back({static_cast<uint16_t>(root), 0});
        state[root] = 1;
        while (!path.empty()) {
            Step &step = path.back();
            const std::vector<Part> &mine = parts[step.glyph];
            if (step.next < mine.size()) {
                const uint16_t part = mine[step.next++].glyph;
                if (state[part] == 1) return "a composite glyph contains itself";
                if (state[part] == 0) {
                    state[part] = 1;
                    path.push_back({part, 0});
                }
                continue;
            }
            uint64_t points = ownPoints[step.glyph];
            uint8_t deepest = 0;
            for (const Part &part : mine) {
                points += totalPoints[part.glyph];
                deepest = std::max<uint8_t>(deepest, static_cast<uint8_t>(depth[part.glyph] + 1));
                // A linear map: the part's extent moves with its corners.
                const Box &inner = boxes[part.glyph];
                if (inner.empty) continue;
                const double m = std::sqrt(part.a * part.a + part.b * part.b);
                const double nn = std::sqrt(part.c * part.c + part.d * part.d);
                for (const double x : {inner.x0, inner.x1}) {
                    for (const double y : {inner.y0, inner.y1}) {
                        const double tx = m * (part.a * x + part.c * y + part.e);
                        const double ty = nn * (part.b * x + part.d * y + part.f);
                        if (std::fabs(tx) > kMaxCoordinate || std::fabs(ty) > kMaxCoordinate) {
                            return "a composite glyph moves a part outside the coordinates' range";
                        }
                        boxes[step.glyph].Add(tx, ty);
                    }
                }
            }
            if (deepest > kMaxCompositeDepth) return "a composite glyph is nested too deep";
            if (points > kMaxGlyphPoints) return "a glyph has too many points";
            totalPoints[step.glyph] = points;
            depth[step.glyph] = deepest;
            state[step.glyph] = 2;
            path.pop_back();
        }
    }
    return {};
}

// One character map the rasteriser may choose: a format it reads, every
// lookup it can make inside the cmap table.
std::string CheckCharacterMap(const Bytes &cmap, size_t offset) {
    const std::string broken = "its character map runs past the table 'cmap'";
    if (!cmap.Has(offset, 2)) return broken;
    const Bytes map = cmap.Part(offset, cmap.size - offset);
    const uint16_t format = map.U16(0);
    switch (format) {
    case 0:
        if (!map.Has(0, 6) || map.U16(2) < 6 || !map.Has(0, map.U16(2))) return broken;
        return {};
    case 4: {
        if (!map.Has(0, 14)) return broken;
        const uint16_t segmentsX2 = map.U16(6);
        const size_t segments = segmentsX2 / 2;
        if (segments == 0 || segmentsX2 % 2 != 0) return "its character map has no segments";
        // endCode[n], reservedPad, startCode[n], idDelta[n], idRangeOffset[n]
        const size_t ends = 14, starts = ends + 2 * segments + 2, ranges = starts + 4 * segments;
        if (!map.Has(0, ranges + 2 * segments)) return broken;
        // The binary search steps by these fields: they must be the ones
        // the segment count gives.
        size_t power = 1;
        unsigned log2 = 0;
        while (power * 2 <= segments) {
            power *= 2;
            ++log2;
        }
        if (map.U16(8) != 2 * power || map.U16(10) != log2 || map.U16(12) != segmentsX2 - 2 * power) {
            return "its character map's search fields do not match its segments";
        }
        for (size_t s = 0; s < segments; ++s) {
            const uint16_t end = map.U16(ends + 2 * s);
            const uint16_t start = map.U16(starts + 2 * s);
            const uint16_t rangeOffset = map.U16(ranges + 2 * s);
            if (rangeOffset == 0 || start > end) continue;
            const size_t last = ranges + 2 * s + rangeOffset + 2 * static_cast<size_t>(end - start);
            if (!map.Has(last, 2)) return broken;
        }
        return {};
    }
    case 6:
        if (!map.Has(0, 10) || !map.Has(10, 2 * static_cast<size_t>(map.U16(8)))) return broken;
        return {};
    case 12:
    case 13:
        if (!map.Has(0, 16) || !map.Has(16, 12 * static_cast<uint64_t>(map.U32(12)))) return broken;
        return {};
    default:
        return "its character map is of format " + std::to_string(format) +
               ", which the renderer does not read";
    }
}

// The rasteriser takes the last Unicode map of the list (platform 0, or
// Windows' 3 with encoding 1 or 10); each of them is checked.
std::string CheckCharacterMaps(const Bytes &cmap) {
    if (!cmap.Has(0, 4)) return Tag("cmap") + " is too short";
    const size_t records = cmap.U16(2);
    if (!cmap.Has(4, 8 * records)) return Tag("cmap") + " lists more maps than it holds";
    bool unicode = false;
    for (size_t r = 0; r < records; ++r) {
        const size_t record = 4 + 8 * r;
        const uint16_t platform = cmap.U16(record);
        const uint16_t encoding = cmap.U16(record + 2);
        if (platform != 0 && !(platform == 3 && (encoding == 1 || encoding == 10))) continue;
        std::string why = CheckCharacterMap(cmap, cmap.U32(record + 4));
        if (!why.empty()) return why;
        unicode = true;
    }
    return unicode ? std::string() : "it has no Unicode character map";
}

std::string CheckKerning(const Tables &t) {
    if (!t.hasKern) return {};
    const Bytes &kern = t.kern;
    const std::string broken = Tag("kern") + " runs past its end";
    if (!kern.Has(0, 4)) return broken;
    if (kern.U16(2) == 0) return {};
    // The first subtable's header (through nPairs and its search fields).
    if (!kern.Has(0, 18)) return broken;
    if (kern.U16(8) == 1 && !kern.Has(18, 6 * static_cast<size_t>(kern.U16(10)))) return broken;
    return {};
}

}  // namespace

std::string CheckTrueTypeFont(const unsigned char *data, size_t size, FontFacts &facts) {
    const Bytes file{data, size};
    Tables tables;
    Glyphs glyphs;
    std::string why = ReadDirectory(file, tables);
    if (why.empty()) why = CheckHeaders(tables, glyphs);
    if (why.empty()) why = CheckGlyphs(tables, glyphs);
    if (why.empty()) why = CheckCharacterMaps(tables.cmap);
    if (why.empty()) why = CheckKerning(tables);
    if (why.empty()) facts.glyphCount = glyphs.count;
    return why;
}

}  // namespace scope
