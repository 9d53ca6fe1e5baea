// Everything the simulated scope keeps, in one place: per device what is
// plugged in, the signals, the calibration, the settings received, the
// capture in progress, the faults and the counters; and the clock and the
// noise seed they all share. One lock guards it all: the SDK's driver calls
// from one thread and the control interface from another must not race.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>

#include <SDKVarnokDLL/dso_simulator.h>

namespace sim {

constexpr int kDeviceCount = SIM_DEVICE_COUNT;
constexpr int kChannelCount = 2;

// Default calibration: a small gain error on each channel.
constexpr uint16_t kDefaultCh1GainWord = 10120;
constexpr uint16_t kDefaultCh2GainWord = 9880;
constexpr uint16_t kGainWordUnity = 10000;
constexpr uint16_t kDefaultVariant = 1;  // takes the extended trigger operation
constexpr double kDefaultBandwidthHz = 0.0;  // no limit after a reset

// Words as the driver operations last received them.
struct ReceivedSettings {
    uint16_t voltDiv[kChannelCount] = {6, 6};
    uint16_t coupling[kChannelCount] = {0, 0};
    uint16_t triggerSource = 0;
    uint16_t triggerSetting = 0;
    uint16_t timeDiv = 10;
    uint16_t captureChannels = 2;
    uint16_t hTriggerPos = 50;
    uint16_t recordCode = 0;
    uint16_t altTrigger = 0;
    uint16_t levels[5] = {128, 128, 128, 128, 128};
    uint16_t filt[3] = {0, 0, 0};
    uint32_t offsetArg = 0;
};

// How one input looked when a frame was taken: enough to render its samples.
struct ChannelPicture {
    bool captured = false;
    SimSignal signal{};
    uint16_t coupling = 0;
    double voltsPerDiv = 1.0;
    double gain = 1.0;  // raw deviation = true deviation / gain
    double bandwidthHz = 0.0;  // front end's -3 dB frequency, 0 unlimited
};

enum class CapturePhase {
    kIdle,       // nothing started, or the frame was handed over
    kStarted,    // taking samples, waiting for a trigger (armed or not)
    kTriggered,  // trigger seen, taking the samples after it
    kComplete,   // the frame waits to be read
};

struct Capture {
    CapturePhase phase = CapturePhase::kIdle;
    bool triggerEnabled = false;
    double startTime = 0.0;    // clock at drvCaptureStart
    double armTime = 0.0;      // clock at drvTriggerEnabled
    double triggerTime = 0.0;  // the instant the trigger sample lies on
    double endTime = 0.0;      // after the record's last sample
    // Taken when the trigger comes; later settings do not change the frame.
    double sampleRateHz = 1.0;
    uint16_t hTriggerPos = 0;
    ChannelPicture channels[kChannelCount];
    uint64_t run = 0;  // noise key of the frame
};

struct Counters {
    uint32_t captureStarts = 0;
    uint32_t forcedCaptures = 0;
    uint32_t framesRead = 0;
    uint32_t liveReads = 0;
};

struct Device {
    bool present = false;
    SimSignal signal[kChannelCount]{};
    uint16_t gainWord[kChannelCount] = {kDefaultCh1GainWord, kDefaultCh2GainWord};
    uint16_t variant = kDefaultVariant;
    double bandwidthHz[kChannelCount] = {kDefaultBandwidthHz, kDefaultBandwidthHz};
    bool faults[SIM_FAULT_COUNT] = {};
    ReceivedSettings settings;
    Capture capture;
    Counters counters;
};

// The simulated clock: seconds since the reset. Instant timing moves it only
// on request; real time adds the wall-clock time elapsed, times the speed.
class Clock {
public:
    double Now() const;
    void Advance(double seconds);     // moves the clock forward
    void AdvanceTo(double seconds);   // never moves it back
    void SetMode(int32_t mode, double speed);
    bool IsInstant() const { return mode_ == SIM_TIMING_INSTANT; }

private:
    using WallClock = std::chrono::steady_clock;
    int32_t mode_ = SIM_TIMING_INSTANT;
    double speed_ = 1.0;
    double base_ = 0.0;  // clock value at wallBase_
    WallClock::time_point wallBase_ = WallClock::now();
};

struct Simulator {
    std::mutex mutex;
    std::array<Device, kDeviceCount> devices;
    Clock clock;
    uint64_t seed = 1;
    uint64_t nextRun = 0;  // each frame and live read draws its own noise
};

// The library's one simulator, in its state after a reset.
Simulator &Instance();

// Puts everything back to the state after loading (caller holds the lock).
void ResetLocked(Simulator &simulator);

// The device that answers driver operations under `device`, or null when the
// number is above 3 or the device is absent or unplugged.
Device *AnsweringDevice(Simulator &simulator, uint16_t device);

// The device a control call names (0..3, plugged in or not), or null.
Device *ConfiguredDevice(Simulator &simulator, int32_t device);

}  // namespace sim
