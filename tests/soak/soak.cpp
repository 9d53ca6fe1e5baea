// Soak run: the shipped SDK library against the simulated scope for a bounded
// time, as a long-running application drives it, with the device's faults and
// re-plugs switched on and off between and during acquisition cycles.
//
//   sdk_soak [--seconds S] [--seed N]      (SDK_SOAK_SECONDS sets S too; 60)
//
// Each cycle draws settings (time base, record length, sweep, alternate
// trigger, volts/div, signals) and one disturbance, then polls sdGetData, or
// takes roll points with sdGetScrollData, or runs sdAutoset. After every call
// it holds the SDK to what happened at the device, as the simulator counts it
// (frames handed over plus live reads):
//   - a poll that rewrites the caller's buffers matches exactly one read the
//     device served, and a read the device served is reported as a frame;
//     without a served read the result is the no-frame 1 and the buffers are
//     left alone;
//   - a roll point enters the roll buffers exactly for each read served;
//   - autoset reports a choice only when its reads were served, and puts the
//     caller's records back otherwise.
// Memory must stay flat: heap in use (mallinfo2) and resident size
// (/proc/self/statm) after a warm-up are compared with their values at the
// end. Exit status 0 when every check held, 1 otherwise, 2 for bad options.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <SDKVarnokDLL/dso_simulator.h>
#include <SDKVarnokDLL/sdk_api.h>

namespace {

constexpr uint16_t kDevice = 0;
constexpr uint16_t kNotACode = 0xBEEF;  // never left by a readout, which clamps to 0..255
constexpr int kPollsPerCycle = 40;
constexpr int kRollCallsPerCycle = 60;
constexpr double kWarmUpShare = 0.15;  // of the run, before memory is measured
// Heap and resident growth allowed after the warm-up: the SDK keeps nothing
// between calls but its fixed module state and one per-thread scratch, taken
// before the run.
constexpr size_t kHeapSlackBytes = 64 * 1024;
constexpr long kResidentSlackBytes = 4L * 1024 * 1024;
// AddressSanitizer keeps freed blocks in quarantine and has a heap of its
// own: memory is only watched without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryWatched = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryWatched = false;
#else
constexpr bool kMemoryWatched = true;
#endif
#else
constexpr bool kMemoryWatched = true;
#endif

enum class Disturbance {
    kNone,
    kReadFailsOnce,   // the next readout fails, the frame stays
    kGoneAtReadout,   // the device goes away at the next readout
    kUnplugMidCycle,  // unplugged between two calls, plugged in again later
    kCaptureStuck,    // triggered captures never complete
    kWildSamples,     // frames carry words outside 0..255
    kCount
};

const char *const kDisturbanceNames[] = {"none",           "read fails once", "gone at readout",
                                         "unplug mid-cycle", "capture stuck", "wild samples"};

struct Counts {
    uint64_t cycles = 0;
    uint64_t polls = 0;
    uint64_t framesReported = 0;
    uint64_t rollPoints = 0;
    uint64_t autosets = 0;
    uint64_t autosetsRefused = 0;
    uint64_t replugs = 0;
    uint64_t checks = 0;
    uint64_t failures = 0;
};

Counts gCounts;

void Check(bool condition, const char *what, uint64_t cycle) {
    ++gCounts.checks;
    if (condition) return;
    ++gCounts.failures;
    if (gCounts.failures <= 20) {
        std::fprintf(stderr, "soak: cycle %llu: %s\n", static_cast<unsigned long long>(cycle),
                     what);
    }
}

size_t HeapInUse() { return mallinfo2().uordblks; }

long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return resident * sysconf(_SC_PAGESIZE);
}

// Reads the device has served: complete frames handed over and live reads.
uint64_t ReadsServed() {
    SimSettings settings{};
    if (simGetSettings(kDevice, &settings) != 1) return 0;
    return static_cast<uint64_t>(settings.framesRead) + settings.liveReads;
}

uint32_t RecordLength(const ControlData &control) {
    return control.bufferSize == 10 ? SDK_SHORT_RECORD_SAMPLES : SDK_LONG_RECORD_SAMPLES;
}

bool AllNotACode(const std::vector<uint16_t> &words, uint32_t n) {
    return std::all_of(words.begin(), words.begin() + n, [](uint16_t w) { return w == kNotACode; });
}

bool AllCodes(const std::vector<uint16_t> &words, uint32_t n) {
    return std::all_of(words.begin(), words.begin() + n, [](uint16_t w) { return w <= 255; });
}

class Soak {
public:
    explicit Soak(uint64_t seed) : random_(seed) {}

    void Cycle() {
        const uint64_t cycle = gCounts.cycles++;
        DrawSettings();
        const auto disturbance =
            static_cast<Disturbance>(Pick(0, static_cast<int>(Disturbance::kCount) - 1));
        ++disturbanceCounts_[static_cast<int>(disturbance)];
        const int kind = Pick(0, 19);  // mostly polling, some roll mode, rarely autoset
        if (kind < 14) {
            PollCycle(cycle, disturbance);
        } else if (kind < 19) {
            RollCycle(cycle, disturbance);
        } else {
            AutosetCycle(cycle, disturbance);
        }
        RestoreDevice();
    }

    void PrintDisturbances() const {
        for (int d = 0; d < static_cast<int>(Disturbance::kCount); ++d) {
            std::printf("  %-17s %llu cycles\n", kDisturbanceNames[d],
                        static_cast<unsigned long long>(disturbanceCounts_[d]));
        }
    }

private:
    int Pick(int first, int last) {
        return std::uniform_int_distribution<int>(first, last)(random_);
    }

    void DrawSettings() {
        static constexpr uint16_t kFastTimeDivs[] = {0, 3, 5, 8, 9, 10, 11, 12};
        static constexpr uint16_t kWaitingTimeDivs[] = {13, 14, 15, 16};
        // The slower ones wait in sdGetDataSleep: only at small trigger positions.
        const bool slow = Pick(0, 5) == 0;
        control_.timeDiv = slow ? kWaitingTimeDivs[Pick(0, 3)] : kFastTimeDivs[Pick(0, 7)];
        control_.hTriggerPos = static_cast<uint16_t>(slow ? Pick(0, 10) : Pick(0, 100));
        control_.bufferSize = Pick(0, 1) ? 10 : 0;
        control_.altTrigger = Pick(0, 4) == 0 ? 1 : 0;
        control_.triggerSource = static_cast<uint16_t>(Pick(0, 1));
        control_.captureChannels = 2;
        trigger_ = {0, 0, 0, static_cast<uint16_t>(Pick(0, 2)), static_cast<uint16_t>(Pick(0, 1))};
        levels_ = {128, 128, static_cast<uint16_t>(Pick(100, 156)),
                   static_cast<uint16_t>(Pick(100, 156)), 128};
        ch1VoltDiv_ = static_cast<uint16_t>(Pick(0, 8));
        ch2VoltDiv_ = static_cast<uint16_t>(Pick(0, 8));
        for (int32_t channel : {SIM_CH1, SIM_CH2}) {
            SimSignal signal{};
            signal.waveform = Pick(0, 6);
            signal.frequencyHz = std::pow(10.0, Pick(1, 6));
            signal.amplitudeVpp = Pick(0, 40) * 0.1;
            signal.offsetV = (Pick(0, 20) - 10) * 0.05;
            signal.dutyCycle = 0.3;
            signal.noiseVrms = Pick(0, 3) == 0 ? 0.01 : 0.0;
            simSetSignal(kDevice, channel, &signal);
        }
        simSetSeed(static_cast<uint64_t>(Pick(1, 1 << 30)));
    }

    void Configure() {
        sdSetVoltageAndCoupling(kDevice, ch1VoltDiv_, ch2VoltDiv_, 0, 0, control_.triggerSource);
        sdSetOffset(kDevice, &levels_, ch1VoltDiv_, ch2VoltDiv_, control_.triggerSource, 0);
        sdSetTriggerAndSampleRate(kDevice, trigger_.triggerSetting, &control_, trigger_.filt2);
        sdSetFilt(kDevice, &trigger_);
        sdCaptureStart(kDevice);
        sdTriggerEnabled(kDevice);
    }

    static void Disturb(Disturbance disturbance) {
        switch (disturbance) {
            case Disturbance::kReadFailsOnce:
                simSetFault(kDevice, SIM_FAULT_READ_FAILS_ONCE, 1);
                break;
            case Disturbance::kGoneAtReadout:
                simSetFault(kDevice, SIM_FAULT_GONE_AT_READOUT, 1);
                break;
            case Disturbance::kCaptureStuck: simSetFault(kDevice, SIM_FAULT_CAPTURE_STUCK, 1); break;
            case Disturbance::kWildSamples: simSetFault(kDevice, SIM_FAULT_WILD_SAMPLES, 1); break;
            default: break;
        }
    }

    // After each cycle the device is found again and calibrated, as an
    // application does after a re-plug.
    static void RestoreDevice() {
        const bool wasGone = sdSearchDevice(kDevice) == 0;
        simClearFaults();
        simSetDevicePresent(kDevice, 1);
        if (wasGone) ++gCounts.replugs;
        uint16_t table[64];
        sdGetChannelLevel(kDevice, table, 64);
    }

    void PollCycle(uint64_t cycle, Disturbance disturbance) {
        Configure();
        const uint32_t n = RecordLength(control_);
        std::vector<uint16_t> ch1(SDK_FRAME_BUFFER_WORDS);
        std::vector<uint16_t> ch2(SDK_FRAME_BUFFER_WORDS);
        const int unplugAt = Pick(0, kPollsPerCycle - 1);
        const int replugAt = Pick(unplugAt, kPollsPerCycle);
        const int disturbAt = Pick(0, kPollsPerCycle / 2);
        for (int poll = 0; poll < kPollsPerCycle; ++poll) {
            if (poll == disturbAt) Disturb(disturbance);
            if (disturbance == Disturbance::kUnplugMidCycle) {
                if (poll == unplugAt) simSetDevicePresent(kDevice, 0);
                if (poll == replugAt) {
                    simSetDevicePresent(kDevice, 1);
                    ++gCounts.replugs;
                }
            }
            std::fill(ch1.begin(), ch1.end(), kNotACode);
            std::fill(ch2.begin(), ch2.end(), kNotACode);
            const uint64_t servedBefore = ReadsServed();
            const uint16_t result = sdGetData(kDevice, ch1VoltDiv_, ch2VoltDiv_, ch1.data(),
                                              ch2.data(), &control_, &trigger_, &levels_, 0, 1);
            const uint64_t served = ReadsServed() - servedBefore;
            ++gCounts.polls;

            Check(served <= 1, "one read at most per poll", cycle);
            const bool written = !AllNotACode(ch1, n) || !AllNotACode(ch2, n);
            if (served == 1) {
                ++gCounts.framesReported;
                Check(AllCodes(ch1, n) && AllCodes(ch2, n), "a frame holds codes 0..255 only",
                      cycle);
                Check(ch1[0] == ch1[2] && ch1[1] == ch1[2], "samples 0 and 1 repeat sample 2",
                      cycle);
                if (control_.altTrigger == 0 && !altToggleMoved_) {
                    Check(result == 0, "a frame read without alternate trigger returns 0", cycle);
                }
                Check(ch1[n] == kNotACode && ch2[n] == kNotACode, "nothing past the record",
                      cycle);
            } else {
                Check(!written, "no read served, yet the buffers were rewritten", cycle);
                Check(result == 1, "no read served, yet the result is not the no-frame 1", cycle);
            }
            // The toggle moves only with alternate trigger on; once it has,
            // a frame may return 1 even with alternate trigger off again.
            if (control_.altTrigger == 1) altToggleMoved_ = true;
        }
    }

    void RollCycle(uint64_t cycle, Disturbance disturbance) {
        control_.timeDiv = static_cast<uint16_t>(Pick(18, 24));
        control_.hTriggerPos = static_cast<uint16_t>(Pick(0, 100));
        control_.altTrigger = 0;
        Configure();
        std::vector<uint16_t> ch1(SDK_FRAME_BUFFER_WORDS, kNotACode);
        std::vector<uint16_t> ch2 = ch1;
        std::vector<uint16_t> roll1(SDK_ROLL_POINTS, 0);
        std::vector<uint16_t> roll2(SDK_ROLL_POINTS, 0);
        RollTiming timing{0.0, 50.0, 0.0, 0.0};  // one point per 1.0 of the clock
        const int disturbAt = Pick(0, kRollCallsPerCycle / 2);
        const uint32_t ch1Ground = Pick(0, 5) == 0 ? 1 : 0;
        for (int call = 0; call < kRollCallsPerCycle; ++call) {
            if (call == disturbAt) Disturb(disturbance);
            if (disturbance == Disturbance::kUnplugMidCycle && call == disturbAt + 10) {
                simSetDevicePresent(kDevice, 0);
            }
            timing.now += 0.75;
            roll1[SDK_ROLL_POINTS - 1] = kNotACode;
            roll2[SDK_ROLL_POINTS - 1] = kNotACode;
            const double lastTimeBefore = timing.lastTime;
            const bool wasRunning = timing.started == 1.0;
            const uint64_t servedBefore = ReadsServed();
            Check(sdGetScrollData(kDevice, &control_, &levels_, &timing, 0, 0, ch1.data(),
                                  ch2.data(), roll1.data(), roll2.data(), 0, ch1Ground, 0) == 1,
                  "sdGetScrollData returns 1", cycle);
            const uint64_t served = ReadsServed() - servedBefore;
            const bool shifted = roll1[SDK_ROLL_POINTS - 1] != kNotACode;
            Check(served <= 1, "one read at most per roll call", cycle);
            Check(shifted == (served == 1), "a roll point exactly for each read served", cycle);
            Check(shifted == (roll2[SDK_ROLL_POINTS - 1] != kNotACode),
                  "both roll buffers take a point together", cycle);
            if (wasRunning) {
                Check(shifted == (timing.lastTime != lastTimeBefore),
                      "the roll clock moves with the points", cycle);
            }
            if (shifted) {
                ++gCounts.rollPoints;
                Check(roll2[SDK_ROLL_POINTS - 1] <= 255, "a roll point is a code", cycle);
                if (ch1Ground != 0) {
                    Check(roll1[SDK_ROLL_POINTS - 1] == 256 - levels_.ch1ZeroLevel,
                          "a grounded channel's roll point is its ground value", cycle);
                }
            }
        }
    }

    void AutosetCycle(uint64_t cycle, Disturbance disturbance) {
        ++gCounts.autosets;
        Configure();
        ChannelState channels{0, 6, 6, 8, 8, 0, 0, 1, static_cast<uint16_t>(Pick(0, 1))};
        ControlData control = control_;
        LevelData levels = levels_;
        const ChannelState channelsBefore = channels;
        const ControlData controlBefore = control;
        const LevelData levelsBefore = levels;
        // Stuck captures and wild samples are still read; the readout faults
        // and a device unplugged before the call leave autoset no frame.
        const bool readsFail = disturbance == Disturbance::kReadFailsOnce ||
                               disturbance == Disturbance::kGoneAtReadout ||
                               disturbance == Disturbance::kUnplugMidCycle;
        if (disturbance == Disturbance::kUnplugMidCycle) {
            simSetDevicePresent(kDevice, 0);
        } else {
            Disturb(disturbance);
        }
        const uint16_t result = sdAutoset(kDevice, &control, &channels, &trigger_, &levels, 0);
        if (readsFail) {
            ++gCounts.autosetsRefused;
            Check(result == 0, "autoset without a frame reports no choice", cycle);
            Check(std::memcmp(&channels, &channelsBefore, sizeof channels) == 0 &&
                      std::memcmp(&control, &controlBefore, sizeof control) == 0 &&
                      std::memcmp(&levels, &levelsBefore, sizeof levels) == 0,
                  "autoset without a frame puts the records back", cycle);
        } else {
            Check(result == 1, "autoset with every read served makes its choice", cycle);
            Check(channels.ch1VoltDiv <= 8 && channels.ch1TimeDiv <= 24,
                  "autoset's choice is in range", cycle);
        }
    }

    std::mt19937_64 random_;
    ControlData control_{};
    TriggerData trigger_{};
    LevelData levels_{};
    uint16_t ch1VoltDiv_ = 6;
    uint16_t ch2VoltDiv_ = 6;
    bool altToggleMoved_ = false;
    uint64_t disturbanceCounts_[static_cast<int>(Disturbance::kCount)] = {};
};

// The SDK's one allocation that outlives a call, the reconstruction's
// per-thread scratch, is taken before memory is measured: only autoset asks
// for it here, and the warm-up may hold no autoset.
void TakeLastingStorage() {
    const ControlData control{0, 2, 2, 50, 10, 0};
    std::vector<uint16_t> source(SDK_FRAME_BUFFER_WORDS, 128);
    std::vector<uint16_t> trace(SDK_FRAME_BUFFER_WORDS);
    sdChannelDataBuffer(&control, 0, trace.data(), source.data());
}

bool ParseOptions(int argc, char **argv, double *seconds, uint64_t *seed) {
    *seconds = 60.0;
    *seed = 1;
    if (const char *env = std::getenv("SDK_SOAK_SECONDS")) *seconds = std::atof(env);
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return false;
        if (option == "--seconds") {
            *seconds = std::atof(argv[++i]);
        } else if (option == "--seed") {
            *seed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            return false;
        }
    }
    return *seconds > 0.0;
}

}  // namespace

int main(int argc, char **argv) {
    double seconds = 0.0;
    uint64_t seed = 0;
    if (!ParseOptions(argc, argv, &seconds, &seed)) {
        std::fprintf(stderr, "usage: sdk_soak [--seconds S (> 0)] [--seed N]\n");
        return 2;
    }
    simReset();
    TakeLastingStorage();
    Soak soak(seed);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto warmUpEnd =
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(seconds * kWarmUpShare));
    const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(seconds));
    bool measured = false;
    size_t heapAfterWarmUp = 0;
    long residentAfterWarmUp = 0;
    size_t heapPeak = 0;
    long residentPeak = 0;
    while (Clock::now() < end) {
        soak.Cycle();
        if (!measured && Clock::now() >= warmUpEnd) {
            measured = true;
            heapAfterWarmUp = HeapInUse();
            residentAfterWarmUp = ResidentBytes();
        }
        heapPeak = std::max(heapPeak, HeapInUse());
        residentPeak = std::max(residentPeak, ResidentBytes());
    }
    const size_t heapAtEnd = HeapInUse();
    const long residentAtEnd = ResidentBytes();
    if (!kMemoryWatched) {
        std::printf("soak memory: not watched under AddressSanitizer\n");
    } else if (measured) {
        Check(heapAtEnd <= heapAfterWarmUp + kHeapSlackBytes, "heap in use grew after the warm-up",
              gCounts.cycles);
        Check(residentAtEnd <= residentAfterWarmUp + kResidentSlackBytes,
              "resident size grew after the warm-up", gCounts.cycles);
    }
    simReset();

    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("soak: %.1f s, seed %llu: %llu cycles, %llu polls, %llu frames reported, "
                "%llu roll points, %llu autosets (%llu without a frame), %llu re-plugs\n",
                elapsed, static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(gCounts.cycles),
                static_cast<unsigned long long>(gCounts.polls),
                static_cast<unsigned long long>(gCounts.framesReported),
                static_cast<unsigned long long>(gCounts.rollPoints),
                static_cast<unsigned long long>(gCounts.autosets),
                static_cast<unsigned long long>(gCounts.autosetsRefused),
                static_cast<unsigned long long>(gCounts.replugs));
    soak.PrintDisturbances();
    std::printf("soak memory: heap in use %zu bytes after the warm-up, %zu at the end (peak %zu); "
                "resident %ld KiB after the warm-up, %ld KiB at the end (peak %ld KiB)\n",
                heapAfterWarmUp, heapAtEnd, heapPeak, residentAfterWarmUp / 1024,
                residentAtEnd / 1024, residentPeak / 1024);
    std::printf("soak: %llu passed, %llu failed\n",
                static_cast<unsigned long long>(gCounts.checks - gCounts.failures),
                static_cast<unsigned long long>(gCounts.failures));
    return gCounts.failures == 0 ? 0 : 1;
}
