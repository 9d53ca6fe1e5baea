// The screen's Windows-only paths, under Wine: the font found beside the
// program, a font that is not one refused with a message, and PNG files
// written at UTF-8 paths, over an existing file, and not at all (nothing
// left behind) where the folder is missing.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "screen/text_renderer.h"
#include <SDKVarnokDLL/sdk_surfaces.h>

namespace {

namespace fs = std::filesystem;

// Empties the folder first: leftovers of an earlier run would upset the file count in the PNG
// test.
fs::path ScratchFolder(const char *name) {
    const fs::path folder = fs::temp_directory_path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Copies the char8_t units into a plain char string, the form that the renderer and the PNG writer
// take. path::string() would give the Windows code page instead of UTF-8.
std::string Utf8(const fs::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(ScreenWindows, DefaultFontIsTheOneBesideTheProgram) {
    const auto font = scope::FindDefaultFont();
    ASSERT_TRUE(font) << scope::MissingFontMessage();
    wchar_t program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    // Goes through u8string because a path built from a plain char string would be read in the
    // Windows code page, not as UTF-8.
    EXPECT_EQ(fs::path(std::u8string(font->begin(), font->end())),
              fs::path(program).parent_path() / L"DejaVuSans.ttf");
    std::string error;
    EXPECT_NE(scope::TextRenderer::Open(*font, error), nullptr) << error;
    EXPECT_NE(scope::MissingFontMessage().find("--font"), std::string::npos);
}

TEST(ScreenWindows, FilesThatAreNotFontsAreRefused) {
    const fs::path folder = ScratchFolder("screen_windows_fonts");
    const auto font = scope::FindDefaultFont();
    ASSERT_TRUE(font);
    std::ifstream in(fs::path(std::u8string(font->begin(), font->end())), std::ios::binary);
    // The real font is the source of the two damaged files below: one keeps its first third, the
    // other just its first 300 bytes.
    std::string whole((std::istreambuf_iterator<char>(in)), {});
    struct Bad {
        const char *name;
        std::string bytes;
    } bad[] = {{"empty.ttf", ""},
               {"text.ttf", "not a font at all"},
               {"truncated.ttf", whole.substr(0, whole.size() / 3)},
               {"header_only.ttf", whole.substr(0, 300)}};
    for (const Bad &b : bad) {
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before Open reads them.
        std::ofstream(folder / b.name, std::ios::binary) << b.bytes;
        std::string error;
        EXPECT_EQ(scope::TextRenderer::Open(Utf8(folder / b.name), error), nullptr) << b.name;
        EXPECT_NE(error.find("not a readable TrueType file"), std::string::npos) << error;
    }
    std::string error;
    // For a missing file just some message is required, not the wording checked above.
    EXPECT_EQ(scope::TextRenderer::Open(Utf8(folder / "missing.ttf"), error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(ScreenWindows, PngFilesAtUnicodePathsReplaceAndFailCleanly) {
    const fs::path folder = ScratchFolder("screen_windows_png");
    SurfRaster *raster = surfRasterCreate(16, 8);
    ASSERT_NE(raster, nullptr);
    surfRasterClear(raster, 0x00336699);

    // An accented letter and two Chinese characters: no single-byte Western code page holds them
    // all, so a writer that took the path for one would create a file under another name, and
    // file_size would not find this one.
    const fs::path unicode = folder / u8"\u00e9cran \u6ce2\u5f62.png";
    ASSERT_EQ(surfRasterWritePng(raster, Utf8(unicode).c_str()), 1);
    // The PNG signature alone takes 8 bytes, so the file must hold more than that.
    EXPECT_GT(fs::file_size(unicode), 8u);

    const fs::path existing = folder / "existing.png";
    std::ofstream(existing, std::ios::binary) << "old contents";
    ASSERT_EQ(surfRasterWritePng(raster, Utf8(existing).c_str()), 1);
    std::ifstream back(existing, std::ios::binary);
    char signature[8] = {};
    back.read(signature, 8);
    // Byte 0 of a PNG signature is 0x89 and the letters follow in bytes 1 to 3; the old text would
    // give "ld " here.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");

    EXPECT_EQ(surfRasterWritePng(raster, Utf8(folder / "no such folder" / "x.png").c_str()), 0);
    size_t files = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    // The two files are the Unicode one and existing.png; the failed write must add nothing to the
    // folder.
    EXPECT_EQ(files, 2u) << "a temporary file was left behind";
    surfRasterDestroy(raster);
}

}  // namespace
