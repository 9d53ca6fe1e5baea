// The live view's frame is the scope command's screen: for the same settings
// (as --print-command maps them) the engine's composed frame and the PNG that
// varnok-scope writes hold the same pixels, and the frame's plot area is the
// composed layout's. What the command cannot be told is refused with its
// reason.
#include <png.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "screen/screen.h"
#include "webview/scope_command_line.h"
#include "webview/sdk_engine.h"

namespace {

namespace fs = std::filesystem;
using namespace webview;

// The rgb bytes are three per pixel, row after row from the top without padding, so their count is
// width x height x 3. FirstDifference relies on this to turn a byte index into a position.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Decodes a PNG held in memory with libpng's simplified API. Bytes that libpng cannot read give
// nullopt, which the caller has to check before using the pixels.
std::optional<Pixels> Decode(const std::string &bytes) {
    png_image png{};
    // libpng checks the version field and refuses the image when it is not set before the first
    // call.
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
    // The format has to be set after the header is read and before the size is computed:
    // PNG_IMAGE_SIZE depends on it, and the buffer is sized from that.
    png.format = PNG_FORMAT_RGB;
    Pixels p;
    p.width = static_cast<int>(png.width);
    p.height = static_cast<int>(png.height);
    p.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, p.rgb.data(), 0, nullptr)) return std::nullopt;
    return p;
}

// A file that cannot be opened gives an empty string, the same value CommandPng returns for a
// failed command, so its caller needs just one check.
std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The first differing pixel, as "x,y", or "" when the images are equal.
std::string FirstDifference(const Pixels &a, const Pixels &b) {
    // Equal sizes are needed before the loop, which uses a's length to index both images.
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        if (a.rgb[i] != b.rgb[i]) {
            // Three bytes make a pixel. In an image 800 wide, byte 2407 belongs to pixel 802,
            // which is reported as "2,1".
            const size_t pixel = i / 3;
            return std::to_string(pixel % a.width) + "," + std::to_string(pixel / a.width);
        }
    }
    return "";
}

class ScreenMatch : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("screen-match-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder's name comes from the seed and the test's name, so a later run can get the
        // same one. Whatever an interrupted run left there is removed first.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The PNG that varnok-scope writes with args; empty when it fails.
    std::string CommandPng(const std::vector<std::string> &args) {
        const fs::path out = folder_ / "scope.png";
        std::string line = std::string(VARNOK_SCOPE_BIN) + " " + ShellLine(args) + " -o " +
                           out.string() + " >/dev/null 2>&1";
        // The result is a wait status, not an exit code. A shell that could not be started or was
        // killed fails WIFEXITED and counts as a failure too.
        const int status = std::system(line.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
        // The same file name serves each call within a test. It is read only after exit status 0,
        // so an image from an earlier case is not taken for the output of a failed command.
        return ReadFile(out);
    }

    fs::path folder_;
};

// Applies a JSON text over the default settings, with s as both start and result, so ApplyChange
// must cope with the two being one object. A refused change is recorded as a failure and the
// settings are still returned; ASSERT cannot be used in a function that returns a value.
LiveSettings With(const char *change) {
    LiveSettings s;
    std::string error;
    EXPECT_TRUE(ApplyChange(s, nlohmann::json::parse(change), s, error)) << change << ": " << error;
    return s;
}

TEST_F(ScreenMatch, TheEnginesFrameIsTheCommandsPngForTheSameSettings) {
    struct Case {
        const char *settings;
        int width, height;
        uint64_t seed;
    };
    const Case cases[] = {
        {"{}", 800, 600, 1},
        {R"({"mode": "xy"})", 640, 480, 1},
        // sin(x)/x at 4 ns/div with noise: the trigger marker moves onto the
        // trigger sample, the measurements come from a noisy frame.
        {R"({"timeDiv": 0, "trigger": {"position": 30},
             "signals": {"ch1": {"frequency": 1e7, "noise": 0.05}}})", 1024, 700, 5},
        {R"({"timeDiv": 3, "reconstruction": "linear", "drawStyle": "dots",
             "channels": {"ch1": {"coupling": "ac", "voltDiv": 4, "position": -1.25}},
             "trigger": {"level": 0.37, "slope": "falling"}})", 800, 600, 2},
        {R"({"trigger": {"source": "ch2", "level": -0.3, "sweep": "normal"},
             "channels": {"ch1": {"coupling": "gnd"}},
             "signals": {"ch2": {"waveform": "pulse", "dutyPercent": 30}}})", 800, 600, 1},
        // A square of another duty and a phase; a channel whose input is off
        // is still drawn, at 0 V.
        {R"({"signals": {"ch1": {"waveform": "square", "dutyPercent": 37.319334126466142, "phase": 90},
                         "ch2": {"waveform": "off"}}})", 800, 600, 1},
        {R"({"channels": {"ch2": {"enabled": false}},
             "signals": {"ch1": {"waveform": "triangle", "offset": 0.4}}})", 320, 240, 1},
        // The spectrum views: the same spectrum, labels and figures.
        {R"({"timeDiv": 17, "spectrum": {"view": "fft", "window": "flattop", "unit": "dbv"}})",
         800, 600, 1},
        {R"({"timeDiv": 18, "spectrum": {"view": "split", "unit": "vrms"},
             "signals": {"ch1": {"noise": 0.02}}})", 1024, 700, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        EngineOptions options;
        options.width = c.width;
        options.height = c.height;
        options.seed = c.seed;
        const LiveSettings settings = With(c.settings);
        std::vector<std::string> args;
        // Both sides are set up from the same settings and options. The seed matters as much as
        // the size: with different noise samples the noisy cases could not match pixel for pixel.
        std::string error;
        ASSERT_TRUE(ScopeCommandFor(settings, options, args, error)) << error;

        // Declared outside the block so that it outlives the engine, which is destroyed at the
        // closing brace, before the command is run.
        LiveFrame frame;
        {
            std::unique_ptr<SdkScopeEngine> engine = SdkScopeEngine::Open(options, error);
            ASSERT_TRUE(engine) << error;
            ASSERT_TRUE(engine->TakeOneFrame(settings, frame, error)) << error;
        }
        const scope::ScreenLayout layout = scope::LayoutFor(c.width, c.height);
        EXPECT_EQ(frame.plotLeft, layout.plotLeft);
        EXPECT_EQ(frame.plotTop, layout.plotTop);
        EXPECT_EQ(frame.plotWidth, layout.plotWidth);
        EXPECT_EQ(frame.plotHeight, layout.plotHeight);

        const std::string png = CommandPng(args);
        ASSERT_FALSE(png.empty()) << "varnok-scope " << ShellLine(args) << " failed";
        // The decoded pixels are compared, not the files, so a difference in compression or
        // metadata alone does not fail the test.
        const std::optional<Pixels> live = Decode(frame.png);
        const std::optional<Pixels> command = Decode(png);
        ASSERT_TRUE(live && command);
        // An EXPECT, so one differing image does not keep the later cases from running. The
        // ASSERTs above end the whole test instead.
        EXPECT_EQ(FirstDifference(*live, *command), "")
            << "first differing pixel; varnok-scope " << ShellLine(args);
    }
}

TEST_F(ScreenMatch, SettingsTheCommandCannotTakeAreRefusedWithTheReason) {
    struct Case {
        const char *settings;
        const char *reason;
    };
    const Case cases[] = {
        {R"({"channels": {"ch1": {"enabled": false}}})", "trigger source CH1 is off"},
        {R"({"channels": {"ch1": {"enabled": false}, "ch2": {"enabled": false}}})",
         "both channels are off"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args;
        std::string error;
        // The first case turns off only CH1, which is the default trigger source. In the second
        // CH1 is off as well, yet the reason has to mention both channels.
        EXPECT_FALSE(ScopeCommandFor(With(c.settings), EngineOptions{}, args, error)) << c.settings;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.settings << ": " << error;
    }
}

TEST_F(ScreenMatch, ArgumentsThatAShellWouldSplitAreQuoted) {
    // Plain arguments stay as they are. An apostrophe inside single quotes has to close them, add
    // an escaped one and open them again, and an empty argument must become '' or the shell would
    // drop it.
    EXPECT_EQ(ShellLine({"--ch1=sine:1000Hz", "--font=/my fonts/it's.ttf", ""}),
              "--ch1=sine:1000Hz '--font=/my fonts/it'\\''s.ttf' ''");
}

TEST_F(ScreenMatch, AFontThatCannotBeOpenedFailsTheOpen) {
    const fs::path notAFont = folder_ / "font.ttf";
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before Open reads it.
    std::ofstream(notAFont) << "not a font";
    EngineOptions options;
    options.fontPath = notAFont.string();
    std::string error;
    EXPECT_FALSE(SdkScopeEngine::Open(options, error));
    EXPECT_NE(error.find("font.ttf"), std::string::npos) << error;
}

}  // namespace
