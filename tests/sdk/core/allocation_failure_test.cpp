// The exports that take storage of their own (the calibration read's byte
// storage, autoset's four sample arrays, the reconstruction's work record)
// with that storage refused: each returns its failure result and leaves the
// caller's records and buffers, the module state and the device alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>
#include "core/module_state.h"
#include "tests/support/failing_allocation.h"
#include "tests/support/fake_driver.h"
#include "tests/support/recorded_sleep.h"

namespace {

constexpr uint16_t kSentinel = 0xBEEF;
// Refuses every allocation from then on (until disarmed): some platforms'
// thread support takes storage of its own on a thread's first calls.
constexpr int kEveryAllocation = 1 << 30;

// Runs `body` on a thread of its own: the reconstruction keeps its work
// record per thread, so only a new thread asks for it again.
template <typename Body>
void OnFreshThread(Body body) {
    std::thread thread(body);
    thread.join();
}

class AllocationFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A memory checker (valgrind) puts its own operator new in place of
        // the failing one: then nothing can be refused, and nothing is tested.
        fake::FailNothrowAllocations(1);
        void *probe = ::operator new(1, std::nothrow);
        fake::FailNothrowAllocations(0);
        if (probe != nullptr) {
            ::operator delete(probe);
            GTEST_SKIP() << "allocations cannot be refused under a memory checker";
        }
        fake::StartAfresh();
        fake::TakeNothrowAllocationCount();
    }
    void TearDown() override { fake::FailNothrowAllocations(0); }

    fake::FakeDriver &driver = fake::FakeDriver::Get();
};

TEST_F(AllocationFailureTest, CalibrationReadWithoutStorageChangesNothing) {
    constexpr uint16_t kCount = SDK_CHANNEL_LEVEL_MIN_COUNT;
    std::vector<uint16_t> bytes(2u * kCount, 0);
    bytes[80] = 0x29;  // gain word 40 = 10500: a gain of 1.05 once read
    bytes[81] = 0x04;
    driver.SetChannelLevelWords(bytes);
    std::vector<uint16_t> table(kCount, kSentinel);
    const sdk::ModuleState before = sdk::State();

    fake::FailNothrowAllocations(1);
    EXPECT_EQ(sdGetChannelLevel(1, table.data(), kCount), 0);

    EXPECT_EQ(fake::TakeNothrowAllocationCount(), 1);
    EXPECT_EQ(table, std::vector<uint16_t>(kCount, kSentinel));
    EXPECT_EQ(std::memcmp(&before, &sdk::State(), sizeof before), 0);
    EXPECT_TRUE(driver.Calls().empty());

    // With its storage the same call succeeds.
    EXPECT_EQ(sdGetChannelLevel(1, table.data(), kCount), 1);
    EXPECT_EQ(table[40], 10500);
    EXPECT_FLOAT_EQ(sdk::State().ch1Gain[1], 1.05f);
}

TEST_F(AllocationFailureTest, ReconstructionWithoutItsWorkRecordLeavesTheDestination) {
    const ControlData control{0, 2, 2, 50, 10, 0};  // time base 2: reconstructed
    std::vector<uint16_t> source(SDK_FRAME_BUFFER_WORDS, 100);
    std::vector<uint16_t> destination(SDK_FRAME_BUFFER_WORDS, kSentinel);
    const sdk::ModuleState before = sdk::State();
    OnFreshThread([&] {
        fake::FailNothrowAllocations(kEveryAllocation);
        EXPECT_EQ(sdChannelDataBuffer(&control, 0, destination.data(), source.data()), 0);
        fake::FailNothrowAllocations(0);
    });
    EXPECT_GE(fake::TakeNothrowAllocationCount(), 1);
    EXPECT_EQ(destination, std::vector<uint16_t>(SDK_FRAME_BUFFER_WORDS, kSentinel));
    EXPECT_EQ(std::memcmp(&before, &sdk::State(), sizeof before), 0);

    // A later thread whose storage is granted reconstructs as ever.
    OnFreshThread([&] {
        EXPECT_EQ(sdChannelDataBuffer(&control, 0, destination.data(), source.data()), 2);
    });
    EXPECT_EQ(destination[0], 100);
}

// Autoset asks for its arrays first and, in a time-base search, for the
// reconstruction's work record; refusing either ends the call with 0 and the
// caller's records as they were. Refused arrays: not one device call.
TEST_F(AllocationFailureTest, AutosetWithoutItsStorageChoosesNothing) {
    struct Row {
        const char *description;
        int allocationsGranted;  // before the refused one
        bool deviceCalled;
    };
    const Row rows[] = {
        {"arrays refused", 0, false},
        {"reconstruction scratch refused in the time-base search", 1, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.description);
        fake::StartAfresh();
        // A span of 100 codes ends the volts/div search at once; no period,
        // so the time-base search runs.
        driver.SetFrameWriter([](uint16_t *ch1, uint16_t *ch2, uint32_t n, const ControlData &,
                                 const LevelData &) {
            for (uint32_t i = 0; i < n; ++i) ch1[i] = ch2[i] = i < n / 2 ? 78 : 178;
        });
        const ControlData controlBefore{1, 0, 3, 50, 10, 1};
        const ChannelState channelsBefore{0xABCD, 99, 99, 99, 99, 0, 0, 1, 0};
        const LevelData levelsBefore{1, 2, 3, 4, 5};
        ControlData control = controlBefore;
        ChannelState channels = channelsBefore;
        LevelData levels = levelsBefore;
        const TriggerData trigger{11, 22, 33, 1, 44};

        OnFreshThread([&] {
            fake::FailNothrowAllocations(kEveryAllocation, row.allocationsGranted);
            EXPECT_EQ(sdAutoset(0, &control, &channels, &trigger, &levels, 7), 0);
            fake::FailNothrowAllocations(0);
        });

        EXPECT_GE(fake::TakeNothrowAllocationCount(), row.allocationsGranted + 1);
        EXPECT_EQ(std::memcmp(&control, &controlBefore, sizeof control), 0);
        EXPECT_EQ(std::memcmp(&channels, &channelsBefore, sizeof channels), 0);
        EXPECT_EQ(std::memcmp(&levels, &levelsBefore, sizeof levels), 0);
        EXPECT_EQ(!driver.Calls().empty(), row.deviceCalled);
        if (row.deviceCalled) {
            // Two volts/div captures and the first of the time-base search.
            EXPECT_EQ(driver.CallsNamed("drvReadData").size(), 3u);
        }
    }
}

}  // namespace
