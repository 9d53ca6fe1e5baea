// The benchmark program: every SDK benchmark beside its plain baseline, and
// after the usual table a second one with each median (or single figure) as
// a ratio to its baseline's, measured in the same run, and the speed targets
// met or missed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/vector_kernels.h"
#include "tools/bench/bench_support.h"

namespace {

// A speed target over the benchmarks whose name matches: a minimum ratio to
// each one's plain baseline, a maximum time in microseconds (per kernel set:
// the figure for the set this run uses, 0 for none), or a maximum ratio to
// the time of the benchmark named by `relativeTo` after the same replacement
// of the name's last part.
struct Target {
    const char *description;
    bool (*matches)(const std::string &name);
    double minRatio;                                 // 0: none
    double maxMicroseconds[sdk::kKernelSetCount];  // plain, avx2, avx512; 0: none
    const char *relativeTo;                          // with maxRelative
    double maxRelative;
};

bool StartsWith(const std::string &name, const char *prefix) { return name.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string &name, const char *suffix) {
    const std::string s(suffix);
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
}

const Target kTargets[] = {
    {"sin(x)/x, cached table: at least 4x the plain form",
     [](const std::string &n) { return StartsWith(n, "ChannelDataBuffer/sinc/") && EndsWith(n, "/cached"); },
     4.0, {0, 0, 0}, nullptr, 0},
    {"sin(x)/x, cached table, time bases 0..3",
     [](const std::string &n) { return StartsWith(n, "ChannelDataBuffer/sinc/") && EndsWith(n, "/cached"); },
     0, {0, 60, 40}, nullptr, 0},
    {"sin(x)/x, factor change: at most 1.2x the cached call",
     [](const std::string &n) { return EndsWith(n, "/factor-change"); },
     0, {0, 0, 0}, "/cached", 1.2},
    {"readout correction of 2 x 32768 samples",
     [](const std::string &n) { return n == "FrameCorrection/2x32768"; },
     0, {0, 12, 12}, nullptr, 0},
    {"readout: at least 3x the plain form",
     [](const std::string &n) { return StartsWith(n, "ReadFrameCalibrated/"); },
     3.0, {0, 0, 0}, nullptr, 0},
    {"decimation of any window",
     [](const std::string &n) { return StartsWith(n, "GetDisplayData/"); },
     0, {0, 3, 3}, nullptr, 0},
    {"whole frame without drawing",
     [](const std::string &n) { return n == "WholeFrame/processing"; },
     0, {0, 90, 60}, nullptr, 0},
    {"drawing of grid and two traces",
     [](const std::string &n) { return n == "WholeFrame/drawing"; },
     0, {0, 123, 123}, nullptr, 0},
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            // CPU time, in us (every benchmark reports in us): on a machine shared
            // with other work it leaves out the time the thread waits for its core.
            const double us = run.GetAdjustedCPUTime();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") medians_[name] = us;
            } else if (!seen_[name]++) {
                single_[name] = us;
            }
            if (order_.empty() || order_.back() != name) {
                bool known = false;
                for (const std::string &n : order_) known = known || n == name;
                if (!known) order_.push_back(name);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-50s %12s %12s %9s\n", "benchmark (median of the repetitions)", "SDK us",
                    "plain us", "ratio");
        for (const std::string &name : order_) {
            if (name.rfind(bench::kPlainPrefix, 0) == 0) continue;
            const double sdk = Time(name);
            const double plain = Time(bench::kPlainPrefix + name);
            std::printf("%-50s %12.2f %12.2f %8.2fx\n", name.c_str(), sdk, plain,
                        sdk > 0 ? plain / sdk : 0.0);
        }
        if (const double frame = Time("WholeFrame/frame-rate"); frame > 0) {
            // Both channels' 32768 bytes at the 53.248 MB/s of a USB 2.0 bulk pipe.
            constexpr double kUsbFrameSeconds = 2 * 32768 / 53.248e6;
            std::printf("\nEnd to end (acquire, reconstruct, decimate, draw): %.0f frames/s;"
                        " USB 2.0 bound for the frame: %.0f frames/s (%.2f ms)\n",
                        1e6 / frame, 1 / kUsbFrameSeconds, kUsbFrameSeconds * 1e3);
        }
        std::printf("\nTargets (kernel set: %s):\n", sdk::KernelSetName(sdk::ActiveKernelSet()));
        for (const Target &target : kTargets) ReportTarget(target);
    }

private:
    double Time(const std::string &name) const {
        if (auto it = medians_.find(name); it != medians_.end()) return it->second;
        if (auto it = single_.find(name); it != single_.end()) return it->second;
        return 0.0;
    }

    void ReportTarget(const Target &target) const {
        const int set = static_cast<int>(sdk::ActiveKernelSet());
        const double maxUs = target.maxMicroseconds[set];
        if (target.minRatio <= 0 && maxUs <= 0 && target.maxRelative <= 0) {
            std::printf("  %-56s no target for the %s kernels\n", target.description,
                        sdk::KernelSetName(sdk::ActiveKernelSet()));
            return;
        }
        bool met = true;
        int measured = 0;
        std::string worst;
        double worstValue = 0;
        for (const std::string &name : order_) {
            if (StartsWith(name, bench::kPlainPrefix) || !target.matches(name)) continue;
            const double sdk = Time(name);
            if (sdk <= 0) continue;
            double value = sdk;
            bool ok = true;
            if (target.minRatio > 0) {
                const double plain = Time(bench::kPlainPrefix + name);
                if (plain <= 0) continue;
                value = plain / sdk;
                ok = value >= target.minRatio;
            } else if (target.maxRelative > 0) {
                const double other = Time(name.substr(0, name.rfind('/')) + target.relativeTo);
                if (other <= 0) continue;
                value = sdk / other;
                ok = value <= target.maxRelative;
            } else {
                ok = sdk <= maxUs;
            }
            ++measured;
            const bool lower = target.minRatio > 0;  // the worst is the lowest ratio
            if (worst.empty() || (lower ? value < worstValue : value > worstValue)) {
                worst = name, worstValue = value;
            }
            met = met && ok;
        }
        if (measured == 0) {
            std::printf("  %-56s not measured in this run\n", target.description);
            return;
        }
        char limit[48];
        if (target.minRatio > 0) {
            std::snprintf(limit, sizeof limit, ">= %.1fx", target.minRatio);
        } else if (target.maxRelative > 0) {
            std::snprintf(limit, sizeof limit, "<= %.1fx", target.maxRelative);
        } else {
            std::snprintf(limit, sizeof limit, "<= %.0f us", maxUs);
        }
        std::printf("  %-56s %-9s %s (worst %s: %.2f%s)\n", target.description, limit,
                    met ? "MET" : "MISSED", worst.c_str(), worstValue,
                    target.maxMicroseconds[set] > 0 && target.minRatio <= 0 && target.maxRelative <= 0 ? " us" : "x");
    }

    std::vector<std::string> order_;
    std::map<std::string, double> medians_;
    std::map<std::string, double> single_;
    std::map<std::string, int> seen_;
};

}  // namespace

int main(int argc, char **argv) {
    bench::RegisterReadoutBenchmarks();
    bench::RegisterReconstructionBenchmarks();
    bench::RegisterSoftTriggerBenchmarks();
    bench::RegisterDecimationBenchmarks();
    bench::RegisterDrawingBenchmarks();
    bench::RegisterWholeFrameBenchmarks();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
