// The spectrum calls of the measurement library: counts (accepted or not),
// scales, options, samples (codes, or volts with NaN and infinities among
// them) and outputs from the input. Every buffer is exactly the size the
// input asks for: samples, the magnitude buffer (count/2 + 1 or one off),
// the peak list, the average's power buffer.
// Beyond memory safety: a refused call writes nothing and leaves an average
// as it was; an accepted one writes count/2 + 1 finite magnitudes, at most
// the peaks asked for within 0 .. fs/2, statuses of the documented set and
// finite figures.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tools/fuzz/fuzz_input.h"
#include <SDKVarnokDLL/sdk_measure.h>

namespace {

using fuzz::Check;

// Compared with == in CheckRefused, so it has to be an ordinary number: a NaN would not equal
// itself.
constexpr double kSentinel = -4242.0;
// Long enough for every factor the lengths take, short enough for many runs.
constexpr uint32_t kLongest = 8192;

// Half the draws come from the table, which holds 0 and close neighbours such as 15, 16 and 18;
// the rest may be any length up to kLongest.
uint32_t CountFrom(FuzzedDataProvider &in) {
    static constexpr uint32_t kCounts[] = {0,   2,    15,   16,   18,   30,   64,   100,  250, 1000,
                                           1022, 1024, 1536, 2048, 2050, 4000, 4096, 7290, 8192};
    if (in.ConsumeBool()) return kCounts[in.ConsumeIntegralInRange<size_t>(0, std::size(kCounts) - 1)];
    return in.ConsumeIntegralInRange<uint32_t>(0, kLongest);
}

// Bytes 0..199 give a plain positive scale, 200..239 zero, negative or extreme ones, 240..247 NaN
// and 248..255 infinity. For 201, 201 % 4 = 1 picks kScales[5], which is -1.0.
double ScaleFrom(FuzzedDataProvider &in) {
    static constexpr double kScales[] = {1e-6, 0.01, 0.5, 5.0, 0.0, -1.0, 1e-300, 1e300};
    const uint8_t pick = in.ConsumeIntegral<uint8_t>();
    if (pick < 200) return kScales[pick % 4];
    if (pick < 240) return kScales[4 + pick % 4];
    if (pick < 248) return std::numeric_limits<double>::quiet_NaN();
    return std::numeric_limits<double>::infinity();
}

// Starting from the defaults gives the fields not drawn here usable values. Window and unit run
// from -1 up to their count, one step beyond an index range of 0..count - 1 at either end.
MeasSpectrumOptions OptionsFrom(FuzzedDataProvider &in) {
    MeasSpectrumOptions o;
    measDefaultSpectrumOptions(&o);
    o.window = in.ConsumeIntegralInRange<int32_t>(-1, MEAS_WINDOW_COUNT);
    o.unit = in.ConsumeIntegralInRange<int32_t>(-1, MEAS_SPECTRUM_UNIT_COUNT);
    o.harmonics = in.ConsumeIntegralInRange<int32_t>(1, MEAS_MAX_HARMONIC + 1);
    return o;
}

// Samples: a tone of a few codes or volts with noise from the input, or the
// input's words themselves.
struct Samples {
    std::unique_ptr<uint16_t[]> codes;
    std::unique_ptr<double[]> volts;
};

// Fills both forms over the same tone; the caller uses one of them. Input words replace codes
// only, and special values go into volts only.
Samples SamplesFrom(FuzzedDataProvider &in, uint32_t count) {
    Samples s;
    s.codes.reset(new uint16_t[count == 0 ? 1 : count]);
    s.volts.reset(new double[count == 0 ? 1 : count]);
    // The byte adds a fraction in steps of 1/256, so the tone need not fit the record: 10 and 128
    // give 10.5 cycles.
    const double cycles = in.ConsumeIntegralInRange<uint32_t>(0, 400) + in.ConsumeIntegral<uint8_t>() / 256.0;
    const double amplitude = in.ConsumeIntegralInRange<int>(0, 200);
    const bool fromInput = in.ConsumeBool();
    for (uint32_t i = 0; i < count; ++i) {
        // x is centred on 127.5 and can leave 0..255. With amplitude 200 it can reach -72.5, which
        // rounds to -73 and turns into code 65463 by the cast.
        const double x = count ? 127.5 + amplitude * std::sin(6.283185307179586 * cycles * i / count) : 0.0;
        s.codes[i] = fromInput && in.remaining_bytes() >= 2 ? fuzz::AnyWord(in)
                                                            : static_cast<uint16_t>(std::lround(x));
        s.volts[i] = (x - 127.5) / 64.0;
    }
    const int specials = in.ConsumeIntegralInRange<int>(0, 3);
    for (int k = 0; k < specials && count > 0; ++k) {
        const uint32_t at = in.ConsumeIntegralInRange<uint32_t>(0, count - 1);
        const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(), 1e308, -1e308, 0.0};
        s.volts[at] = values[in.ConsumeIntegralInRange<size_t>(0, std::size(values) - 1)];
    }
    return s;
}

// The range test rests on VALID and NO_FUNDAMENTAL being the lowest and highest status numbers.
void CheckValue(const MeasValue &v) {
    Check(v.status >= MEAS_STATUS_VALID && v.status <= MEAS_STATUS_NO_FUNDAMENTAL, "a figure's status");
    Check(std::isfinite(v.value), "a figure is finite");
    if (v.status == MEAS_STATUS_TOO_FEW_PERIODS || v.status == MEAS_STATUS_NO_FUNDAMENTAL)
        Check(v.value == 0.0, "a figure without meaning reads 0");
}

// Outputs of exactly the requested sizes, pre-filled to see what is written.
struct Outputs {
    // The fills let CheckRefused see a stray write: magnitudes hold kSentinel, the peaks and the
    // result hold the byte 0x5A throughout.
    Outputs(uint32_t bins, uint32_t capacity)
        : bins(bins), capacity(capacity), magnitude(new double[bins ? bins : 1]),
          peaks(new MeasSpectrumPeak[capacity ? capacity : 1]) {
        for (uint32_t k = 0; k < bins; ++k) magnitude[k] = kSentinel;
        std::memset(static_cast<void *>(peaks.get()), 0x5A, sizeof(MeasSpectrumPeak) * (capacity ? capacity : 1));
        std::memset(static_cast<void *>(&result), 0x5A, sizeof result);
    }
    double *Magnitude() { return bins ? magnitude.get() : nullptr; }
    MeasSpectrumPeak *Peaks() { return capacity ? peaks.get() : nullptr; }

    void CheckRefused() const {
        for (uint32_t k = 0; k < bins; ++k) Check(magnitude[k] == kSentinel, "a refused call wrote a magnitude");
        const unsigned char *r = reinterpret_cast<const unsigned char *>(&result);
        for (size_t i = 0; i < sizeof result; ++i) Check(r[i] == 0x5A, "a refused call wrote its result");
        const unsigned char *p = reinterpret_cast<const unsigned char *>(peaks.get());
        for (size_t i = 0; i < sizeof(MeasSpectrumPeak) * capacity; ++i)
            Check(p[i] == 0x5A, "a refused call wrote a peak");
    }

    // Judges an accepted call by the count and interval it was given. An interval of 0.01 puts
    // half the sample rate at 50, and the factor 1 + 1e-12 allows for rounding at that edge.
    void CheckWritten(uint32_t count, double interval) const {
        Check(result.bins == count / 2 + 1, "bins of the count");
        Check(result.peakCount <= capacity, "peaks within the room given");
        for (uint32_t k = 0; k < bins; ++k) Check(std::isfinite(magnitude[k]), "a finite magnitude");
        const double nyquist = 0.5 / interval;
        for (uint32_t p = 0; p < result.peakCount; ++p) {
            Check(peaks[p].frequency >= 0.0 && peaks[p].frequency <= nyquist * (1 + 1e-12), "a line in 0 .. fs/2");
            Check(std::isfinite(peaks[p].amplitude) && peaks[p].amplitude >= 0.0, "a line's amplitude");
            // Compares neighbours in the list only, so it catches the same line given twice in a
            // row.
            if (p > 0) Check(peaks[p].bin != peaks[p - 1].bin, "lines apart");
        }
        for (const MeasValue *v : {&result.frequency, &result.amplitude, &result.thd, &result.thdPercent,
                                   &result.snr, &result.sinad, &result.sfdr, &result.enob})
            CheckValue(*v);
    }

    uint32_t bins, capacity;
    std::unique_ptr<double[]> magnitude;
    std::unique_ptr<MeasSpectrumPeak[]> peaks;
    MeasSpectrumResult result{};
};

// Mostly the matching size. From 220 up the choice goes by pick % 4: 0 is one short, 1 and 2
// match, 3 is one too many. With count 1024 that gives 512, 513, 513 and 514. The count > 1 test
// keeps the size from dropping to 0.
uint32_t BinsFor(FuzzedDataProvider &in, uint32_t count) {
    const uint8_t pick = in.ConsumeIntegral<uint8_t>();
    if (pick < 200) return count / 2 + 1;
    if (pick < 220) return 0;
    return count / 2 + 1 + (pick % 2 ? 1 : 0) - (pick % 4 < 2 && count > 1 ? 1 : 0);
}

// Measures one record either as codes or as volts, with the same options and outputs. The returned
// code decides the check: MEAS_OK demands a full result, any error demands untouched outputs.
void OneRecord(FuzzedDataProvider &in) {
    const uint32_t count = CountFrom(in);
    const bool codes = in.ConsumeBool();
    const double scale = ScaleFrom(in), interval = ScaleFrom(in);
    const MeasSpectrumOptions options = OptionsFrom(in);
    const bool defaults = in.ConsumeIntegral<uint8_t>() < 32;
    Outputs out(BinsFor(in, count), in.ConsumeIntegralInRange<uint32_t>(0, 12));
    Samples s = SamplesFrom(in, count);
    int32_t e;
    if (codes) {
        MeasTrace t{};
        t.samples = s.codes.get();
        t.count = count;
        t.zeroLevel = fuzz::Word(in, {0, 128, 255});
        t.voltsPerDiv = scale;
        t.sampleInterval = interval;
        e = measSpectrum(&t, defaults ? nullptr : &options, out.Magnitude(), out.bins, out.Peaks(), out.capacity,
                         &out.result);
    } else {
        MeasVolts r{};
        r.volts = s.volts.get();
        r.count = count;
        r.sampleInterval = interval;
        r.fullScale = scale;
        r.railLow = in.ConsumeBool() ? -1.0 : 0.0;
        r.railHigh = in.ConsumeBool() ? 1.0 : 0.0;
        e = measSpectrumOfVolts(&r, defaults ? nullptr : &options, out.Magnitude(), out.bins, out.Peaks(),
                                out.capacity, &out.result);
    }
    Check(e <= 0, "a result code is OK or an error");
    if (e == MEAS_OK) out.CheckWritten(count, interval);
    else out.CheckRefused();
}

// Builds an average over one to three frames and then asks for its spectrum. A refused frame does
// not end the loop, so later frames and the result call run on an average that has to be intact.
void Average(FuzzedDataProvider &in) {
    const uint32_t count = CountFrom(in);
    const uint32_t bins = BinsFor(in, count);
    // Only the reset call is given this buffer, yet the later calls work through the average, so
    // it has to live until the result is taken.
    std::unique_ptr<double[]> power(new double[bins ? bins : 1]);
    MeasSpectrumAverage average{};
    if (measSpectrumAverageReset(&average, power.get(), bins) != MEAS_OK) return;
    const int frames = in.ConsumeIntegralInRange<int>(1, 3);
    for (int f = 0; f < frames; ++f) {
        // Some frames draw their own length, which may not fit the average begun with count.
        const uint32_t frameCount = in.ConsumeIntegral<uint8_t>() < 220 ? count : CountFrom(in);
        const MeasSpectrumOptions options = OptionsFrom(in);
        const double interval = in.ConsumeIntegral<uint8_t>() < 220 ? 1e-6 : ScaleFrom(in);
        Samples s = SamplesFrom(in, frameCount);
        MeasVolts r{};
        r.volts = s.volts.get();
        r.count = frameCount;
        r.sampleInterval = interval;
        r.fullScale = 2.0;
        // Taken anew for each frame, so a refusal is measured against the frames accepted so far.
        const MeasSpectrumAverage before = average;
        std::vector<double> powerBefore(power.get(), power.get() + bins);
        const int32_t e = measSpectrumAverageAddVolts(&average, &r, &options);
        if (e != MEAS_OK) {
            Check(std::memcmp(&before, &average, sizeof average) == 0, "a refused frame changed the average");
            Check(std::memcmp(powerBefore.data(), power.get(), bins * sizeof(double)) == 0,
                  "a refused frame changed the power");
        }
    }
    const MeasSpectrumOptions options = OptionsFrom(in);
    Outputs out(BinsFor(in, count), in.ConsumeIntegralInRange<uint32_t>(0, 12));
    const int32_t e = measSpectrumAverageResult(&average, &options, out.Magnitude(), out.bins, out.Peaks(),
                                                out.capacity, &out.result);
    if (e == MEAS_OK) {
        // Uses the length and interval the average recorded, as an accepted frame may have had
        // others than count and 1e-6.
        out.CheckWritten(average.count, average.sampleInterval);
        Check(out.result.frames == average.frames, "frames of the average");
    } else {
        out.CheckRefused();
    }
}

}  // namespace

// The first byte picks the path: below 160 a single record, otherwise an average.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeIntegral<uint8_t>() < 160) OneRecord(in);
    else Average(in);
    return 0;
}
