// The benchmark program: every SDK benchmark beside its plain baseline, and
// after the usual table a second one with each median (or single figure) as
// a ratio to its baseline's, measured in the same run, and the speed targets
// met or missed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

// A speed target: a minimum ratio to the baseline for every benchmark whose
// name starts with prefix, or a maximum time in microseconds for the one
// benchmark of that name.
struct Target {
    const char *description;
    const char *prefix;
    double minRatio;       // 0: none
    double maxMicroseconds;  // 0: none
};

const Target kTargets[] = {
    {"sin(x)/x reconstruction, cached table: at least 4x", "ChannelDataBuffer/sinc/", 4.0, 0},
    {"readout correction: at least 3x", "ReadFrameCalibrated/", 3.0, 0},
    {"display decimation: at least 3x", "GetDisplayData/", 3.0, 0},
    {"whole frame without drawing: at most 123 us", "WholeFrame/processing", 0, 123.0},
    {"drawing of grid and two traces: at most 123 us", "WholeFrame/drawing", 0, 123.0},
};

bool Excluded(const Target &target, const std::string &name) {
    // The rebuild is the libm sine of every coefficient, the same calls in
    // both forms; the target is the reconstruction with its table cached.
    return std::string(target.prefix) == "ChannelDataBuffer/sinc/" &&
           name.find("/rebuild") != std::string::npos;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            const double us = run.GetAdjustedRealTime();  // every benchmark reports in us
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
        std::printf("\n%-44s %12s %12s %9s\n", "benchmark (median of the repetitions)", "SDK us",
                    "plain us", "ratio");
        for (const std::string &name : order_) {
            if (name.rfind(bench::kPlainPrefix, 0) == 0) continue;
            const double sdk = Time(name);
            const double plain = Time(bench::kPlainPrefix + name);
            std::printf("%-44s %12.2f %12.2f %8.2fx\n", name.c_str(), sdk, plain,
                        sdk > 0 ? plain / sdk : 0.0);
        }
        std::printf("\nTargets:\n");
        for (const Target &target : kTargets) ReportTarget(target);
    }

private:
    double Time(const std::string &name) const {
        if (auto it = medians_.find(name); it != medians_.end()) return it->second;
        if (auto it = single_.find(name); it != single_.end()) return it->second;
        return 0.0;
    }

    void ReportTarget(const Target &target) const {
        bool met = true;
        int measured = 0;
        std::string worst;
        double worstValue = 0;
        for (const std::string &name : order_) {
            // A time target names one benchmark; a ratio target a family.
            const bool matches = target.maxMicroseconds > 0 ? name == target.prefix
                                                            : name.rfind(target.prefix, 0) == 0;
            if (!matches || Excluded(target, name)) continue;
            const double sdk = Time(name);
            const double plain = Time(bench::kPlainPrefix + name);
            if (sdk <= 0) continue;
            ++measured;
            if (target.minRatio > 0) {
                const double ratio = plain / sdk;
                if (worst.empty() || ratio < worstValue) worst = name, worstValue = ratio;
                met = met && ratio >= target.minRatio;
            } else {
                if (worst.empty() || sdk > worstValue) worst = name, worstValue = sdk;
                met = met && sdk <= target.maxMicroseconds;
            }
        }
        if (measured == 0) {
            std::printf("  %-50s not measured in this run\n", target.description);
            return;
        }
        std::printf("  %-50s %s (worst %s: %.2f%s)\n", target.description, met ? "MET" : "MISSED",
                    worst.c_str(), worstValue, target.minRatio > 0 ? "x" : " us");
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
