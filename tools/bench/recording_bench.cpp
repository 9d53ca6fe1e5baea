// Recording throughput on the instant simulated device (real-time timing
// off): frames of 2 x 32768 samples acquired with the SDK's exports
// (sdGetData) and handed to the recorder, for each format. Two kinds:
//   Record/FORMAT/...            the recorder's own work on an acquired frame
//                                (submit, format, write, and the close)
//   AcquireAndRecord/FORMAT/...  the whole loop: acquisition plus recording
//   Acquire                      the acquisition alone, for comparison
// Each iteration records kFramesPerFile frames into a new file set and closes
// it; with a queue, a frame the writer cannot take yet is offered again
// after 0.1 ms, so that every frame is written. Files go to REC_BENCH_DIR, else /dev/shm (memory: the figures are the
// library's and the kernel's copy, not a disk's), else the temporary folder.
// After the table: frames/s of each, against the USB bound of 810 frames/s.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <SDKVarnokDLL/dso_simulator.h>
#include <SDKVarnokDLL/sdk_api.h>
#include <SDKVarnokDLL/sdk_recording.h>

namespace {

constexpr int kFramesPerFile = 256;
constexpr uint32_t kSamples = SDK_LONG_RECORD_SAMPLES;
constexpr double kUsbBoundFramesPerSecond = 810.0;  // 2 x 32768 samples a frame
constexpr uint16_t kVoltDiv = 6;                     // 1 V/div: 32 codes a division
constexpr uint16_t kTimeDiv = 13;                    // 10 MS/s
constexpr int kMaxPolls = 20000;

std::string OutputFolder() {
    if (const char *dir = std::getenv("REC_BENCH_DIR")) return dir;
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char *tmp = std::getenv("TMPDIR");
    return tmp ? tmp : "/tmp";
}

// The simulated scope, set up as an application sets up the device.
class Scope {
public:
    Scope() {
        simReset();
        sdSearchDevice(0);
        sdInitLevelRange(0);
        sdGetChannelLevel(0, calibration_, 64);
        sdSetVoltageAndCoupling(0, kVoltDiv, kVoltDiv, 0, 0, control_.triggerSource);
        sdSetOffset(0, &levels_, kVoltDiv, kVoltDiv, control_.triggerSource, 0);
        sdSetTriggerAndSampleRate(0, trigger_.triggerSetting, &control_, trigger_.filt2);
        sdSetFilt(0, &trigger_);
        sdCaptureStart(0);
        sdTriggerEnabled(0);
        double secondsPerDiv = 0;
        interval_ = 1.0 / (sdDisplaySampling(1, 1, 0, kTimeDiv, 0, &secondsPerDiv) * 1e6);
    }

    // Polls until a frame was read: with alternate trigger off, sdGetData
    // returns 0 after a readout and 1 otherwise.
    bool Acquire() {
        for (int i = 0; i < kMaxPolls; ++i) {
            if (sdGetData(0, kVoltDiv, kVoltDiv, ch1_.data(), ch2_.data(), &control_, &trigger_,
                          &levels_, 0, 0) == 0) {
                return true;
            }
        }
        return false;
    }

    RecRun Run(int format) const {
        RecRun run{};
        run.format = format;
        run.flags = REC_OPEN_REPLACE;
        for (int ch = 0; ch < 2; ++ch) {
            run.channels[ch].enabled = 1;
            std::snprintf(run.channels[ch].name, sizeof run.channels[ch].name, "CH%d", ch + 1);
            run.channels[ch].voltsPerCode = 1.0 / 32.0;
            run.channels[ch].zeroCode = 255.0 - (ch ? levels_.ch2ZeroLevel : levels_.ch1ZeroLevel);
        }
        run.sampleIntervalSeconds = interval_;
        run.samplesPerFrame = kSamples;
        run.calibration = calibration_;
        run.calibrationCount = 64;
        return run;
    }

    const uint16_t *ch1() const { return ch1_.data(); }
    const uint16_t *ch2() const { return ch2_.data(); }
    uint32_t triggerIndex() const { return control_.hTriggerPos * kSamples / 100; }

private:
    ControlData control_{0, 2, kTimeDiv, 50, 32, 0};
    TriggerData trigger_{0, 0, 0, 0, 0};
    LevelData levels_{128, 128, 128, 128, 128};
    uint16_t calibration_[64] = {};
    double interval_ = 1e-7;
    std::vector<uint16_t> ch1_ = std::vector<uint16_t>(SDK_FRAME_BUFFER_WORDS);
    std::vector<uint16_t> ch2_ = std::vector<uint16_t>(SDK_FRAME_BUFFER_WORDS);
};

Scope &TheScope() {
    static Scope scope;
    return scope;
}

const char *Extension(int format) {
    return format == REC_FORMAT_CSV ? "csv" : format == REC_FORMAT_SIGROK ? "sr" : "h5";
}

void RemoveRecording(const std::string &stem, int format) {
    if (format == REC_FORMAT_SIGROK) {
        for (int k = 1; k <= kFramesPerFile; ++k) {
            char name[4096];
            recSigrokFrameFileName((stem + ".sr").c_str(), static_cast<uint64_t>(k), name, sizeof name);
            unlink(name);
        }
        return;
    }
    unlink((stem + "." + Extension(format)).c_str());
    unlink((stem + ".frames.csv").c_str());
    unlink((stem + ".meta.json").c_str());
}

void Record(benchmark::State &state, int format, uint32_t queue, bool acquire) {
    Scope &scope = TheScope();
    if (!scope.Acquire()) {
        state.SkipWithError("no frame from the simulated device");
        return;
    }
    const std::string stem = OutputFolder() + "/recording_bench_" + std::to_string(getpid());
    const std::string path = stem + "." + Extension(format);
    RecRun run = scope.Run(format);
    run.queueFrames = queue;
    uint64_t bytes = 0;
    for (auto _ : state) {
        RecRecorder *recorder = nullptr;
        RecStatus status;
        if (recRecorderOpen(path.c_str(), &run, &recorder, &status) != REC_OK) {
            state.SkipWithError(status.message);
            break;
        }
        for (int k = 1; k <= kFramesPerFile; ++k) {
            if (acquire) scope.Acquire();
            // A full queue counts a frame missed: wait, so that every frame is written.
            while (recRecorderSubmitNow(recorder, static_cast<uint64_t>(k), scope.triggerIndex(), 0,
                                        scope.ch1(), scope.ch2(), &status) == REC_ERR_MISSED) {
                usleep(100);
            }
        }
        RecSummary summary;
        if (recRecorderClose(recorder, &summary, &status) != REC_OK) {
            state.SkipWithError(status.message);
            break;
        }
        if (summary.framesWritten != kFramesPerFile) {
            state.SkipWithError("the recording did not write every frame");
            break;
        }
        bytes += summary.bytesWritten;
        state.PauseTiming();
        RemoveRecording(stem, format);
        state.ResumeTiming();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(kFramesPerFile, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_s"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}

void Acquire(benchmark::State &state) {
    Scope &scope = TheScope();
    for (auto _ : state) {
        for (int k = 0; k < kFramesPerFile; ++k) benchmark::DoNotOptimize(scope.Acquire());
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(kFramesPerFile, benchmark::Counter::kIsIterationInvariantRate);
}

void RegisterAll() {
    const struct {
        const char *name;
        int format;
    } formats[] = {{"hdf5", REC_FORMAT_HDF5}, {"sigrok", REC_FORMAT_SIGROK}, {"csv", REC_FORMAT_CSV}};
    for (const auto &f : formats) {
        for (const uint32_t queue : {0u, 64u}) {
            const std::string suffix = std::string(f.name) + (queue ? "/queue64" : "/direct");
            benchmark::RegisterBenchmark(("Record/" + suffix).c_str(), Record, f.format, queue, false)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark(("AcquireAndRecord/" + std::string(f.name) + "/queue64").c_str(),
                                     Record, f.format, 64u, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("Acquire", Acquire)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Keeps each run's frames/s (the median's, where there are repetitions).
class FrameRates : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred) continue;
            const auto counter = run.counters.find("frames_per_s");
            if (counter == run.counters.end()) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                rates[run.run_name.str()] = counter->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll();
    std::fprintf(stderr, "recording into %s\n", OutputFolder().c_str());
    FrameRates reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nFrames of 2 x %u samples per second. The recorder's own work (Record/...) "
                "for HDF5 and sigrok: at least %.0f, the USB bound; the whole loop "
                "(AcquireAndRecord/...) beside the acquisition alone:\n",
                kSamples, kUsbBoundFramesPerSecond);
    const double acquire = reporter.rates.count("Acquire/real_time") ? reporter.rates["Acquire/real_time"] : 0;
    for (const auto &[name, rate] : reporter.rates) {
        const bool targeted = name.rfind("Record/", 0) == 0 &&
                              (name.find("/hdf5/") != std::string::npos ||
                               name.find("/sigrok/") != std::string::npos);
        char note[64] = "";
        if (targeted) {
            std::snprintf(note, sizeof note, "%s", rate >= kUsbBoundFramesPerSecond ? "met" : "NOT MET");
        } else if (name.rfind("AcquireAndRecord/", 0) == 0 && acquire > 0) {
            std::snprintf(note, sizeof note, "%.2f of the acquisition alone", rate / acquire);
        }
        std::printf("  %-42s %9.0f  %s\n", name.c_str(), rate, note);
    }
    benchmark::Shutdown();
    return 0;
}
