// The spectrum calls: what they refuse (and that a refused call writes
// nothing), the statuses of the figures, the power average, the windows'
// gains and the per-thread working memory. Agreement with numpy and scipy on
// the same samples is checked by the Python binding's tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

#include <SDKVarnokDLL/sdk_measure.h>

namespace {

constexpr double kPi = std::numbers::pi;
// A whole number that double holds exactly, so the tests can compare with == and != and need no
// tolerance.
constexpr double kSentinel = -12345.0;

// A sine of `cycles` periods over `count` samples, in volts.
std::vector<double> Sine(uint32_t count, double cycles, double amplitude, double offset = 0.0) {
    // The phase runs over the whole record, so `cycles` is also the bin the line falls on: 100
    // cycles in 2048 samples peak in bin 100, while 1000.25 lies between two bins. At interval T
    // the frequency is cycles / (count * T).
    std::vector<double> v(count);
    for (uint32_t i = 0; i < count; ++i)
        v[i] = offset + amplitude * std::sin(2.0 * kPi * cycles * i / count);
    return v;
}

// The returned struct borrows the vector's memory. The vector must outlive it and must not be
// resized while the struct is in use, so a temporary cannot be passed and used later.
MeasVolts Record(const std::vector<double> &v, double interval = 1e-6, double fullScale = 2.0) {
    MeasVolts r{};
    r.volts = v.data();
    r.count = static_cast<uint32_t>(v.size());
    r.sampleInterval = interval;
    r.fullScale = fullScale;
    return r;
}

// Codes of a sine around the screen's middle (code 127.5, 0 V at zero level
// 128), amplitude in codes.
std::vector<uint16_t> SineCodes(uint32_t count, double cycles, double amplitude) {
    std::vector<uint16_t> c(count);
    // With an amplitude of 60 the codes run from 68 to 188, since lround takes halves away from
    // zero (67.5 becomes 68, 187.5 becomes 188).
    for (uint32_t i = 0; i < count; ++i)
        c[i] = static_cast<uint16_t>(std::lround(127.5 + amplitude * std::sin(2.0 * kPi * cycles * i / count)));
    return c;
}

// Borrows the codes as Record borrows volts. There is no full scale to set: it follows from the 8
// divisions, so 1 V/div means 8 V and 0.25 V/div means 2 V.
MeasTrace Trace(const std::vector<uint16_t> &codes, double voltsPerDiv = 1.0, double interval = 1e-6) {
    MeasTrace t{};
    t.samples = codes.data();
    t.count = static_cast<uint32_t>(codes.size());
    t.zeroLevel = 128;
    t.voltsPerDiv = voltsPerDiv;
    t.sampleInterval = interval;
    return t;
}

// Outputs filled with a sentinel, to see that a refused call leaves them.
struct Outputs {
    // Magnitudes are compared value by value, the structs byte by byte. The structs are therefore
    // filled with a byte pattern, padding included, and copied only after the fill. The 4 peaks
    // must match the size of peaksBefore, because the copy takes that many bytes from the vector.
    explicit Outputs(uint32_t bins) : magnitude(bins, kSentinel), peaks(4) {
        std::memset(static_cast<void *>(peaks.data()), 0x5A, peaks.size() * sizeof peaks[0]);
        std::memset(static_cast<void *>(&result), 0x5A, sizeof result);
        std::memcpy(static_cast<void *>(peaksBefore.data()), peaks.data(), sizeof peaksBefore);
        std::memcpy(static_cast<void *>(&resultBefore), &result, sizeof result);
    }
    // Compares against the state at construction, so one check after several calls covers them
    // together. It has to run before any call that is expected to succeed.
    bool Untouched() const {
        for (double m : magnitude)
            if (m != kSentinel) return false;
        return std::memcmp(peaks.data(), peaksBefore.data(), sizeof peaksBefore) == 0 &&
               std::memcmp(&result, &resultBefore, sizeof result) == 0;
    }
    std::vector<double> magnitude;
    std::vector<MeasSpectrumPeak> peaks;
    std::array<MeasSpectrumPeak, 4> peaksBefore{};
    MeasSpectrumResult result{};
    MeasSpectrumResult resultBefore{};
};

// Each table row spoils one thing in an otherwise acceptable call, so the expected code can only
// come from that. Null pointers and traces follow, sharing one Outputs that is checked after each
// group of refusals.
TEST(SpectrumArguments, RefusedCallsSayWhyAndWriteNothing) {
    // 1024 samples give 1024 / 2 + 1 = 513 bins, the buffer size used in the rows where neither
    // the length nor the buffer is under test.
    const std::vector<double> good = Sine(1024, 31, 0.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The case owns its samples, which keeps the pointer that Record takes from them valid for the
    // whole loop pass.
    struct Case {
        const char *what;
        std::vector<double> volts;
        double interval, fullScale;
        MeasSpectrumOptions options;
        uint32_t bins;  // of the magnitude buffer given
        int32_t expected;
    };
    MeasSpectrumOptions defaults;
    ASSERT_EQ(measDefaultSpectrumOptions(&defaults), MEAS_OK);
    // Starts from the library's defaults and replaces three fields. Rows pass 0, 0 and 10 for
    // those they do not test, so a single option is out of range.
    auto with = [&](int32_t window, int32_t unit, int32_t harmonics) {
        MeasSpectrumOptions o = defaults;
        o.window = window;
        o.unit = unit;
        o.harmonics = harmonics;
        return o;
    };
    // The value need not be NaN: the table also plants minus infinity and 1e31 through it.
    auto withNan = [&](size_t at, double value) {
        std::vector<double> v = good;
        v[at] = value;
        return v;
    };
    // In the length rows the bins still equal count / 2 + 1, so the buffer size cannot be the
    // reason for the refusal: 15 samples go with 8 bins, 1025 with 513. 1022 is 2 x 7 x 73, even
    // and long enough but with factors other than 2, 3 and 5. The empty vector may hand out a null
    // pointer, and the length error is still expected.
    const Case cases[] = {
        {"empty record", {}, 1e-6, 2.0, defaults, 1, MEAS_ERROR_LENGTH},
        {"15 samples", std::vector<double>(15, 0.1), 1e-6, 2.0, defaults, 8, MEAS_ERROR_LENGTH},
        {"odd count", std::vector<double>(1025, 0.1), 1e-6, 2.0, defaults, 513, MEAS_ERROR_LENGTH},
        {"a factor of 7", std::vector<double>(1022, 0.1), 1e-6, 2.0, defaults, 512, MEAS_ERROR_LENGTH},
        {"a large prime factor", std::vector<double>(2 * 65537, 0.1), 1e-6, 2.0, defaults, 65538,
         MEAS_ERROR_LENGTH},
        {"above the maximum", std::vector<double>(MEAS_MAX_SAMPLES * 2, 0.0), 1e-6, 2.0, defaults,
         MEAS_MAX_SAMPLES + 1, MEAS_ERROR_LENGTH},
        {"NaN sample", withNan(100, nan), 1e-6, 2.0, defaults, 513, MEAS_ERROR_NOT_FINITE},
        {"infinite last sample", withNan(1023, -inf), 1e-6, 2.0, defaults, 513, MEAS_ERROR_NOT_FINITE},
        {"a sample beyond 1e30 V", withNan(5, 1e31), 1e-6, 2.0, defaults, 513, MEAS_ERROR_NOT_FINITE},
        {"zero interval", good, 0.0, 2.0, defaults, 513, MEAS_ERROR_SCALE},
        {"interval past 1e9 s", good, 2e9, 2.0, defaults, 513, MEAS_ERROR_SCALE},
        {"full scale past 1e26 V", good, 1e-6, 1e27, defaults, 513, MEAS_ERROR_SCALE},
        {"NaN full scale", good, 1e-6, nan, defaults, 513, MEAS_ERROR_SCALE},
        {"unknown window", good, 1e-6, 2.0, with(MEAS_WINDOW_COUNT, 0, 10), 513, MEAS_ERROR_OPTION},
        {"negative window", good, 1e-6, 2.0, with(-1, 0, 10), 513, MEAS_ERROR_OPTION},
        {"unknown unit", good, 1e-6, 2.0, with(0, MEAS_SPECTRUM_UNIT_COUNT, 10), 513, MEAS_ERROR_OPTION},
        {"harmonics 1", good, 1e-6, 2.0, with(0, 0, 1), 513, MEAS_ERROR_OPTION},
        {"harmonics past the maximum", good, 1e-6, 2.0, with(0, 0, MEAS_MAX_HARMONIC + 1), 513,
         MEAS_ERROR_OPTION},
        {"magnitude one bin short", good, 1e-6, 2.0, defaults, 512, MEAS_ERROR_SAMPLE_COUNT},
        {"magnitude one bin long", good, 1e-6, 2.0, defaults, 514, MEAS_ERROR_SAMPLE_COUNT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MeasVolts record = Record(c.volts, c.interval, c.fullScale);
        // The buffer really has the number of bins the call is told, also in the rows one bin
        // short or long. The mismatch is with the record, not with the memory.
        Outputs out(c.bins);
        EXPECT_EQ(measSpectrumOfVolts(&record, &c.options, out.magnitude.data(), c.bins, out.peaks.data(), 4,
                                      &out.result),
                  c.expected);
        EXPECT_TRUE(out.Untouched());
        // Each code in the table must have a text of its own and not the fallback for codes the
        // library does not know.
        EXPECT_STRNE(measStatusText(c.expected), "unknown status");
    }

    // Null pointers, each alone.
    MeasVolts record = Record(good);
    // One Outputs serves the five null calls below. Null options are not an error in them: the
    // successful call at the end of this test passes null options too.
    Outputs out(513);
    EXPECT_EQ(measSpectrumOfVolts(nullptr, nullptr, out.magnitude.data(), 513, nullptr, 0, &out.result),
              MEAS_ERROR_NULL_POINTER);
    EXPECT_EQ(measSpectrumOfVolts(&record, nullptr, out.magnitude.data(), 513, nullptr, 0, nullptr),
              MEAS_ERROR_NULL_POINTER);
    // A null buffer is refused only when its size is not zero. Null with size 0 means the output
    // is not wanted, as the calls further down use it; the peaks follow the same rule.
    EXPECT_EQ(measSpectrumOfVolts(&record, nullptr, nullptr, 513, nullptr, 0, &out.result),
              MEAS_ERROR_NULL_POINTER);
    EXPECT_EQ(measSpectrumOfVolts(&record, nullptr, out.magnitude.data(), 513, nullptr, 3, &out.result),
              MEAS_ERROR_NULL_POINTER);
    // Works on a copy, so only the sample pointer is null while the count stays 1024. This
    // separates a missing buffer from an empty record.
    MeasVolts noSamples = record;
    noSamples.volts = nullptr;
    EXPECT_EQ(measSpectrumOfVolts(&noSamples, nullptr, nullptr, 0, nullptr, 0, &out.result),
              MEAS_ERROR_NULL_POINTER);
    EXPECT_TRUE(out.Untouched());

    // A trace: the same length rules, and its own scale.
    const std::vector<uint16_t> codes = SineCodes(1000, 31, 60);
    MeasTrace trace = Trace(codes);
    // The count is lowered below the 1000 codes held, so the pointer stays good for the stated
    // length and only the odd count is wrong.
    trace.count = 999;
    EXPECT_EQ(measSpectrum(&trace, nullptr, nullptr, 0, nullptr, 0, &out.result), MEAS_ERROR_LENGTH);
    for (double voltsPerDiv : {-1.0, 0.0, 1e27, std::numeric_limits<double>::infinity()}) {
        // Rebuilding the trace also brings back the full count of 1000. Without that the length
        // error could hide the scale error.
        trace = Trace(codes, voltsPerDiv);
        EXPECT_EQ(measSpectrum(&trace, nullptr, nullptr, 0, nullptr, 0, &out.result), MEAS_ERROR_SCALE);
    }
    // Has to stand before the accepted call below, which does write the result.
    EXPECT_TRUE(out.Untouched());
    trace = Trace(codes);  // 1000 = 2^3 x 5^3 is taken
    EXPECT_EQ(measSpectrum(&trace, nullptr, nullptr, 0, nullptr, 0, &out.result), MEAS_OK);
    EXPECT_EQ(out.result.bins, 501u);
}

TEST(SpectrumArguments, FitLengthIsTheLongestAcceptedCountThatFits) {
    // Brute force over the rule: even, 16 .. 2^20, factors 2, 3, 5.
    auto accepted = [](uint32_t n) {
        // The lower bound comes first for a second reason: zero is divisible by every factor, so
        // the loop below would never end on it.
        if (n < 16 || n > MEAS_MAX_SAMPLES || n % 2) return false;
        // Divides out 2, 3 and 5 until none is left. Only a number made of these factors ends at
        // 1: 1000 does, while 1022 stops at 511.
        for (uint32_t f : {2u, 3u, 5u})
            while (n % f == 0) n /= f;
        return n == 1;
    };
    // The counts sit on and beside the limits 16 and 2^20, with the largest 32-bit value as the
    // extreme.
    for (uint32_t count : {0u, 15u, 16u, 17u, 1000u, 1023u, 10238u, 10240u, 32766u, 32768u, 1048575u,
                           1048576u, 1048577u, 0xFFFFFFFFu}) {
        uint32_t expected = 0;
        // Capping the start at the maximum keeps the search short even for 0xFFFFFFFF. Below 16
        // the loop does not run and the expected answer stays 0.
        for (uint32_t n = std::min(count, MEAS_MAX_SAMPLES); n >= 16; --n)
            if (accepted(n)) {
                expected = n;
                break;
            }
        EXPECT_EQ(measSpectrumFitLength(count), expected) << count;
    }
    // 10000 is 2^4 x 5^4. 10125 = 3^4 x 5^3 would be nearer to 10238 but is odd.
    EXPECT_EQ(measSpectrumFitLength(10238), 10000u);
}

TEST(SpectrumWindows, NamesAndGainsAreTheWindowsOwn) {
    struct Case {
        int32_t window;
        const char *name;
        double coherentGain, enbw, scallopDb;
    };
    // Gains of the long-record windows (Harris 1978; scipy's flat top).
    const Case cases[] = {
        {MEAS_WINDOW_RECTANGULAR, "rectangular", 1.0, 1.0, 3.92},
        {MEAS_WINDOW_HANN, "hann", 0.5, 1.5, 1.42},
        {MEAS_WINDOW_BLACKMAN_HARRIS, "blackmanharris", 0.35875, 2.0044, 0.83},
        {MEAS_WINDOW_FLAT_TOP, "flattop", 0.21557895, 3.7702, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(measWindowName(c.window), c.name);
        EXPECT_EQ(measWindowByName(c.name), c.window);
        MeasWindowInfo info{};
        ASSERT_EQ(measWindowInfo(c.window, &info), MEAS_OK);
        // The coherent gain is the window's mean, and the noise bandwidth in bins is its mean
        // square over its squared mean. For Hann that is 0.375 / 0.25 = 1.5. The rectangular
        // window's scallop loss is 20 log10(pi / 2) = 3.92 dB.
        EXPECT_NEAR(info.coherentGain, c.coherentGain, 1e-9);
        EXPECT_NEAR(info.noiseBandwidth, c.enbw, 1e-3);
        EXPECT_NEAR(info.scallopLossDb, c.scallopDb, 0.01);
        EXPECT_GT(info.lobeBins, 0);
    }
    // The lookup is case sensitive. The window number and the error code share one return value,
    // so callers must test for an error before using it as a window.
    EXPECT_EQ(measWindowByName("Hann"), MEAS_ERROR_OPTION);
    EXPECT_EQ(measWindowByName(nullptr), MEAS_ERROR_NULL_POINTER);
    EXPECT_EQ(measWindowName(MEAS_WINDOW_COUNT), nullptr);
    MeasWindowInfo info{};
    EXPECT_EQ(measWindowInfo(MEAS_WINDOW_COUNT, &info), MEAS_ERROR_OPTION);
    EXPECT_EQ(measWindowInfo(0, nullptr), MEAS_ERROR_NULL_POINTER);
}

// Asks for the figures only, with no magnitude or peak buffer. It uses EXPECT because ASSERT needs
// a function returning void; a failed call is reported and the test goes on with whatever the
// zeroed result holds.
MeasSpectrumResult Figures(const std::vector<double> &v, int32_t window = MEAS_WINDOW_BLACKMAN_HARRIS) {
    MeasSpectrumOptions o;
    measDefaultSpectrumOptions(&o);
    o.window = window;
    MeasVolts record = Record(v);
    MeasSpectrumResult r{};
    EXPECT_EQ(measSpectrumOfVolts(&record, &o, nullptr, 0, nullptr, 0, &r), MEAS_OK);
    return r;
}

TEST(SpectrumFigures, StatusesSayWhenTheFiguresMeanNothing) {
    // A steady level, and a record of noise: no fundamental.
    const MeasSpectrumResult flat = Figures(std::vector<double>(4096, 0.3));
    EXPECT_EQ(flat.enob.status, MEAS_STATUS_NO_FUNDAMENTAL);
    EXPECT_EQ(flat.enob.value, 0.0);
    std::vector<double> noise(4096);
    // A fixed seed gives the same noise on each run, so the verdict cannot vary from run to run.
    uint32_t state = 12345;
    for (double &x : noise) {
        state = state * 1664525u + 1013904223u;
        // Takes the upper 24 bits, as the low bits of such a generator repeat quickly, and scales
        // them to -0.5 up to just under 0.5.
        x = (state >> 8) / double(1 << 24) - 0.5;
    }
    EXPECT_EQ(Figures(noise).snr.status, MEAS_STATUS_NO_FUNDAMENTAL);
    EXPECT_STREQ(measStatusText(MEAS_STATUS_NO_FUNDAMENTAL), "no fundamental");

    // Three periods: the fundamental's lobe reaches DC's.
    const MeasSpectrumResult few = Figures(Sine(4096, 3, 0.5));
    EXPECT_EQ(few.thd.status, MEAS_STATUS_TOO_FEW_PERIODS);
    EXPECT_EQ(few.harmonics, 0u);
    // The same three periods are enough here, because the rectangular window's narrow main lobe
    // keeps the line in bin 3 clear of DC. The limit depends on the window, not on the number of
    // periods alone.
    EXPECT_EQ(Figures(Sine(4096, 3, 0.5), MEAS_WINDOW_RECTANGULAR).thd.status, MEAS_STATUS_VALID);

    // A trace on a rail: the figures are bounds.
    const std::vector<uint16_t> clipped = SineCodes(4096, 101, 140);
    MeasTrace trace = Trace(clipped);
    MeasSpectrumResult r{};
    ASSERT_EQ(measSpectrum(&trace, nullptr, nullptr, 0, nullptr, 0, &r), MEAS_OK);
    EXPECT_EQ(r.sinad.status, MEAS_STATUS_CLIPPED);
    // A clipped figure keeps its value beside the status, whereas a figure without a fundamental
    // comes back as 0. Callers can show the first as a bound.
    EXPECT_GT(r.sinad.value, 0.0);
    EXPECT_EQ(r.fullScale, 8.0);
}

// A strong tone of `periods` periods over the record and a small spur (-40 dB,
// far from DC): under a few periods the tone sits in DC's lobe, and the spur,
// the largest line past it, is no fundamental.
TEST(SpectrumFigures, AToneSlowerThanTheRecordIsNoFundamental) {
    const uint32_t n = 4096;
    const int32_t kRect = MEAS_WINDOW_RECTANGULAR, kHann = MEAS_WINDOW_HANN,
                  kBh = MEAS_WINDOW_BLACKMAN_HARRIS, kFlat = MEAS_WINDOW_FLAT_TOP;
    constexpr int32_t kFew = MEAS_STATUS_TOO_FEW_PERIODS, kValid = MEAS_STATUS_VALID;
    struct Case {
        double periods;
        double offset;  // V
        int32_t window;
        int32_t status;
    };
    // The same 3 periods are valid with the rectangular window and too few with the three wider
    // ones. The offset rows repeat this with DC larger than or equal to the tone, so an offset
    // must not pass for a slow tone or hide one.
    const Case cases[] = {
        {0.3, 0.0, kRect, kFew},  {0.3, 0.0, kBh, kFew},   {0.3, 0.0, kFlat, kFew},
        {0.8, 0.0, kRect, kFew},  {0.8, 0.0, kHann, kFew}, {0.8, 0.0, kBh, kFew},
        {1.5, 0.0, kRect, kFew},  {1.5, 0.0, kHann, kFew}, {1.5, 0.0, kBh, kFew},
        {3.0, 0.0, kRect, kValid}, {3.0, 0.0, kHann, kFew}, {3.0, 0.0, kBh, kFew},
        {3.0, 0.0, kFlat, kFew},
        // An offset far above the tone is taken off before the tone is weighed.
        {0.3, 0.5, kBh, kFew},    {0.8, 0.9, kHann, kFew},
        // Enough periods: the tone is the fundamental, the spur its SFDR.
        {12.0, 0.0, kRect, kValid}, {13.0, 0.0, kHann, kValid}, {16.0, 0.0, kBh, kValid},
        {16.0, 0.9, kBh, kValid},   {17.0, 0.0, kFlat, kValid},
    };
    // 0.005 V against the tone's 0.5 V is 1/100, hence -40 dB. With 1601 whole cycles the spur
    // sits in one bin far from the tones under test.
    const std::vector<double> spur = Sine(n, 1601, 0.005);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.periods << " periods, offset " << c.offset
                                        << " V, window " << c.window);
        std::vector<double> v = Sine(n, c.periods, 0.5, c.offset);
        for (uint32_t i = 0; i < n; ++i) v[i] += spur[i];
        const MeasSpectrumResult r = Figures(v, c.window);
        EXPECT_EQ(r.sinad.status, c.status);
        EXPECT_EQ(r.enob.status, c.status);
        if (c.status == kValid) {
            // The tolerance is a twentieth of a bin. For 12 periods in 4.096 ms the tone is at
            // about 2930 Hz, a bin is 244 Hz wide and the allowed error about 12 Hz.
            EXPECT_NEAR(r.frequency.value, c.periods / (n * 1e-6), 0.05 / (n * 1e-6));
            EXPECT_NEAR(r.sfdr.value, 40.0, 0.1);
        } else {
            EXPECT_EQ(r.sinad.value, 0.0);
            EXPECT_EQ(r.harmonics, 0u);
        }
    }

    // Averaged, the frames say the same.
    std::vector<double> v = Sine(n, 0.8, 0.5);
    for (uint32_t i = 0; i < n; ++i) v[i] += spur[i];
    // The average works in this buffer, which belongs to the caller: the Add and Result calls get
    // only the struct. The vector must stay alive and must not be resized while the average is in
    // use.
    std::vector<double> power(n / 2 + 1);
    MeasSpectrumAverage average{};
    ASSERT_EQ(measSpectrumAverageReset(&average, power.data(), n / 2 + 1), MEAS_OK);
    MeasVolts record = Record(v);
    ASSERT_EQ(measSpectrumAverageAddVolts(&average, &record, nullptr), MEAS_OK);
    ASSERT_EQ(measSpectrumAverageAddVolts(&average, &record, nullptr), MEAS_OK);
    // The count of slow frames is kept in the average, so the result can still report too few
    // periods after the single records are gone.
    EXPECT_EQ(average.fewPeriods, 2u);
    MeasSpectrumResult r{};
    ASSERT_EQ(measSpectrumAverageResult(&average, nullptr, nullptr, 0, nullptr, 0, &r), MEAS_OK);
    EXPECT_EQ(r.sinad.status, kFew);
}

// A line that stands over the noise's bins but holds a small share of the
// record's power beyond its mean is no fundamental either.
TEST(SpectrumFigures, ALineHoldingLittleOfThePowerIsNoFundamental) {
    const uint32_t n = 262144;
    std::vector<double> v(n);
    uint32_t state = 777;
    for (double &x : v) {
        state = state * 1664525u + 1013904223u;
        x = (state >> 8) / double(1 << 24) - 0.5;  // 1/12 V^2
    }
    // 0.6 % of the noise's power (1/12 V^2), yet 26 dB over its bins.
    const double weak = std::sqrt(2.0 * 0.006 / 12.0);
    std::vector<double> withWeak = v, withStrong = v;
    const std::vector<double> a = Sine(n, 20001, weak), b = Sine(n, 20001, 4.0 * weak);
    for (uint32_t i = 0; i < n; ++i) {
        withWeak[i] += a[i];
        withStrong[i] += b[i];
    }
    EXPECT_EQ(Figures(withWeak).sinad.status, MEAS_STATUS_NO_FUNDAMENTAL);
    const MeasSpectrumResult strong = Figures(withStrong);
    ASSERT_EQ(strong.sinad.status, MEAS_STATUS_VALID);
    // Four times the amplitude is 16 times the power, 9.6 % of the noise, so the SINAD is about
    // -10.2 dB. A valid figure may be negative.
    EXPECT_NEAR(strong.sinad.value, 10.0 * std::log10(16.0 * 0.006), 0.3);
}

TEST(SpectrumFigures, HarmonicsFoldIntoTheBandAndAreCountedOnce) {
    // A fundamental at 0.3 fs: the 2nd harmonic folds to 0.4 fs, the 3rd to
    // 0.1 fs, the 4th to 0.2 fs, the 5th onto fs/2; the 10th onto DC is left out.
    const uint32_t n = 4000;
    std::vector<double> v = Sine(n, 1200, 0.5);
    const std::vector<double> h3 = Sine(n, 400, 0.005);  // 3 x 1200 = 3600 -> 400
    for (uint32_t i = 0; i < n; ++i) v[i] += h3[i];
    const MeasSpectrumResult r = Figures(v);
    ASSERT_EQ(r.thd.status, MEAS_STATUS_VALID);
    // 0.005 / 0.5 is -40 dB, or 1 %. The 7th harmonic (8400) folds to bin 400 as well, so adding
    // that bin twice would give about -37 dB.
    EXPECT_NEAR(r.thd.value, -40.0, 0.01);
    EXPECT_NEAR(r.thdPercent.value, 1.0, 1e-3);
    EXPECT_NEAR(r.sfdr.value, 40.0, 0.01);
    EXPECT_NEAR(r.frequency.value, 1200 / (n * 1e-6), 1e-3);
    // Of harmonics 2 to 10, the 6th, 7th and 8th fold to bins 800, 400 and 1600, already taken by
    // the 4th, 3rd and 2nd. The 9th lands on the fundamental itself at 1200 and the 10th on DC.
    // Four separate bins remain.
    EXPECT_LT(r.harmonics, 9u);
    EXPECT_GE(r.harmonics, 4u);
}

TEST(SpectrumAverage, PowerAverageOfFramesOfOneSetting) {
    const uint32_t n = 2048;
    const std::vector<double> a = Sine(n, 100, 0.5), b = Sine(n, 100, 0.25);
    // Filled with the sentinel so that the zero checked after the reset shows that the reset
    // clears the bins.
    std::vector<double> power(n / 2 + 1, kSentinel);
    MeasSpectrumAverage average{};
    ASSERT_EQ(measSpectrumAverageReset(&average, power.data(), n / 2 + 1), MEAS_OK);
    EXPECT_EQ(power[7], 0.0);
    MeasSpectrumOptions vrms;
    measDefaultSpectrumOptions(&vrms);
    vrms.unit = MEAS_SPECTRUM_VRMS;
    MeasVolts ra = Record(a), rb = Record(b);
    MeasSpectrumResult r{};
    // Before the first frame there is nothing to average, and the call reports that rather than
    // returning zeros.
    EXPECT_EQ(measSpectrumAverageResult(&average, &vrms, nullptr, 0, nullptr, 0, &r), MEAS_ERROR_SAMPLE_COUNT);
    ASSERT_EQ(measSpectrumAverageAddVolts(&average, &ra, &vrms), MEAS_OK);
    ASSERT_EQ(measSpectrumAverageAddVolts(&average, &rb, &vrms), MEAS_OK);

    // Frames of other settings: refused, the average unchanged.
    const MeasSpectrumAverage before = average;
    // Copying the struct does not copy the bins, which lie in the caller's buffer. Both need their
    // own copy to show that a refused frame changed neither.
    const std::vector<double> powerBefore = power;
    MeasVolts slower = Record(a, 2e-6), otherScale = Record(a, 1e-6, 4.0);
    const std::vector<double> longer = Sine(2 * n, 100, 0.5);
    MeasVolts longRecord = Record(longer);
    MeasSpectrumOptions hann = vrms;
    hann.window = MEAS_WINDOW_HANN;
    const std::vector<uint16_t> codes = SineCodes(n, 100, 60);
    MeasTrace trace = Trace(codes, 0.25);  // full scale 2 V, as the volts records
    EXPECT_EQ(measSpectrumAverageAddVolts(&average, &slower, &vrms), MEAS_ERROR_MISMATCH);
    EXPECT_EQ(measSpectrumAverageAddVolts(&average, &otherScale, &vrms), MEAS_ERROR_MISMATCH);
    EXPECT_EQ(measSpectrumAverageAddVolts(&average, &longRecord, &vrms), MEAS_ERROR_MISMATCH);
    EXPECT_EQ(measSpectrumAverageAddVolts(&average, &ra, &hann), MEAS_ERROR_MISMATCH);
    // Reading the average is checked as well: it must be asked for with the window its frames were
    // added with.
    EXPECT_EQ(measSpectrumAverageResult(&average, &hann, nullptr, 0, nullptr, 0, &r), MEAS_ERROR_MISMATCH);
    EXPECT_EQ(std::memcmp(&before, &average, sizeof average), 0);
    EXPECT_EQ(power, powerBefore);
    // A trace of the same settings joins the volts frames.
    EXPECT_EQ(measSpectrumAverageAdd(&average, &trace, &vrms), MEAS_OK);
    EXPECT_EQ(average.frames, 3u);
    // The struct and the bins are restored together. Otherwise the third frame would still weigh
    // in the mean expected below.
    average = before;
    power = powerBefore;

    // The mean of the two frames' powers: (0.5^2 + 0.25^2) / 2 / 2 at the line.
    std::vector<double> magnitude(n / 2 + 1);
    ASSERT_EQ(measSpectrumAverageResult(&average, &vrms, magnitude.data(), n / 2 + 1, nullptr, 0, &r), MEAS_OK);
    EXPECT_EQ(r.frames, 2u);
    // The powers are 0.125 and 0.03125 V^2, their mean 0.078125, the root 0.2795 Vrms. Averaging
    // the two amplitudes instead would give 0.2652, well outside the tolerance.
    EXPECT_NEAR(magnitude[100], std::sqrt((0.25 + 0.0625) / 4.0), 1e-6);
    EXPECT_NEAR(r.amplitude.value, std::sqrt((0.25 + 0.0625) / 4.0), 1e-6);

    // A record the caller spoiled is refused, not read past its buffer.
    MeasSpectrumAverage spoiled = average;
    // 1000 bins would belong to (1000 - 1) x 2 = 1998 samples, and 1998 = 2 x 3^3 x 37.
    spoiled.bins = 1000;  // no accepted count gives 1000 bins
    EXPECT_EQ(measSpectrumAverageAddVolts(&spoiled, &ra, &vrms), MEAS_ERROR_LENGTH);
    spoiled = average;
    // 8192 samples is an accepted length in itself, but it does not belong to the 1025 bins the
    // average holds.
    spoiled.count = 4 * n;
    EXPECT_EQ(measSpectrumAverageResult(&spoiled, &vrms, nullptr, 0, nullptr, 0, &r), MEAS_ERROR_MISMATCH);
    EXPECT_EQ(measSpectrumAverageReset(&average, power.data(), 1000), MEAS_ERROR_LENGTH);
    EXPECT_EQ(measSpectrumAverageReset(&average, nullptr, n / 2 + 1), MEAS_ERROR_NULL_POINTER);
}

TEST(SpectrumPeaks, LargestFirstALobeApartAndInTheUnitAsked) {
    const uint32_t n = 8192;
    std::vector<double> v = Sine(n, 1000.25, 1.0, 0.7);  // a DC level beside the lines
    const std::vector<double> second = Sine(n, 1500.5, 0.1);
    const std::vector<double> close = Sine(n, 1012.0, 0.01);  // beyond the lobe of the first
    for (uint32_t i = 0; i < n; ++i) v[i] += second[i] + close[i];
    MeasVolts record = Record(v, 1e-6, 2.0);
    MeasSpectrumOptions o;
    measDefaultSpectrumOptions(&o);
    o.unit = MEAS_SPECTRUM_DBV;
    std::vector<MeasSpectrumPeak> peaks(3);
    MeasSpectrumResult r{};
    ASSERT_EQ(measSpectrumOfVolts(&record, &o, nullptr, 0, peaks.data(), 3, &r), MEAS_OK);
    ASSERT_EQ(r.peakCount, 3u);
    const double binWidth = 1.0 / (n * 1e-6);
    // The peak's bin is a fraction, estimated between the bins, so a line at 1000.25 is found to a
    // hundredth of a bin. The 0.7 V offset must not appear in the list.
    EXPECT_NEAR(peaks[0].bin, 1000.25, 0.01);
    EXPECT_NEAR(peaks[0].frequency, 1000.25 * binWidth, 0.01 * binWidth);
    // Peak amplitudes are RMS volts, so a 1 V sine gives 0.7071. In dBV the level is -3.01.
    EXPECT_NEAR(peaks[0].amplitude, std::sqrt(0.5), std::sqrt(0.5) * 0.005);
    EXPECT_NEAR(peaks[0].level, 20 * std::log10(std::sqrt(0.5)), 0.05);
    EXPECT_NEAR(peaks[1].bin, 1500.5, 0.01);
    // The order goes by size, not by frequency: the 0.01 V line comes last although it lies only
    // 11.75 bins from the largest, between the other two.
    EXPECT_NEAR(peaks[2].bin, 1012.0, 0.05);
    EXPECT_NEAR(20 * std::log10(peaks[2].amplitude / std::sqrt(0.5e-4)), 0.0, 0.1);
}

TEST(SpectrumThreads, CallsOnSeveralThreadsAgreeWithOneThread) {
    // Each thread keeps its own plan and window: lengths and windows that
    // change under each other's feet must not mix.
    const uint32_t lengths[] = {1024, 10240, 4000, 32768};
    std::vector<std::vector<double>> records;
    std::vector<std::vector<double>> expected;
    for (uint32_t n : lengths) {
        records.push_back(Sine(n, n / 10.0 + 0.3, 0.4));
        expected.emplace_back(n / 2 + 1);
        MeasVolts rec = Record(records.back());
        MeasSpectrumOptions o;
        measDefaultSpectrumOptions(&o);
        // The record is already in the list here, so record i gets window (i + 1) %
        // MEAS_WINDOW_COUNT. The threads must use the same formula, or their spectra could not
        // match.
        o.window = static_cast<int32_t>(records.size() % MEAS_WINDOW_COUNT);
        MeasSpectrumResult r{};
        ASSERT_EQ(measSpectrumOfVolts(&rec, &o, expected.back().data(), n / 2 + 1, nullptr, 0, &r), MEAS_OK);
    }
    std::vector<std::thread> threads;
    // One counter per thread: each writes only its own element, so no lock is needed.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and must live until the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Each thread moves to another length and window in every round, and in the same
                // round the four use different records. With t = 1 the order is 1, 2, 3, 0.
                const size_t which = static_cast<size_t>((t + round) % 4);
                MeasVolts rec = Record(records[which]);
                MeasSpectrumOptions o;
                measDefaultSpectrumOptions(&o);
                o.window = static_cast<int32_t>((which + 1) % MEAS_WINDOW_COUNT);
                std::vector<double> m(expected[which].size());
                MeasSpectrumResult r{};
                // The spectra must be equal to the last bit, without tolerance, so even a slight
                // mix of another thread's plan or window would count as a mismatch.
                if (measSpectrumOfVolts(&rec, &o, m.data(), static_cast<uint32_t>(m.size()), nullptr, 0, &r) !=
                        MEAS_OK ||
                    m != expected[which])
                    ++mismatches[static_cast<size_t>(t)];
            }
        });
    }
    // The counters may be read only after the joins, which also order the threads' writes before
    // the comparison.
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
