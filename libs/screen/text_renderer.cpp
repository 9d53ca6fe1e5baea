#include "screen/text_renderer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <filesystem>
#include <new>

namespace scope {
namespace {

constexpr const char *kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *kDefaultFamily = "DejaVu Sans";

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

}  // namespace

std::optional<std::string> FindDefaultFont() {
    std::error_code error;
    if (std::filesystem::is_regular_file(kDefaultFontPath, error)) return kDefaultFontPath;
    return FontconfigLookup();
}

std::string MissingFontMessage() {
    return std::string("no font for the labels: ") + kDefaultFontPath +
           " is missing and fontconfig knows no " + kDefaultFamily +
           "; install fonts-dejavu-core or name a TrueType font with --font";
}

struct TextRenderer::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int size = 0;

    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    void SetSize(int pixelSize) {
        if (pixelSize != size) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
            size = pixelSize;
        }
    }
};

TextRenderer::TextRenderer(std::unique_ptr<Face> face) : face_(std::move(face)) {}
TextRenderer::~TextRenderer() = default;

std::unique_ptr<TextRenderer> TextRenderer::Open(const std::string &path, std::string &error) {
    auto face = std::unique_ptr<Face>(new (std::nothrow) Face);
    if (!face || FT_Init_FreeType(&face->library) != 0) {
        error = "cannot start the FreeType library";
        return nullptr;
    }
    if (FT_New_Face(face->library, path.c_str(), 0, &face->face) != 0) {
        face->face = nullptr;
        error = "cannot load the font \"" + path + "\": not a readable TrueType file";
        return nullptr;
    }
    return std::unique_ptr<TextRenderer>(new TextRenderer(std::move(face)));
}

int TextRenderer::Measure(std::string_view text, int pixelSize) {
    face_->SetSize(pixelSize);
    FT_Face face = face_->face;
    int width = 0;
    FT_UInt previous = 0;
    for (size_t i = 0; i < text.size();) {
        const FT_UInt glyph = FT_Get_Char_Index(face, NextCodePoint(text, i));
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern);
            width += static_cast<int>(kern.x >> 6);
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) == 0) {
            width += static_cast<int>(face->glyph->advance.x >> 6);
        }
        previous = glyph;
    }
    return width;
}

int TextRenderer::Draw(Canvas &canvas, int x, int y, std::string_view text, int pixelSize,
                       Rgb color) {
    face_->SetSize(pixelSize);
    FT_Face face = face_->face;
    FT_UInt previous = 0;
    for (size_t i = 0; i < text.size();) {
        const FT_UInt glyph = FT_Get_Char_Index(face, NextCodePoint(text, i));
        if (previous && glyph && FT_HAS_KERNING(face)) {
            FT_Vector kern{};
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &kern);
            x += static_cast<int>(kern.x >> 6);
        }
        previous = glyph;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap &bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char *line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                canvas.Blend(x + slot->bitmap_left + static_cast<int>(column),
                             y - slot->bitmap_top + static_cast<int>(row), color, line[column]);
            }
        }
        x += static_cast<int>(slot->advance.x >> 6);
    }
    return x;
}

int TextRenderer::CapHeight(int pixelSize) {
    face_->SetSize(pixelSize);
    FT_Face face = face_->face;
    if (FT_Load_Char(face, 'H', FT_LOAD_DEFAULT) != 0) return pixelSize * 7 / 10;
    return static_cast<int>(face->glyph->metrics.horiBearingY >> 6);
}

}  // namespace scope
