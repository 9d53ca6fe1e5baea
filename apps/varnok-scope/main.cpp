// varnok-scope: the scope application of the SDK, on the simulated device.
// Exit status: 0 done, 1 a failure at run time (no device, no frame, no font,
// an output that could not be written), 2 bad input (nothing is written).
#include <cstdio>
#include <memory>
#include <string>

#include "options.h"
#include "outputs.h"
#include "progress.h"
#include "scope_run.h"
#include "screen.h"
#include "sdk_surfaces.h"
#include "session.h"
#include "text_renderer.h"

namespace {

constexpr int kExitRunFailure = 1;
constexpr int kExitBadInput = 2;

int Fail(const std::string &message, int status) {
    std::fprintf(stderr, "varnok-scope: %s\n", message.c_str());
    return status;
}

bool ToStdout(const std::optional<std::string> &path) { return path && *path == "-"; }

struct RasterDeleter {
    void operator()(SurfRaster *raster) const { surfRasterDestroy(raster); }
};

}  // namespace

int main(int argc, char **argv) {
    using namespace scope;
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (commandLine.outcome == CommandLine::Outcome::Help) {
        std::fputs(commandLine.text.c_str(), stdout);
        return 0;
    }
    if (commandLine.outcome == CommandLine::Outcome::Error) {
        return Fail(commandLine.text, kExitBadInput);
    }
    const ScopeOptions &options = commandLine.options;
    std::string error;

    // Everything that can be checked before the device is touched.
    const std::optional<std::string> fontPath =
        options.fontPath ? options.fontPath : FindDefaultFont();
    if (!fontPath) return Fail(MissingFontMessage(), kExitRunFailure);
    std::unique_ptr<TextRenderer> text = TextRenderer::Open(*fontPath, error);
    if (!text) return Fail(error, kExitRunFailure);
    std::vector<std::string> files = {options.imagePath};
    if (options.csvPath && !ToStdout(options.csvPath)) files.push_back(*options.csvPath);
    if (options.jsonPath && !ToStdout(options.jsonPath)) files.push_back(*options.jsonPath);
    for (const std::string &file : files) {
        if (!CanWrite(file, error)) return Fail(error, kExitRunFailure);
    }
    std::unique_ptr<SurfRaster, RasterDeleter> raster(
        surfRasterCreate(options.width, options.height));
    if (!raster) return Fail("out of memory for the screen image", kExitRunFailure);

    Session session(options, Progress().Enabled());
    session.ConfigureDevice();
    if (!session.Connect(error) || !session.ChooseSettings(error)) {
        return Fail(error, kExitRunFailure);
    }
    session.Apply();

    ScopeRun run{options, session.calibration(), {}, {}, {}, {}};
    if (options.mode == DisplayMode::Roll) {
        session.Roll(run.roll);
    } else {
        if (!session.Acquire(run.acquisition, error)) return Fail(error, kExitRunFailure);
        session.BuildTraces(run.acquisition);
    }
    run.settings = session.settings();
    MeasureRun(run);

    const ScreenLayout layout = LayoutFor(options.width, options.height);
    ComposeScreen(raster.get(), *text, layout, run);

    StagedFiles staged;
    std::string temporary;
    if (!staged.Reserve(options.imagePath, temporary, error)) return Fail(error, kExitRunFailure);
    if (!surfRasterWritePng(raster.get(), temporary.c_str())) {
        return Fail("cannot write " + options.imagePath + ": the PNG could not be written",
                    kExitRunFailure);
    }
    const std::string csv = options.csvPath ? SamplesCsv(run) : std::string();
    // A path need not be UTF-8; such bytes are replaced rather than refused.
    const std::string json =
        SummaryJson(run, layout).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n";
    if (options.csvPath && !ToStdout(options.csvPath)) {
        if (!staged.Reserve(*options.csvPath, temporary, error) ||
            !staged.WriteText(temporary, csv, error)) {
            return Fail(error, kExitRunFailure);
        }
    }
    if (options.jsonPath && !ToStdout(options.jsonPath)) {
        if (!staged.Reserve(*options.jsonPath, temporary, error) ||
            !staged.WriteText(temporary, json, error)) {
            return Fail(error, kExitRunFailure);
        }
    }
    if (!staged.Commit(error)) return Fail(error, kExitRunFailure);

    if (ToStdout(options.csvPath)) {
        std::fputs(csv.c_str(), stdout);
    } else if (ToStdout(options.jsonPath)) {
        std::fputs(json.c_str(), stdout);
    } else {
        std::fputs(SummaryText(run).c_str(), stdout);
        for (const std::string &file : files) std::printf("wrote %s\n", file.c_str());
    }
    return 0;
}
