// varnok-scope run as a user runs it: the built program in a scratch folder,
// its screen read back from the PNG it wrote, its summary from --json.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};

// The screen's colours as the program draws them.
constexpr Rgb kCh1{255, 215, 0};
constexpr Rgb kCh2{0, 190, 255};
constexpr Rgb kXyPen{100, 250, 250};  // the SDK's fixed X-Y pen
constexpr Rgb kGrid{100, 100, 100};   // the SDK's graticule pen
constexpr Rgb kBackground{16, 18, 24};
constexpr Rgb kTriggerMarker{255, 140, 0};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    Rgb At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

std::optional<Image> ReadPng(const fs::path &path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_RGB;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return std::nullopt;
    return image;
}

// The plot area as the summary reports the panel.
struct Plot {
    int left, top, width, height;

    explicit Plot(const json &panel)
        : left(panel["left"]), top(panel["top"]),
          width(panel["width"].get<int>() - panel["right"].get<int>() - left),
          height(panel["height"].get<int>() - panel["bottom"].get<int>() - top) {}

    // Where the SDK's traces put a code.
    int Y(double code) const {
        return top + static_cast<int>((255.0 - code) * (height * 0.00390625));
    }
    int CentreX() const { return left + width / 2; }
    int CentreY() const { return top + height / 2; }
};

// Rows of one colour in the plot area's columns x0..x1.
std::vector<int> RowsOf(const Image &image, const Plot &plot, Rgb color, int x0, int x1) {
    std::vector<int> rows;
    for (int y = plot.top; y <= plot.top + plot.height; ++y) {
        for (int x = std::max(x0, plot.left); x <= std::min(x1, plot.left + plot.width); ++x) {
            if (image.At(x, y) == color) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

int CountIn(const Image &image, const Plot &plot, Rgb color, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = std::max(y0, plot.top); y <= std::min(y1, plot.top + plot.height); ++y) {
        for (int x = std::max(x0, plot.left); x <= std::min(x1, plot.left + plot.width); ++x) {
            count += image.At(x, y) == color;
        }
    }
    return count;
}

double MeanRow(const std::vector<int> &rows) {
    double sum = 0;
    for (int row : rows) sum += row;
    return rows.empty() ? NAN : sum / rows.size();
}

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class ScopeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "varnok-scope-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        work_ = root_ / "work";
        fs::create_directory(work_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs the program in the scratch folder; its output is kept beside it.
    Result Scope(const std::vector<std::string> &args) {
        const fs::path out = root_ / "stdout", err = root_ / "stderr";
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(work_.c_str()) != 0) ::_exit(127);
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(outFd, 1);
            ::dup2(errFd, 2);
            std::vector<char *> argv = {const_cast<char *>(VARNOK_SCOPE_BIN)};
            for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(VARNOK_SCOPE_BIN, argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out), Read(err)};
    }

    static std::string Read(const fs::path &path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(work_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A run that succeeds, with its summary and screen.
    void RunWithSummary(std::vector<std::string> args, json &summary, Image &image) {
        args.insert(args.end(), {"--json", "summary.json", "-o", "screen.png"});
        const Result result = Scope(args);
        ASSERT_EQ(result.status, 0) << result.err;
        summary = json::parse(Read(work_ / "summary.json"));
        std::optional<Image> png = ReadPng(work_ / "screen.png");
        ASSERT_TRUE(png);
        image = *png;
    }

    fs::path root_, work_;
};

TEST_F(ScopeCommand, DefaultRunShowsTheGridAndBothTracesWhereTheSettingsPutThem) {
    const Result plain = Scope({});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"scope.png"});
    // The framing autoset: 2 Vpp at 500 mV/div is 4 divisions tall, centred.
    EXPECT_NE(plain.out.find("settings (autoset): CH1 500 mV/div DC"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("CH1 sine 1 kHz 2 Vpp: Vpp 1.98 V, frequency 1.00 kHz"),
              std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("framing autoset: CH1 framed (4.0 div tall, 4.0 periods on screen)"),
              std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("wrote scope.png"), std::string::npos) << plain.out;
    const std::optional<Image> screen = ReadPng(work_ / "scope.png");
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->width, 800);
    ASSERT_EQ(screen->height, 600);

    // The same run with a summary draws the same screen.
    json summary;
    Image image;
    RunWithSummary({}, summary, image);
    ASSERT_EQ(image.rgb, screen->rgb);
    const Plot plot(summary["panel"]);
    EXPECT_EQ(image.At(2, 2), kBackground);

    // Graticule: the solid centre axis carries 50 ticks, the dotted lines
    // about half their pixels.
    EXPECT_GE(CountIn(image, plot, kGrid, plot.left, plot.CentreY(), plot.left + plot.width,
                      plot.CentreY()),
              50);
    const int firstRow = plot.top + plot.height / 8;
    EXPECT_GT(CountIn(image, plot, kGrid, plot.left, firstRow, plot.left + plot.width, firstRow),
              plot.width / 4);
    const int firstColumn = plot.left + plot.width / 10;
    EXPECT_GT(CountIn(image, plot, kGrid, firstColumn, plot.top, firstColumn,
                      plot.top + plot.height),
              plot.height / 4);

    // Each trace spans its configured peak-to-peak about its 0 V line, at the
    // volts/div that autoset chose: CH1 2 Vpp, CH2 1.2 Vpp.
    const double amplitudes[2] = {1.0, 0.6};
    const Rgb colors[2] = {kCh1, kCh2};
    for (int ch = 0; ch < 2; ++ch) {
        const json &channel = summary["channels"][ch];
        const double halfSpanCodes = amplitudes[ch] / channel["voltsPerDiv"].get<double>() * 32;
        const double zero = channel["zeroCode"];
        const std::vector<int> rows =
            RowsOf(image, plot, colors[ch], plot.left, plot.left + plot.width);
        ASSERT_FALSE(rows.empty()) << "CH" << ch + 1;
        EXPECT_NEAR(rows.front(), plot.Y(zero + halfSpanCodes), 4) << "CH" << ch + 1 << " top";
        EXPECT_NEAR(rows.back(), plot.Y(zero - halfSpanCodes), 4) << "CH" << ch + 1 << " bottom";
    }
}

TEST_F(ScopeCommand, TheTriggerChannelCrossesItsLevelAtTheTriggerPosition) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int percent;
        bool rising;
    };
    const Case cases[] = {
        {"autoset's time base", {}, 50, true},
        {"falling, early", {"--trigger-slope", "falling", "--trigger-pos", "25"}, 25, false},
        {"sin(x)/x at 100 ns/div",
         {"--ch1", "sine:5MHz:2Vpp", "--ch1-vdiv", "500mV", "--ch2", "off", "--timebase", "100ns"},
         50,
         true},
        {"linear at 4 us/div",
         {"--ch1", "sine:50kHz:2Vpp", "--ch1-vdiv", "500mV", "--ch2", "off", "--timebase",
          "4us"},
         50,
         true},
        {"software trigger on the long record",
         {"--record", "32k", "--soft-trigger", "--trigger-pos", "20"},
         20,
         true},
        {"long record at a fast time base",
         {"--record", "32k", "--ch1", "sine:5MHz:2Vpp", "--ch1-vdiv", "500mV", "--ch2", "off",
          "--timebase", "100ns"},
         50,
         true},
    };
    for (const Case &c : cases) {
        json summary;
        Image image;
        RunWithSummary(c.args, summary, image);
        if (HasFatalFailure()) return;
        const Plot plot(summary["panel"]);
        const int pixelsPerDiv = plot.width / 10;
        const int x = plot.left + plot.width * c.percent / 100;
        const int levelY = plot.Y(summary["trigger"]["levelCode"].get<double>());
        const std::vector<int> at = RowsOf(image, plot, kCh1, x - 1, x + 1);
        ASSERT_FALSE(at.empty()) << c.what;
        const int nearest = *std::min_element(at.begin(), at.end(), [&](int a, int b) {
            return std::abs(a - levelY) < std::abs(b - levelY);
        });
        EXPECT_NEAR(nearest, levelY, 4) << c.what;
        // A fifth of a division later the trace lies beyond the level on the
        // slope's side, a fifth earlier on the other.
        const double after = MeanRow(RowsOf(image, plot, kCh1, x + pixelsPerDiv / 5,
                                            x + pixelsPerDiv / 5));
        const double before = MeanRow(RowsOf(image, plot, kCh1, x - pixelsPerDiv / 5,
                                             x - pixelsPerDiv / 5));
        const double sign = c.rising ? 1.0 : -1.0;
        EXPECT_GT(sign * (levelY - after), 2.0) << c.what;  // y grows downwards
        EXPECT_GT(sign * (before - levelY), 2.0) << c.what;
    }
}

TEST_F(ScopeCommand, SummaryMatchesTheConfiguredSignals) {
    // Tolerances: peak-to-peak within 5 % plus one code step at the chosen
    // volts/div (the converter's 8 bits and the calibration's truncation);
    // frequency within 0.5 %.
    struct Case {
        const char *what;
        std::vector<std::string> args;
        double vpp[2];
        double hz[2];  // 0: the channel is off
    };
    const Case cases[] = {
        {"defaults", {}, {2.0, 1.2}, {1000, 2000}},
        {"triangle and sine, autoset",
         {"--ch1", "triangle:5kHz:1.5Vpp", "--ch2", "sine:20kHz:3Vpp"},
         {1.5, 3.0},
         {5000, 20000}},
        {"settings by hand",
         {"--ch1", "sine:50kHz:400mVpp", "--ch2", "square:10kHz:2Vpp:25%", "--ch1-vdiv", "100mV",
          "--ch2-vdiv", "500mV", "--ch2-pos", "-1", "--timebase", "20us"},
         {0.4, 2.0},
         {50000, 10000}},
        {"noisy long record, software trigger",
         {"--record", "32k", "--soft-trigger", "--ch1", "sine:1kHz:2Vpp:5mVrms", "--ch2", "off"},
         {2.0, 0},
         {1000, 0}},
        {"fast time base",
         {"--ch1", "sine:5MHz:2Vpp", "--ch2", "off", "--timebase", "100ns", "--ch1-vdiv",
          "500mV"},
         {2.0, 0},
         {5e6, 0}},
        {"real time, settings by hand",
         {"--realtime", "--ch1-vdiv", "1V", "--ch2-vdiv", "500mV", "--timebase", "200us"},
         {2.0, 1.2},
         {1000, 2000}},
        {"offset with DC coupling",
         {"--ch1", "sine:2kHz:1Vpp:0.5V", "--ch1-vdiv", "500mV", "--ch1-pos", "-1", "--ch2", "off",
          "--timebase", "200us"},
         {1.0, 0},
         {2000, 0}},
    };
    for (const Case &c : cases) {
        json summary;
        Image image;
        RunWithSummary(c.args, summary, image);
        if (HasFatalFailure()) return;
        for (int ch = 0; ch < 2; ++ch) {
            const json &channel = summary["channels"][ch];
            ASSERT_EQ(channel["enabled"].get<bool>(), c.hz[ch] != 0) << c.what;
            if (c.hz[ch] == 0) continue;
            const json &measured = channel["measured"];
            const double step = channel["voltsPerDiv"].get<double>() / 32;
            EXPECT_NEAR(measured["vpp"].get<double>(), c.vpp[ch], c.vpp[ch] * 0.05 + step)
                << c.what << " CH" << ch + 1;
            ASSERT_TRUE(measured["frequencyHz"].is_number()) << c.what << " CH" << ch + 1;
            EXPECT_NEAR(measured["frequencyHz"].get<double>(), c.hz[ch], c.hz[ch] * 0.005)
                << c.what << " CH" << ch + 1;
            EXPECT_FALSE(measured["clipped"].get<bool>()) << c.what << " CH" << ch + 1;
        }
    }
}

// CH2's gain puts its rails inside the code range (near 1 and 253 at the
// middle position): a square far taller than the screen sits on them, and
// the summary says clipped, once on the channel's line.
TEST_F(ScopeCommand, ATraceOnCh2sRailsIsClippedAndSaidSoOnce) {
    const Result result = Scope({"--ch1", "off", "--ch2", "square:1kHz:2Vpp", "--ch2-vdiv", "200mV",
                                 "--timebase", "200us", "--json", "summary.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json summary = json::parse(Read(work_ / "summary.json"));
    const json &ch2 = summary["channels"][1];
    EXPECT_TRUE(ch2["measured"]["clipped"].get<bool>()) << ch2;
    EXPECT_LT(ch2["measured"]["maxCode"].get<int>(), 255);  // the rail lies below the code range's top
    EXPECT_EQ(ch2["measurements"]["vpp"]["status"], "clipped");
    EXPECT_EQ(ch2["measurements"]["amplitude"]["status"], "clipped");
    const size_t line = result.out.find("\nCH2 ");
    ASSERT_NE(line, std::string::npos) << result.out;
    const std::string text = result.out.substr(line + 1, result.out.find('\n', line + 1) - line - 1);
    EXPECT_NE(text.find("(clipped)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(clipped) (clipped)"), std::string::npos) << text;
}

TEST_F(ScopeCommand, CsvHoldsTheCalibratedFrameWithTimeFromTheTrigger) {
    for (const auto &[record, rows] : {std::pair{"10k", 10240}, std::pair{"32k", 32768}}) {
        const Result result = Scope({"--record", record, "--ch2", "off", "--csv", "samples.csv"});
        ASSERT_EQ(result.status, 0) << result.err;
        std::istringstream csv(Read(work_ / "samples.csv"));
        std::string line;
        std::getline(csv, line);
        EXPECT_EQ(line, "index,time_s,ch1_code,ch1_volts");
        int count = 0;
        double minVolts = 1e9, maxVolts = -1e9, voltsAtTrigger = NAN;
        while (std::getline(csv, line)) {
            double index, time, code, volts;
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &index, &time, &code, &volts), 4)
                << line;
            if (time == 0.0) voltsAtTrigger = volts;
            minVolts = std::min(minVolts, volts);
            maxVolts = std::max(maxVolts, volts);
            ++count;
        }
        EXPECT_EQ(count, rows) << record;
        EXPECT_NEAR(maxVolts - minVolts, 2.0, 0.1) << record;
        EXPECT_NEAR(voltsAtTrigger, 0.0, 0.04) << record << ": the rising crossing of 0 V";
    }
}

TEST_F(ScopeCommand, XyModeDrawsTheFigureAboutTheCentre) {
    json summary;
    Image image;
    RunWithSummary({"--mode", "xy", "--ch1", "sine:1kHz:2Vpp", "--ch2", "sine:1kHz:2Vpp:90deg",
                    "--ch1-vdiv", "500mV", "--ch2-vdiv", "500mV", "--timebase", "200us"},
                   summary, image);
    if (HasFatalFailure()) return;
    const Plot plot(summary["panel"]);
    int x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN, count = 0;
    for (int y = plot.top; y <= plot.top + plot.height; ++y) {
        for (int x = plot.left; x <= plot.left + plot.width; ++x) {
            const Rgb pixel = image.At(x, y);
            ASSERT_FALSE(pixel == kCh1 || pixel == kCh2) << "no Y-T trace in X-Y mode";
            if (!(pixel == kXyPen)) continue;
            ++count;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    ASSERT_GT(count, 200);
    // A circle of +-2 divisions (64 codes) about code 127 on both axes: 256
    // codes span 8 of the 10 divisions across and all 8 down.
    const double halfWidth = 64.0 * plot.width / 320;
    const double halfHeight = 64.0 * plot.height / 256;
    EXPECT_NEAR((x1 - x0) / 2.0, halfWidth, 3);
    EXPECT_NEAR((y1 - y0) / 2.0, halfHeight, 3);
    EXPECT_NEAR((x0 + x1) / 2.0, plot.left + (127 + 32) * plot.width / 320.0, 3);
    EXPECT_NEAR((y0 + y1) / 2.0, plot.Y(127), 3);
}

TEST_F(ScopeCommand, RollModeGrowsTheTraceInFromTheRight) {
    json summary;
    Image image;
    RunWithSummary({"--mode", "roll", "--roll-points", "250"}, summary, image);
    if (HasFatalFailure()) return;
    EXPECT_EQ(summary["roll"]["points"], 250);
    EXPECT_DOUBLE_EQ(summary["roll"]["intervalSeconds"].get<double>(), 0.002);  // 100 ms/div
    const Plot plot(summary["panel"]);
    // The newest 250 of 500 points fill the right half; the rest are gaps.
    EXPECT_EQ(CountIn(image, plot, kCh1, plot.left, plot.top, plot.CentreX() - 2,
                      plot.top + plot.height),
              0);
    EXPECT_GT(CountIn(image, plot, kCh1, plot.CentreX(), plot.top, plot.left + plot.width,
                      plot.top + plot.height),
              200);
    EXPECT_GT(CountIn(image, plot, kCh2, plot.CentreX(), plot.top, plot.left + plot.width,
                      plot.top + plot.height),
              200);
    EXPECT_NEAR(summary["channels"][0]["measured"]["vpp"].get<double>(), 2.0, 0.12);

    // A whole screen of points shows the 2 Hz sine's frequency.
    RunWithSummary({"--mode", "roll"}, summary, image);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(summary["channels"][0]["measured"]["frequencyHz"].is_number());
    EXPECT_NEAR(summary["channels"][0]["measured"]["frequencyHz"].get<double>(), 2.0, 0.02);

    // On the wall clock the points come as the time passes (a point every
    // 2 ms; when the test machine is busy they come late, so only their
    // number and place are checked).
    RunWithSummary({"--mode", "roll", "--realtime", "--roll-points", "100"}, summary, image);
    if (HasFatalFailure()) return;
    EXPECT_EQ(summary["roll"]["points"], 100);
    const int lastFifth = plot.left + plot.width * 4 / 5;
    EXPECT_EQ(CountIn(image, plot, kCh1, plot.left, plot.top, lastFifth - 2, plot.top + plot.height),
              0);
    EXPECT_GT(CountIn(image, plot, kCh1, lastFifth, plot.top, plot.left + plot.width,
                      plot.top + plot.height),
              50);
}

TEST_F(ScopeCommand, BadInputExitsTwoWithOneLineAndWritesNothing) {
    struct Case {
        std::vector<std::string> args;
        const char *mentions;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--ch1", "sinus:1kHz"}, "\"sinus\" is not a waveform"},
        {{"--ch2", "square:1kHz:1Vp"}, "\"1Vp\" is not a field"},
        {{"--timebase", "3us"}, "\"3us\" is not a time base"},
        {{"--trigger-pos", "150"}, "\"150\" is not a position"},
        {{"--soft-trigger"}, "needs --record 32k"},
        {{"--measure", "vpp,frequency"}, "accepted: NAME[,NAME]..., each once, of high, low,"},
        {{"--measure", "vpp,vpp"}, "\"vpp,vpp\" is not a list of quantities"},
        {{"--measure", ""}, "is not a list of quantities"},
        {{"--autoset", "auto"}, "accepted: fit, sdk"},
        {{"--autoset", "sdk", "--mode", "roll"}, "--autoset applies when autoset runs"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--csv", "samples.csv", "--json", "summary.json"});
        const Result result = Scope(args);
        EXPECT_EQ(result.status, 2) << c.mentions;
        EXPECT_EQ(result.err.rfind("varnok-scope: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.mentions), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(Files().empty()) << c.mentions;
    }
}

TEST_F(ScopeCommand, RunTimeFailuresExitOneAndLeaveNoFile) {
    fs::create_directory(work_ / "folder");
    struct Case {
        std::vector<std::string> args;
        const char *mentions;
    };
    const Case cases[] = {
        {{"--device", "1"}, "no device found: device 1"},
        {{"-o", "missing/scope.png"}, "cannot write missing/scope.png: the folder missing does not exist"},
        {{"--csv", "missing/samples.csv"}, "cannot write missing/samples.csv"},
        {{"-o", "folder"}, "cannot write folder: it is a folder"},
        {{"--font", "no-such-font.ttf"}, "cannot load the font \"no-such-font.ttf\""},
        {{"--sweep", "normal", "--ch1", "dc:0.5V", "--ch1-vdiv", "1V", "--ch2-vdiv", "1V",
          "--timebase", "1ms"},
         "no trigger: CH1 did not cross 0 V rising within 20000 polls at 1 V/div in normal "
         "sweep; try --sweep auto"},
        // What the device did, told apart: gone after calibration, gone
        // between frames or roll points, a capture that never completes (in
        // auto sweep, with a signal that crosses the level).
        {{"--fault", "unplugged"},
         "device gone: device 0 no longer answers a device search, before the first frame"},
        {{"--fault", "unplugged@2", "--frames", "3", "--ch1-vdiv", "1V", "--ch2-vdiv", "1V",
          "--timebase", "1ms"},
         "device gone: device 0 no longer answers a device search, after 2 frames"},
        {{"--mode", "roll", "--fault", "unplugged@100"},
         "device gone: device 0 no longer answers a device search, after 100 roll points"},
        {{"--fault", "capture-stuck"},
         "capture never completes: the device reports a capture under way (state 1)"},
        {{"--sweep", "single", "--fault", "capture-stuck", "--ch1-vdiv", "1V", "--ch2-vdiv", "1V",
          "--timebase", "1ms"},
         "capture never completes"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--json", "summary.json"});
        const Result result = Scope(args);
        EXPECT_EQ(result.status, 1) << c.mentions;
        EXPECT_NE(result.err.find(c.mentions), std::string::npos) << result.err;
        EXPECT_EQ(Files(), std::vector<std::string>{"folder"}) << c.mentions;
        EXPECT_TRUE(fs::is_empty(work_ / "folder"));
    }
}

}  // namespace

namespace {

// Sets the process's umask for the length of a test; the program run inherits it.
class UmaskFor {
public:
    explicit UmaskFor(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskFor() { ::umask(saved_); }

private:
    mode_t saved_;
};

mode_t ModeOf(const fs::path &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST_F(ScopeCommand, AFileBehindALinkIsReplacedAndTheLinkKeptWithTheUmasksPermissions) {
    const UmaskFor umask(027);
    fs::create_directory(root_ / "elsewhere");
    std::ofstream(root_ / "elsewhere" / "target.png") << "old";
    fs::create_symlink(root_ / "elsewhere" / "target.png", work_ / "link.png");
    const Result result = Scope({"-o", "link.png", "--csv", "samples.csv", "--json", "summary.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(work_ / "link.png"));
    EXPECT_TRUE(ReadPng(root_ / "elsewhere" / "target.png"));
    // No temporary file is left beside the link or beside its target.
    EXPECT_EQ(Files(), (std::vector<std::string>{"link.png", "samples.csv", "summary.json"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "elsewhere"), fs::directory_iterator()),
              1);
    for (const fs::path &file : {root_ / "elsewhere" / "target.png", work_ / "samples.csv",
                                 work_ / "summary.json"}) {
        EXPECT_EQ(ModeOf(file), 0640u) << file;
    }
    // Two outputs that reach one file through a link are refused like two on one path.
    const Result twice = Scope({"-o", "link.png", "--json", "../elsewhere/target.png"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("need three different files"), std::string::npos) << twice.err;
}

TEST_F(ScopeCommand, APipeIsWrittenIntoNotReplaced) {
    const fs::path pipe = work_ / "summary.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The test holds a writer end of its own, so that the reader never waits
    // and sees the end once the program has closed its end too.
    const int held = ::open(pipe.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(pipe);
        std::stringstream text;
        text << in.rdbuf();
        received = text.str();
    });
    const Result result = Scope({"--json", "summary.pipe"});
    ::close(held);
    reader.join();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_fifo(pipe));
    const json summary = json::parse(received, nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << received;
    EXPECT_EQ(summary["mode"], "yt");
    EXPECT_EQ(Files(), (std::vector<std::string>{"scope.png", "summary.pipe"}));

    // A pipe nobody reads is refused at once, and no regular output is renamed.
    const Result unread = Scope({"--json", "summary.pipe", "-o", "other.png"});
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.err, "varnok-scope: cannot write summary.pipe: no process reads from it (" +
                              std::string(std::strerror(ENXIO)) + ")\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"scope.png", "summary.pipe"}));
}

TEST_F(ScopeCommand, DevicesAreWrittenIntoAndTheirWriteErrorsFailTheRun) {
    const Result quiet = Scope({"-o", "/dev/null"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(Files().empty());

    const Result full = Scope({"--json", "/dev/full", "--csv", "samples.csv"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "varnok-scope: cannot write /dev/full: " +
                            std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(Files().empty()) << "the regular outputs are not renamed into place";

    // Standard output is checked as well.
    const int devFull = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(devFull, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(devFull, 1);
        ::dup2(::open("/dev/null", O_WRONLY), 2);
        if (::chdir(work_.c_str()) != 0) ::_exit(127);
        ::execl(VARNOK_SCOPE_BIN, VARNOK_SCOPE_BIN, "--json", "-", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(devFull);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "--json - into /dev/full";
}

TEST_F(ScopeCommand, OutputsThatAreNotOursToReplaceAreRefusedAndLeftAsTheyWere) {
    std::ofstream(work_ / "read-only.csv") << "keep";
    fs::permissions(work_ / "read-only.csv", fs::perms::owner_read | fs::perms::group_read);
    fs::create_symlink(work_ / "nowhere" / "x.png", work_ / "dangling.png");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::string denied = std::strerror(EACCES);
    const Case cases[] = {
        {{"-o", "/proc/version"}, "cannot write /proc/version: " + denied + " (the file is read-only)"},
        {{"--csv", "read-only.csv"}, "cannot write read-only.csv: " + denied + " (the file is read-only)"},
        {{"-o", "dangling.png"}, "cannot write dangling.png: it is a link to a file that does not exist"},
    };
    for (const Case &c : cases) {
        const Result result = Scope(c.args);
        EXPECT_EQ(result.status, 1) << c.says;
        EXPECT_EQ(result.err, "varnok-scope: " + c.says + "\n");
        EXPECT_EQ(Files(), (std::vector<std::string>{"dangling.png", "read-only.csv"}));
        EXPECT_EQ(Read(work_ / "read-only.csv"), "keep");
    }
    EXPECT_FALSE(fs::exists(work_ / "nowhere"));
}

}  // namespace

TEST_F(ScopeCommand, TheFramingAutosetMeasuresANoisySineThatTheSdksAutosetLoses) {
    // 3.3 kHz with noise of 10 % of the amplitude: the SDK's autoset settles
    // on a fast time base that shows only noise; the framing autoset shows a
    // few periods and the crossings with hysteresis find the period.
    for (const char *seed : {"1", "2", "3", "4"}) {
        json summary;
        Image image;
        RunWithSummary({"--ch1", "sine:3.3kHz:200mVpp:20mVrms", "--ch2", "off", "--seed", seed},
                       summary, image);
        if (HasFatalFailure()) return;
        const json &ch1 = summary["channels"][0];
        ASSERT_TRUE(ch1["measured"]["frequencyHz"].is_number()) << "seed " << seed;
        EXPECT_NEAR(ch1["measured"]["frequencyHz"].get<double>(), 3300.0, 33.0) << "seed " << seed;
        EXPECT_EQ(ch1["measurements"]["freq"]["status"], "valid") << "seed " << seed;
        EXPECT_EQ(ch1["framing"]["outcome"], "framed") << "seed " << seed;
        const double periods = ch1["framing"]["periodsOnScreen"];
        EXPECT_TRUE(periods >= 2.0 && periods <= 5.0) << "seed " << seed << ": " << periods;
    }
}

TEST_F(ScopeCommand, AutosetModesChooseTheirOwnSettingsAndSaySo) {
    // --autoset sdk is the SDK's own choice, as the command always made it:
    // 1 V/div for 2 Vpp, the positions of the command, no framing report.
    const Result sdk = Scope({"--autoset", "sdk", "--json", "summary.json"});
    ASSERT_EQ(sdk.status, 0) << sdk.err;
    json summary = json::parse(Read(work_ / "summary.json"));
    EXPECT_EQ(summary["autosetMode"], "sdk");
    EXPECT_EQ(summary["channels"][0]["voltDivIndex"], 6);
    EXPECT_EQ(summary["channels"][0]["zeroLevel"], 80);  // +1.5 div
    EXPECT_FALSE(summary["channels"][0].contains("framing"));

    // A 1 Vpp sine on 3 V DC: the SDK's autoset leaves it on the top rail;
    // the framing autoset keeps it on the screen, measured and unclipped,
    // and says why it could not centre it.
    const std::vector<std::string> onDc = {"--ch1", "sine:1kHz:1Vpp:3V", "--ch2", "off"};
    Image image;
    RunWithSummary(onDc, summary, image);
    if (HasFatalFailure()) return;
    const json &ch1 = summary["channels"][0];
    EXPECT_EQ(summary["autosetMode"], "fit");
    EXPECT_FALSE(ch1["measured"]["clipped"].get<bool>());
    EXPECT_NEAR(ch1["measured"]["vpp"].get<double>(), 1.0, 0.03 + ch1["voltsPerDiv"].get<double>() / 16);
    EXPECT_NEAR(ch1["measurements"]["mean"]["value"].get<double>(), 3.0, 0.05);
    EXPECT_EQ(ch1["framing"]["outcome"], "offset beyond the position range, not centred");
    // The trigger level follows the trace's middle, so the frame is triggered.
    EXPECT_NEAR(summary["trigger"]["levelV"].get<double>(), 3.0, 0.1);
    EXPECT_FALSE(summary["forced"].get<bool>());

    // A position and a level typed by hand stay as typed.
    RunWithSummary({"--ch1-pos", "-1", "--trigger-level", "0.1V"}, summary, image);
    if (HasFatalFailure()) return;
    EXPECT_EQ(summary["channels"][0]["zeroCode"], 127 - 32);
    EXPECT_DOUBLE_EQ(summary["trigger"]["levelV"].get<double>(), 0.1);
}

TEST_F(ScopeCommand, MeasureChoosesWhatTheSummaryShowsAndTheJsonHoldsEveryQuantity) {
    const Result shown = Scope({"--ch1", "square:10kHz:2Vpp:25%", "--ch2", "dc:1V", "--measure",
                                "duty,rise,freq", "--json", "summary.json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("CH1 square 10 kHz 2 Vpp duty 25 %: duty 25"), std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find(", rise "), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("Vpp 2"), std::string::npos) << shown.out;
    // A DC level has no period: said so, not a number.
    EXPECT_NE(shown.out.find("CH2 dc offset 1 V: duty not measurable (no signal), rise not measurable"),
              std::string::npos) << shown.out;

    const json summary = json::parse(Read(work_ / "summary.json"));
    EXPECT_EQ(summary["measure"], json({"duty", "rise", "freq"}));
    const json &square = summary["channels"][0]["measurements"];
    EXPECT_EQ(square.size(), 21u);
    for (const auto &[name, entry] : square.items()) {
        EXPECT_TRUE(entry.contains("status") && entry.contains("unit")) << name;
    }
    EXPECT_NEAR(square["duty"]["value"].get<double>(), 25.0, 1.0);
    EXPECT_NEAR(square["freq"]["value"].get<double>(), 10e3, 100.0);
    const json &dc = summary["channels"][1]["measurements"];
    EXPECT_NEAR(dc["mean"]["value"].get<double>(), 1.0, 0.05);
    EXPECT_TRUE(dc["freq"]["value"].is_null());
    EXPECT_EQ(dc["freq"]["status"], "no signal");
}

TEST_F(ScopeCommand, TheTriggerMarkerSitsOnTheTriggerSampleWithEveryInterpolation) {
    // sin(x)/x at 4 ns and 10 ns/div puts the trigger sample 0.375 div before
    // where hold and linear put it; the marker follows it there, and the
    // trace crosses the trigger level under the marker in every case.
    struct Case {
        const char *what;
        const char *timeBase;
        const char *signal;
        const char *interpolation;
        double shiftDiv;  // of the marker from the trigger position
        double sideDiv;   // where the trace lies beyond the level on each side
    };
    // Hold repeats the trigger sample over 2 x 1.95 div at 4 ns/div: its sides
    // are read beyond that.
    const Case cases[] = {
        {"sin(x)/x at 4 ns/div", "4ns", "sine:25MHz:2Vpp", "sinc", -0.375, 0.2},
        {"sin(x)/x at 10 ns/div", "10ns", "sine:10MHz:2Vpp", "sinc", -0.375, 0.2},
        {"hold at 4 ns/div", "4ns", "sine:25MHz:2Vpp", "hold", 0.0, 2.5},
        {"linear at 10 ns/div", "10ns", "sine:10MHz:2Vpp", "linear", 0.0, 0.2},
    };
    for (const Case &c : cases) {
        json summary;
        Image image;
        RunWithSummary({"--ch1", c.signal, "--ch2", "off", "--ch1-vdiv", "500mV", "--ch1-pos", "0",
                        "--timebase", c.timeBase, "--interp", c.interpolation},
                       summary, image);
        if (HasFatalFailure()) return;
        EXPECT_DOUBLE_EQ(summary["trigger"]["sampleShiftDiv"].get<double>(), c.shiftDiv) << c.what;
        const Plot plot(summary["panel"]);
        const int pixelsPerDiv = plot.width / 10;
        // The marker's tip: one pixel just above the plot area.
        int marker = -1;
        for (int x = plot.left; x <= plot.left + plot.width; ++x) {
            if (image.At(x, plot.top - 2) == kTriggerMarker) marker = x;
        }
        ASSERT_GE(marker, 0) << c.what;
        EXPECT_NEAR(marker, plot.CentreX() + c.shiftDiv * pixelsPerDiv, 1) << c.what;
        const int levelY = plot.Y(summary["trigger"]["levelCode"].get<double>());
        const std::vector<int> at = RowsOf(image, plot, kCh1, marker - 1, marker + 1);
        ASSERT_FALSE(at.empty()) << c.what;
        const int nearest = *std::min_element(at.begin(), at.end(), [&](int a, int b) {
            return std::abs(a - levelY) < std::abs(b - levelY);
        });
        EXPECT_NEAR(nearest, levelY, 4) << c.what;
        const int side = static_cast<int>(c.sideDiv * pixelsPerDiv);
        const double after = MeanRow(RowsOf(image, plot, kCh1, marker + side, marker + side));
        const double before = MeanRow(RowsOf(image, plot, kCh1, marker - side, marker - side));
        EXPECT_GT(levelY - after, 2.0) << c.what;  // rising: y grows downwards
        EXPECT_GT(before - levelY, 2.0) << c.what;
    }
}

namespace {

TEST_F(ScopeCommand, FramesGiveStatisticsOfEveryQuantityInTheSummaryAndTheJson) {
    const Result run = Scope({"--ch1", "sine:1kHz:2Vpp:50mVrms", "--ch2", "dc:1V", "--frames", "6",
                              "--measure", "vpp,freq", "--json", "summary.json", "-o", "frames.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("CH1 over 6 frames:\n  Vpp: mean "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("; 6 of 6 valid\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("CH2 over 6 frames:\n  Vpp: mean 0.00 V"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  frequency: not measurable in any frame (no signal 6)"), std::string::npos)
        << run.out;

    const json summary = json::parse(Read(work_ / "summary.json"));
    const json &ch1 = summary["channels"][0];
    const json &stats = ch1["statistics"];
    EXPECT_EQ(stats["frames"], 6);
    EXPECT_EQ(stats["quantities"].size(), 21u);
    for (const auto &[name, q] : stats["quantities"].items()) {
        unsigned frames = 0;
        for (const auto &[status, n] : q["statuses"].items()) frames += n.get<unsigned>();
        EXPECT_EQ(frames, 6u) << name;
        // The last frame is the one the summary measures.
        EXPECT_EQ(q["lastStatus"], ch1["measurements"][name]["status"]) << name;
        EXPECT_EQ(q["last"], ch1["measurements"][name]["value"]) << name;
        if (q["count"].get<unsigned>() == 0) {
            EXPECT_TRUE(q["mean"].is_null()) << name;
            continue;
        }
        EXPECT_LE(q["min"].get<double>(), q["mean"].get<double>()) << name;
        EXPECT_LE(q["mean"].get<double>(), q["max"].get<double>()) << name;
    }
    const json &vpp = stats["quantities"]["vpp"];
    EXPECT_EQ(vpp["count"], 6);
    EXPECT_GT(vpp["stdDev"].get<double>(), 0.0) << "the noise moves the extremes from frame to frame";
    EXPECT_EQ(vpp["last"], ch1["measurements"]["vpp"]["value"]);
    EXPECT_NEAR(stats["quantities"]["freq"]["mean"].get<double>(), 1000.0, 5.0);
    const json &dcFreq = summary["channels"][1]["statistics"]["quantities"]["freq"];
    EXPECT_EQ(dcFreq["count"], 0);
    EXPECT_EQ(dcFreq["statuses"], json({{"no signal", 6}}));

    // One frame: the summary as it always was.
    const Result one = Scope({"--ch1", "sine:1kHz:2Vpp", "--json", "one.json", "-o", "one.png"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out.find(" over "), std::string::npos) << one.out;
    EXPECT_FALSE(json::parse(Read(work_ / "one.json"))["channels"][0].contains("statistics"));

    // The screen of the frames lays the statistics table, on the bars'
    // colour, over the foot of the plot; one frame's plot has none of it.
    const auto tablePixels = [](const Image &image) {
        // The plot: where a row of the upper half turns black for 20 pixels
        // (the marker tags' letters are black too, but short), to where that
        // row and the plot's last columns (right of the table) leave the black.
        const Rgb black{0, 0, 0};
        const int y0 = image.height / 3;
        const auto blackRun = [&](int x, int y) {
            for (int i = 0; i < 20; ++i) {
                if (!(image.At(x + i, y) == black)) return false;
            }
            return true;
        };
        int left = 0;
        while (left + 20 < image.width && !blackRun(left, y0)) ++left;
        int right = left, bottom = y0;
        while (right + 1 < image.width && !(image.At(right + 1, y0) == kBackground)) ++right;
        while (bottom + 1 < image.height && !(image.At(right - 3, bottom + 1) == kBackground)) ++bottom;
        int count = 0;
        for (int y = image.height / 2; y < bottom; ++y) {
            for (int x = left + 1; x < right; ++x) count += image.At(x, y) == kBackground;
        }
        return count;
    };
    const std::optional<Image> frames = ReadPng(work_ / "frames.png");
    const std::optional<Image> single = ReadPng(work_ / "one.png");
    ASSERT_TRUE(frames && single);
    EXPECT_GT(tablePixels(*frames), 10000);
    EXPECT_EQ(tablePixels(*single), 0);
}

}  // namespace
