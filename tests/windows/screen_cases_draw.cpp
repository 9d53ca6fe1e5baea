// screen_cases_draw OUTDIR: the Windows half of the screen comparison. Draws
// every case of screen_cases.h with the font found as the scope command finds
// it (DejaVuSans.ttf beside the program) and writes OUTDIR/<case>.png through
// the raster surface's PNG writer.
#include <cstdio>
#include <memory>
#include <string>

#include "tests/windows/screen_cases.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen_cases_draw OUTDIR\n");
        return 2;
    }
    const auto font = scope::FindDefaultFont();
    if (!font) {
        std::fprintf(stderr, "%s\n", scope::MissingFontMessage().c_str());
        return 1;
    }
    std::string error;
    const std::unique_ptr<scope::TextRenderer> text = scope::TextRenderer::Open(*font, error);
    if (!text) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int written = 0;
    for (const screen_cases::Case &c : screen_cases::Cases()) {
        SurfRaster *raster = screen_cases::Compose(c, *text);
        const std::string path = std::string(argv[1]) + "/" + c.name + ".png";
        if (raster == nullptr || !surfRasterWritePng(raster, path.c_str())) {
            std::fprintf(stderr, "cannot draw or write %s\n", path.c_str());
            surfRasterDestroy(raster);
            return 1;
        }
        surfRasterDestroy(raster);
        ++written;
    }
    std::printf("wrote %d screens with the font %s\n", written, font->c_str());
    return 0;
}
