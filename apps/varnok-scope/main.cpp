// varnok-scope: the scope application of the SDK, on the simulated device.
// Exit status: 0 done, 1 a failure at run time (no device, no frame, no font,
// an output that could not be written), 2 bad input (nothing is written).
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <SDKVarnokDLL/sdk_surfaces.h>
#include "screen/screen.h"
#include "screen/text_renderer.h"
#include "varnok-scope/options.h"
#include "varnok-scope/outputs.h"
#include "varnok-scope/progress.h"
#include "varnok-scope/record_command.h"
#include "varnok-scope/scope_run.h"
#include "varnok-scope/session.h"
#include "varnok-scope/fft_run.h"
#include "webview/serve_command.h"

namespace {

constexpr int kExitRunFailure = 1;
constexpr int kExitBadInput = 2;

int Fail(const std::string &message, int status) {
    std::fprintf(stderr, "varnok-scope: %s\n", message.c_str());
    return status;
}

struct RasterDeleter {
    void operator()(SurfRaster *raster) const { surfRasterDestroy(raster); }
};

}  // namespace

int main(int argc, char **argv) {
    using namespace scope;
#if defined(_WIN32)
    // The PNG, CSV and JSON on standard output are bytes, as on other systems.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc > 1 && std::string(argv[1]) == "serve") {
        return webview::RunServeCommand(argc - 1, argv + 1, "varnok-scope serve");
    }
    if (argc > 1 && std::string(argv[1]) == "record") {
        return RunRecordCommand(argc - 1, argv + 1);
    }
    // A pipe whose reader went away is a write error to report, not a signal
    // that ends the program silently.
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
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
    for (const std::string &file : OutputFiles(options)) {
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

    ScopeRun run{options, session.calibration(), session.settings(), {}, {}, {}};
    const bool spectrum = options.spectrum.view != SpectrumView::Off;
    RunSpectrum runSpectrum(run);
    if (options.mode == DisplayMode::Roll) {
        if (!session.Roll(run.roll, error)) return Fail(error, kExitRunFailure);
    } else {
        // Averaging sees every frame; a single spectrum only the last.
        const bool averaging = spectrum && options.spectrum.settings.average > 1;
        StartStatistics(run);
        const auto measureEach = [&](const Acquisition &frame) {
            AddToStatistics(run, session.settings(), frame);
        };
        if (!session.Acquire(run.acquisition, error,
                             averaging ? runSpectrum.Sink() : Session::FrameSink{}, measureEach)) {
            return Fail(error, kExitRunFailure);
        }
        session.BuildTraces(run.acquisition);
    }
    run.settings = session.settings();
    MeasureRun(run);
    if (spectrum) runSpectrum.Finish(run);

    const ScreenLayout layout = LayoutFor(options.width, options.height);
    ComposeScreen(raster.get(), *text, layout, ScreenContentOf(run));

    std::string printed;
    if (!WriteOutputs(run, layout, raster.get(), printed, error)) {
        return Fail(error, kExitRunFailure);
    }
    // A full disk or a closed pipe on standard output is a failure too.
    if (std::fputs(printed.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        return Fail(std::string("cannot write standard output: ") + std::strerror(errno),
                    kExitRunFailure);
    }
    return 0;
}
