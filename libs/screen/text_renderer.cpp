#include "screen/text_renderer.h"

#include "screen/font_check.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fontconfig/fontconfig.h>
#endif

// The rasteriser's code lives in this file alone, private to it.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <unordered_map>
#include <vector>

namespace scope {
namespace {

constexpr const char *kDefaultFamily = "DejaVu Sans";
#if defined(_WIN32)
constexpr const char *kDefaultFontFile = "DejaVuSans.ttf";
#else
constexpr const char *kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif
// Far above any real font's size: a larger file is not read.
constexpr std::uintmax_t kMaxFontBytes = 64u << 20;
// A glyph's bitmap wider or taller than this many ems is not drawn: no real
// glyph comes near, and a font's box could otherwise ask for gigabytes.
constexpr int kMaxGlyphEms = 16;
// Rasterised glyphs kept per renderer: a screen's labels use a few dozen at
// two or three sizes; past this many the cache starts over.
constexpr size_t kMaxCachedGlyphs = 2048;

// Next code point of UTF-8 text; a malformed byte reads as U+FFFD.
char32_t NextCodePoint(std::string_view text, size_t &i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2
                                 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + extra >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return code;
}

// Empty where the name is not UTF-8 (the conversion to Windows' wide names
// throws then).
std::filesystem::path PathFromUtf8(const std::string &utf8) {
    try {
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    } catch (const std::exception &) {
        return {};
    }
}

bool IsFile(const std::filesystem::path &path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

#if defined(_WIN32)
std::string Utf8FromPath(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path ProgramFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (got == 0) return {};
        if (got < name.size()) {
            name.resize(got);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

std::filesystem::path WindowsFontsFolder() {
    wchar_t folder[MAX_PATH];
    const UINT got = GetWindowsDirectoryW(folder, MAX_PATH);
    if (got == 0 || got >= MAX_PATH) return {};
    return std::filesystem::path(folder) / L"Fonts";
}
#else
std::optional<std::string> FontconfigLookup() {
    FcConfig *config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    std::optional<std::string> found;
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(kDefaultFamily));
    if (pattern) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern *match = FcFontMatch(config, pattern, &result);
        FcChar8 *file = nullptr;
        FcChar8 *family = nullptr;
        // fontconfig always offers some font; only the family asked for will do.
        if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
            std::strcmp(reinterpret_cast<const char *>(family), kDefaultFamily) == 0) {
            found = reinterpret_cast<const char *>(file);
        }
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return found;
}
#endif

}  // namespace

std::optional<std::string> FindDefaultFont() {
#if defined(_WIN32)
    for (const std::filesystem::path &folder : {ProgramFolder(), WindowsFontsFolder()}) {
        if (folder.empty()) continue;
        const std::filesystem::path candidate = folder / kDefaultFontFile;
        if (IsFile(candidate)) return Utf8FromPath(candidate);
    }
    return std::nullopt;
#else
    if (IsFile(kDefaultFontPath)) return kDefaultFontPath;
    return FontconfigLookup();
#endif
}

std::string MissingFontMessage() {
#if defined(_WIN32)
    return std::string("no font for the labels: ") + kDefaultFontFile +
           " is neither beside the program nor in the Windows fonts folder; put " +
           kDefaultFontFile + " (" + kDefaultFamily +
           ") beside the program or name a TrueType font with --font";
#else
    return std::string("no font for the labels: ") + kDefaultFontPath +
           " is missing and fontconfig knows no " + kDefaultFamily +
           "; install fonts-dejavu-core or name a TrueType font with --font";
#endif
}

struct TextRenderer::Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    int glyphCount = 0;
    int size = 0;
    float scale = 0.0f;
    // A glyph's coverage at one pixel size as stb_truetype rasterises it:
    // the same bytes every time, so kept and blended again. Empty for a
    // glyph with nothing to draw (or too large to).
    struct Bitmap {
        int x0 = 0, y0 = 0, width = 0, height = 0;
        std::vector<unsigned char> coverage;
    };
    std::unordered_map<uint64_t, Bitmap> bitmaps;  // by pixel size and glyph

    // Font units to pixels in 16.16 and 26.6 fixed point, rounded at each
    // step as the classic rasterisers do: advances and kerning come out as
    // the whole pixels those give, the same on every processor.
    int64_t scale16 = 0;

    void SetSize(int pixelSize) {
        if (pixelSize != size) {
            // The em square is pixelSize pixels tall, as a font's pixel size
            // is commonly understood.
            scale = stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(pixelSize));
            const int64_t em = UnitsPerEm();
            scale16 = ((static_cast<int64_t>(pixelSize) * 64 << 16) + em / 2) / em;
            size = pixelSize;
        }
    }

    int64_t UnitsPerEm() const {
        const unsigned char *head = data.data() + info.head;
        const int64_t em = head[18] << 8 | head[19];
        return em > 0 ? em : 2048;
    }

    static int64_t MulRounded(int64_t value, int64_t times, int64_t over) {
        const int64_t magnitude = ((value < 0 ? -value : value) * times + over / 2) / over;
        return value < 0 ? -magnitude : magnitude;
    }

    int64_t Units26(int fontUnits) const { return MulRounded(fontUnits, scale16, int64_t{1} << 16); }

    static int WholePixels(int64_t units26) { return static_cast<int>((units26 + 32) >> 6); }

    int Pixels(int fontUnits) const { return WholePixels(Units26(fontUnits)); }

    // The glyph of a code point; a character map's index past the font's
    // glyphs reads as the missing glyph (0).
    int Glyph(char32_t code) const {
        const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(code));
        return glyph > 0 && glyph < glyphCount ? glyph : 0;
    }

    int Advance(int glyph) const {
        int advance = 0;
        int bearing = 0;
        stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
        return Pixels(advance);
    }

    // The glyph's bitmap at the current size (pixelSize), rasterised at its
    // first use.
    const Bitmap &GlyphBitmap(int glyph, int pixelSize) {
        const uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(pixelSize)) << 32 |
                             static_cast<uint32_t>(glyph);
        const auto found = bitmaps.find(key);
        if (found != bitmaps.end()) return found->second;
        if (bitmaps.size() >= kMaxCachedGlyphs) bitmaps.clear();
        Bitmap bitmap;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
        const int width = x1 - x0;
        const int height = y1 - y0;
        const int largest = kMaxGlyphEms * pixelSize;
        if (width > 0 && height > 0 && width <= largest && height <= largest) {
            bitmap = Bitmap{x0, y0, width, height,
                            std::vector<unsigned char>(static_cast<size_t>(width) * static_cast<size_t>(height), 0)};
            stbtt_MakeGlyphBitmap(&info, bitmap.coverage.data(), width, height, width, scale, scale, glyph);
        }
        return bitmaps.emplace(key, std::move(bitmap)).first->second;
    }

    // Whole-pixel kerning between two glyphs; below 25 pixels to the em it
    // is scaled down in proportion, so that small text is not pulled tight.
    int Kerning(int previous, int glyph) const {
        if (previous == 0 || glyph == 0) return 0;
        int64_t kern26 = Units26(stbtt_GetGlyphKernAdvance(&info, previous, glyph));
        constexpr int kFullKerningPixels = 25;
        if (size < kFullKerningPixels) kern26 = MulRounded(kern26, size, kFullKerningPixels);
        return WholePixels(kern26);
    }
};

TextRenderer::TextRenderer(std::unique_ptr<Face> face) : face_(std::move(face)) {}
TextRenderer::~TextRenderer() = default;

std::unique_ptr<TextRenderer> TextRenderer::Open(const std::string &path, std::string &error) {
    const std::string unreadable = "cannot load the font \"" + path + "\": not a readable TrueType file";
    const std::filesystem::path file = PathFromUtf8(path);
    std::error_code sizeError;
    const std::uintmax_t bytes = file.empty() ? 0 : std::filesystem::file_size(file, sizeError);
    if (sizeError || bytes == 0 || bytes > kMaxFontBytes) {
        error = unreadable;
        return nullptr;
    }
    std::vector<unsigned char> data;
    try {
        data.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc &) {
        error = "out of memory loading the font";
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(bytes))) {
        error = unreadable;
        return nullptr;
    }
    std::unique_ptr<TextRenderer> text = FromBytes(std::move(data), error);
    if (!text) error = unreadable + " (" + error + ")";
    return text;
}

std::unique_ptr<TextRenderer> TextRenderer::FromBytes(std::vector<unsigned char> data,
                                                      std::string &error) {
    auto face = std::unique_ptr<Face>(new (std::nothrow) Face);
    if (!face) {
        error = "out of memory loading the font";
        return nullptr;
    }
    face->data = std::move(data);
    FontFacts facts;
    error = CheckTrueTypeFont(face->data.data(), face->data.size(), facts);
    if (!error.empty()) return nullptr;
    face->glyphCount = facts.glyphCount;
    if (stbtt_InitFont(&face->info, face->data.data(), 0) == 0) {
        error = "the rasteriser does not take it";
        return nullptr;
    }
    if (face->Glyph('H') == 0) {
        error = "it has no letter H";
        return nullptr;
    }
    // Kerning from the font's kern table alone, as the classic rasterisers
    // take it; the positioning table's pairs would move labels by a pixel.
    face->info.gpos = 0;
    return std::unique_ptr<TextRenderer>(new TextRenderer(std::move(face)));
}

int TextRenderer::Measure(std::string_view text, int pixelSize) {
    face_->SetSize(pixelSize);
    int width = 0;
    int previous = 0;
    for (size_t i = 0; i < text.size();) {
        const int glyph = face_->Glyph(NextCodePoint(text, i));
        width += face_->Kerning(previous, glyph) + face_->Advance(glyph);
        previous = glyph;
    }
    return width;
}

int TextRenderer::Draw(Canvas &canvas, int x, int y, std::string_view text, int pixelSize,
                       Rgb color) {
    face_->SetSize(pixelSize);
    Face &face = *face_;
    int previous = 0;
    for (size_t i = 0; i < text.size();) {
        const int glyph = face.Glyph(NextCodePoint(text, i));
        x += face.Kerning(previous, glyph);
        previous = glyph;
        const Face::Bitmap &bitmap = face.GlyphBitmap(glyph, pixelSize);
        for (int row = 0; row < bitmap.height; ++row) {
            const unsigned char *line = bitmap.coverage.data() + static_cast<size_t>(row) * bitmap.width;
            for (int column = 0; column < bitmap.width; ++column) {
                canvas.Blend(x + bitmap.x0 + column, y + bitmap.y0 + row, color, line[column]);
            }
        }
        x += face.Advance(glyph);
    }
    return x;
}

int TextRenderer::CapHeight(int pixelSize) {
    face_->SetSize(pixelSize);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (stbtt_GetGlyphBox(&face_->info, face_->Glyph('H'), &x0, &y0, &x1,
                          &y1) == 0) {
        return pixelSize * 7 / 10;
    }
    return face_->Pixels(y1);
}

}  // namespace scope
