// Common ground of the acquisition tests: a fresh fake driver, module state and
// sleep record for every test and every row of a table (StartCase), frame
// buffers with a sentinel past the record, and calibration through the real
// sdGetChannelLevel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "core/module_state.h"
#include "tests/support/fake_driver.h"
#include "tests/support/recorded_sleep.h"

namespace acqtest {

// A word the SDK would never leave in a buffer it had touched: negative as a
// signed 16-bit number, so the clamp would turn it into 0.
constexpr uint16_t kSentinel = 0xBEEF;

inline std::vector<uint16_t> FrameBuffer() {
    return std::vector<uint16_t>(SDK_FRAME_BUFFER_WORDS, kSentinel);
}

inline uint64_t Address(const void *pointer) { return reinterpret_cast<uintptr_t>(pointer); }

class AcquisitionTest : public ::testing::Test {
protected:
    void SetUp() override { StartCase(); }

    // Where each test and each row of a table starts; a fixture with records
    // of its own puts them back here too.
    virtual void StartCase() {
        fake::StartAfresh();
        ch1 = FrameBuffer();
        ch2 = FrameBuffer();
    }

    // Stores the gain words (x 10000) of a device as the calibration read
    // does, then forgets the calls it made.
    void SetGainWords(uint16_t device, uint16_t ch1Word, uint16_t ch2Word) {
        constexpr uint16_t kCount = SDK_CHANNEL_LEVEL_MIN_COUNT;
        std::vector<uint16_t> bytes(2u * kCount, 0);
        bytes[80] = ch1Word >> 8;
        bytes[81] = ch1Word & 0xFF;
        bytes[82] = ch2Word >> 8;
        bytes[83] = ch2Word & 0xFF;
        driver.SetChannelLevelWords(bytes);
        std::vector<uint16_t> table(kCount);
        ASSERT_EQ(sdGetChannelLevel(device, table.data(), kCount), 1);
        driver.ClearCalls();
    }

    // The driver delivers every word of CH1 as ch1Raw and of CH2 as ch2Raw,
    // except word 0, which gets its own value (the readout must overwrite it).
    void DeliverConstantFrame(uint16_t ch1Raw, uint16_t ch2Raw, uint16_t word0 = 0x7FFF) {
        driver.SetFrameWriter([=](uint16_t *ch1, uint16_t *ch2, uint32_t n, const ControlData &,
                                  const LevelData &) {
            for (uint32_t i = 0; i < n; ++i) {
                ch1[i] = ch1Raw;
                ch2[i] = ch2Raw;
            }
            ch1[0] = word0;
            ch2[0] = word0;
        });
    }

    // The driver delivers these raw words, cycled over the record.
    void DeliverFrames(std::vector<uint16_t> ch1Raw, std::vector<uint16_t> ch2Raw) {
        driver.SetFrameWriter([=](uint16_t *ch1, uint16_t *ch2, uint32_t n, const ControlData &,
                                  const LevelData &) {
            for (uint32_t i = 0; i < n; ++i) {
                ch1[i] = ch1Raw[i % ch1Raw.size()];
                ch2[i] = ch2Raw[i % ch2Raw.size()];
            }
        });
    }

    fake::FakeDriver &driver = fake::FakeDriver::Get();
    std::vector<uint16_t> ch1;
    std::vector<uint16_t> ch2;
};

}  // namespace acqtest
