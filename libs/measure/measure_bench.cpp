// Speed of the measurements: every quantity of one 10240-sample record, for
// the records that cost the most (many crossings, noise, long edges), and the
// phase of two. After Google Benchmark's table it prints each median against
// the target of 50 us for all the measurements of one record.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <SDKVarnokDLL/sdk_measure.h>

namespace {

constexpr uint32_t kRecord = 10240;
// Compared directly with the stored run times, so it holds only while the Waveform cases are
// registered in microseconds.
constexpr double kTargetMicroseconds = 50.0;

enum class Shape { kSine, kSquare, kTriangle, kNoise };

// A record as the readout leaves it: codes about the 0 V line at 127, with
// Gaussian noise of `noise` codes rms, rounded and clamped.
std::vector<uint16_t> Record(Shape shape, double periodSamples, double amplitude, double noise, double phase = 0.0) {
    // The fixed seed gives every call the same random sequence, so timings from different runs are
    // of identical records.
    std::mt19937 rng(7);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<uint16_t> r(kRecord);
    for (uint32_t i = 0; i < kRecord; ++i) {
        const double cycles = i / periodSamples + phase;
        // The fraction of the cycle, 0 up to but not including 1; taking the floor keeps it there
        // for a negative phase too.
        const double p = cycles - std::floor(cycles);
        double unit = 0.0;
        switch (shape) {
            case Shape::kSine: unit = std::sin(2 * std::numbers::pi * p); break;
            case Shape::kSquare: unit = p < 0.5 ? 1.0 : -1.0; break;
            // The three pieces join without a jump: p = 0.25 gives 1 from either side, p = 0.75
            // gives -1, and p near 1 returns to 0.
            case Shape::kTriangle: unit = p < 0.25 ? 4 * p : (p < 0.75 ? 2 - 4 * p : 4 * p - 4); break;
            // Scales the draw to -1..1; period and phase have no effect on this shape.
            case Shape::kNoise: unit = 2.0 * uniform(rng); break;
        }
        // The amplitude is peak to peak: 160 without noise swings 80 either side of 127.5, from
        // 47.5 to 207.5.
        const double code = 127.5 + 0.5 * amplitude * unit + noise * gauss(rng);
        // Clamped before the cast, since a negative code would wrap to a large unsigned value.
        r[i] = static_cast<uint16_t>(std::lround(std::fmin(255.0, std::fmax(0.0, code))));
    }
    return r;
}

MeasTrace TraceOf(const std::vector<uint16_t> &r) {
    MeasTrace t{};
    // The trace only borrows the samples, so the vector must outlive it; the callers keep theirs
    // in a named local.
    t.samples = r.data();
    t.count = static_cast<uint32_t>(r.size());
    t.zeroLevel = 128;
    t.voltsPerDiv = 1.0;
    t.sampleInterval = 1e-6;
    return t;
}

void Waveform(benchmark::State &state, Shape shape, double period, double amplitude, double noise) {
    // Built ahead of the loop, so that generating the record is not timed.
    const std::vector<uint16_t> r = Record(shape, period, amplitude, noise);
    const MeasTrace trace = TraceOf(r);
    MeasResults results{};
    for (auto _ : state) {
        measWaveform(&trace, nullptr, &results);
        benchmark::DoNotOptimize(results);
    }
}

void Phase(benchmark::State &state) {
    const std::vector<uint16_t> a = Record(Shape::kSine, 2500, 160, 0.0);
    // A phase of 0.1 cycle puts this sine 250 samples ahead of the first.
    const std::vector<uint16_t> b = Record(Shape::kSine, 2500, 100, 3.0, 0.1);
    const MeasTrace ta = TraceOf(a), tb = TraceOf(b);
    MeasValue delay{}, phase{};
    for (auto _ : state) {
        measPhase(&ta, &tb, nullptr, &delay, &phase);
        benchmark::DoNotOptimize(phase);
    }
}

// One frame more into statistics over frames: the measurement and the update.
void Statistics(benchmark::State &state) {
    const std::vector<uint16_t> r = Record(Shape::kSine, 2560, 160, 16.0);
    const MeasTrace trace = TraceOf(r);
    MeasStatistics stats{};
    measStatisticsReset(&stats);
    for (auto _ : state) {
        // Starts over when the frame count reaches the top of its 32-bit range, so no update
        // begins from a full counter.
        if (stats.frames == UINT32_MAX) measStatisticsReset(&stats);
        measStatisticsAdd(&stats, &trace, nullptr, nullptr);
        benchmark::DoNotOptimize(stats);
    }
}

// Gathers one time per benchmark while the usual table prints, then judges them together once all
// have run.
class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            // The run name carries no aggregate suffix, so a median lands on the same key as its
            // repetitions and, reported after them, replaces their times.
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            times_[name] = run.GetAdjustedRealTime();  // the median when there are repetitions
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nAll measurements of one %u-sample record: at most %.0f us\n", kRecord, kTargetMicroseconds);
        bool met = true;
        for (const auto &[name, us] : times_) {
            // Matches the prefix only: the Phase and Statistics times are stored too but take no
            // part in the verdict.
            if (name.rfind("Waveform/", 0) != 0) continue;
            const bool ok = us <= kTargetMicroseconds;
            met = met && ok;
            std::printf("  %-40s %8.2f us  %s\n", name.c_str(), us, ok ? "met" : "MISSED");
        }
        std::printf("Target %s\n", met ? "MET" : "MISSED");
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
    struct Case {
        const char *name;
        Shape shape;
        // Period in samples, amplitude in codes peak to peak, noise in codes rms: 16 on 160 is the
        // 10 % of the names, and 2560 fits the record four times.
        double period, amplitude, noise;
    } cases[] = {
        {"Waveform/sine_4_periods", Shape::kSine, 2560, 160, 0.0},
        {"Waveform/sine_10pct_noise", Shape::kSine, 2560, 160, 16.0},
        {"Waveform/sine_6.25_samples_a_period", Shape::kSine, 6.25, 160, 0.0},
        {"Waveform/square_10pct_noise", Shape::kSquare, 2560, 160, 16.0},
        {"Waveform/triangle_1_period", Shape::kTriangle, 10000, 200, 0.0},
        {"Waveform/noise_alone", Shape::kNoise, 1, 100, 0.0},
        // Crossings that the noise scatters in every band: timed on the moving mean.
        {"Waveform/sine_20pct_noise", Shape::kSine, 1000, 100, 20.0},
    };
    for (const Case &c : cases) {
        benchmark::RegisterBenchmark(c.name, Waveform, c.shape, c.period, c.amplitude, c.noise)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("Phase/two_sines", Phase)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Statistics/add_sine_10pct_noise", Statistics)->Unit(benchmark::kMicrosecond);
    // Takes the library's own flags out of argv, so whatever remains for the next check is
    // unknown.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TargetReporter reporter;
    // The reporter passed here stands in for the default console one, which is why its overrides
    // call the base class to keep the table.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
