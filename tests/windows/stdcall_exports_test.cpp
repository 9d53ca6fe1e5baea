// Calls every export as a Windows application does: SDKVarnokDLL.dll loaded
// with LoadLibrary, each function found with GetProcAddress by its plain name
// and called through a pointer of its declared type (__stdcall on 32-bit x86,
// where the callee pops its arguments). The stack pointer must be where it was
// before the call: a callee that pops the wrong number of bytes, or none,
// leaves the caller's stack shifted.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <SDKVarnokDLL/sdk_api.h>

namespace {

template <typename R>
struct Measured {
    std::intptr_t stackDrift;  // stack pointer after the call minus before
    R result;
};

// Calls fn(args...) between two readings of the stack pointer, then puts the
// stack pointer back where it was, so that a faulty callee cannot derail the
// rest of the test. The stack is realigned on entry so that the epilogue
// restores the frame from the frame pointer, not from the stack pointer.
template <typename Fn, typename... Args>
[[gnu::noinline]]
#if defined(__i386__)
[[gnu::force_align_arg_pointer]]
#endif
auto CallMeasuringStack(Fn fn, Args... args) {
    using R = decltype(fn(args...));
    std::uintptr_t before = 0;
    std::uintptr_t after = 0;
#if defined(__i386__)
    asm volatile("movl %%esp, %0" : "=r"(before)::"memory");
    volatile R result = fn(args...);
    asm volatile("movl %%esp, %0" : "=r"(after)::"memory");
    asm volatile("movl %0, %%esp" ::"r"(before) : "memory");
#else
    asm volatile("movq %%rsp, %0" : "=r"(before)::"memory");
    volatile R result = fn(args...);
    asm volatile("movq %%rsp, %0" : "=r"(after)::"memory");
    asm volatile("movq %0, %%rsp" ::"r"(before) : "memory");
#endif
    return Measured<R>{static_cast<std::intptr_t>(after - before), result};
}

// The control of the measurement: a function that leaves its two arguments
// on the stack, called through a pointer that says it pops them.
extern "C" [[gnu::noinline]] uint16_t LeavesItsArguments(uint16_t a, uint16_t b) {
    asm volatile("" ::: "memory");
    return static_cast<uint16_t>(a + b);
}

TEST(StdcallMeasurement, SeesACalleeThatLeavesItsArguments) {
    using PopsTwoWords = uint16_t(__stdcall *)(uint16_t, uint16_t);
    auto fn = reinterpret_cast<PopsTwoWords>(reinterpret_cast<void *>(&LeavesItsArguments));
    Measured<uint16_t> call = CallMeasuringStack(fn, uint16_t{2}, uint16_t{3});
    EXPECT_EQ(call.result, 5);
#if defined(__i386__)
    EXPECT_EQ(call.stackDrift, -8);  // the two argument slots are still there
#else
    EXPECT_EQ(call.stackDrift, 0);   // one convention on x86-64, caller cleans
#endif
}

class StdcallExports : public testing::Test {
protected:
    void SetUp() override {
        sdk = LoadLibraryA("SDKVarnokDLL.dll");
        ASSERT_NE(sdk, nullptr) << "LoadLibrary: error " << GetLastError();
        // The simulated device answers at once and from its reset state.
        HMODULE driver = GetModuleHandleA("DSOVarnokUSB.dll");
        ASSERT_NE(driver, nullptr);
        auto simReset = reinterpret_cast<void (*)()>(
            reinterpret_cast<void *>(GetProcAddress(driver, "simReset")));
        ASSERT_NE(simReset, nullptr);
        simReset();
    }
    void TearDown() override {
        if (sdk != nullptr) FreeLibrary(sdk);
    }

    // The export by its plain name, as the type that sdk_api.h declares.
    template <typename Fn>
    Fn Export(const char *name) {
        FARPROC address = GetProcAddress(sdk, name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Fn>(reinterpret_cast<void *>(address));
    }

    HMODULE sdk = nullptr;
};

#define SDK_EXPORT(name) Export<decltype(&name)>(#name)

TEST_F(StdcallExports, EveryExportKeepsTheCallersStack) {
    ControlData control{0, 2, 12, 0, 10, 0};  // hTriggerPos 0: no wait
    TriggerData trigger{0, 0, 0, 0, 0};
    LevelData levels{128, 128, 128, 128, 128};
    ChannelState channels{0, 6, 6, 12, 12, 0, 0, 1, 1};
    RollTiming timing{0.0, 1.0, 0.0, 0.0};
    PanelRect panel{200, 160, 0, 0, 0, 0};
    PenColor color{255, 255, 0};
    std::vector<uint16_t> ch1(SDK_FRAME_BUFFER_WORDS, 128);
    std::vector<uint16_t> ch2(SDK_FRAME_BUFFER_WORDS, 128);
    std::vector<uint16_t> table(64);
    std::vector<uint16_t> roll1(SDK_ROLL_POINTS), roll2(SDK_ROLL_POINTS);
    std::vector<uint16_t> points(SDK_XY_POINTS, 100);
    double timePerDiv = 0.0;

    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, panel.width, panel.height);
    HGDIOBJ previousBitmap = SelectObject(dc, bitmap);

    struct Row {
        const char *name;
        std::function<Measured<double>()> call;
        double expected;  // the result, NAN for "not checked"
    };
    auto widened = [](auto measured) {
        return Measured<double>{measured.stackDrift, static_cast<double>(measured.result)};
    };
    const Row rows[] = {
        {"sdSearchDevice", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdSearchDevice), uint16_t{0})); }, 1},
        {"sdInitLevelRange", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdInitLevelRange), uint16_t{0})); }, NAN},
        {"sdGetChannelLevel", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdGetChannelLevel), uint16_t{0}, table.data(), uint16_t{64})); }, 1},
        {"sdSetTriggerAndSampleRate", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdSetTriggerAndSampleRate), uint16_t{0}, uint16_t{0}, &control, uint16_t{0})); }, NAN},
        {"sdSetVoltageAndCoupling", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdSetVoltageAndCoupling), uint16_t{0}, uint16_t{6}, uint16_t{6}, uint16_t{0}, uint16_t{0}, uint16_t{0})); }, NAN},
        {"sdSetFilt", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdSetFilt), uint16_t{0}, static_cast<const TriggerData *>(&trigger))); }, NAN},
        {"sdSetOffset", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdSetOffset), uint16_t{0}, &levels, uint16_t{6}, uint16_t{6}, uint16_t{0}, uint32_t{0x12345678})); }, NAN},
        {"sdCaptureStart", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdCaptureStart), uint16_t{0})); }, NAN},
        {"sdForceTrigger", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdForceTrigger), uint16_t{0})); }, NAN},
        {"sdTriggerEnabled", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdTriggerEnabled), uint16_t{0})); }, NAN},
        {"sdGetData", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdGetData), uint16_t{0}, uint16_t{6}, uint16_t{6}, ch1.data(), ch2.data(), &control, static_cast<const TriggerData *>(&trigger), &levels, uint32_t{0}, uint16_t{0})); }, NAN},
        {"sdGetDataSleep", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdGetDataSleep), static_cast<const ControlData *>(&control))); }, 1},
        {"sdGetScrollData", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdGetScrollData), uint16_t{0}, &control, &levels, &timing, uint32_t{5}, uint32_t{6}, ch1.data(), ch2.data(), roll1.data(), roll2.data(), uint32_t{11}, uint32_t{0}, uint32_t{0})); }, 1},
        {"sdChannelInGND", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdChannelInGND), uint16_t{28}, ch1.data())); }, 1},
        {"sdDisplaySampling", [&] { return CallMeasuringStack(SDK_EXPORT(sdDisplaySampling), uint16_t{1}, uint16_t{1}, uint16_t{0}, uint16_t{0}, uint32_t{0}, &timePerDiv); }, NAN},
        {"sdChannelDataBuffer", [&] { ControlData fast{0, 2, 2, 50, 10, 0}; return widened(CallMeasuringStack(SDK_EXPORT(sdChannelDataBuffer), static_cast<const ControlData *>(&fast), uint16_t{1}, ch2.data(), static_cast<const uint16_t *>(ch1.data()))); }, 2},
        {"sdSoftFindTriggerPoint", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdSoftFindTriggerPoint), uint16_t{50}, uint32_t{0}, int32_t{128}, uint16_t{0}, ch1.data())); }, NAN},
        {"sdSoftFindTriggerPointCopy", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdSoftFindTriggerPointCopy), uint16_t{50}, uint16_t{5120}, ch2.data())); }, 1},
        {"sdGetDisplayData", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdGetDisplayData), static_cast<const ControlData *>(&control), points.data(), static_cast<const uint16_t *>(ch1.data()))); }, 1},
        {"sdMainPanelDrawGrid", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdMainPanelDrawGrid), dc, static_cast<const PanelRect *>(&panel))); }, 1},
        {"sdDisplayData", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdDisplayData), dc, static_cast<const PanelRect *>(&panel), uint16_t{1}, static_cast<const uint16_t *>(points.data()), static_cast<const PenColor *>(&color))); }, 1},
        {"sdDisplayDataXYMode", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdDisplayDataXYMode), dc, static_cast<const PanelRect *>(&panel), uint16_t{1}, static_cast<const uint16_t *>(points.data()), static_cast<const uint16_t *>(points.data()))); }, 1},
        {"sdAutoset", [&] { return widened(CallMeasuringStack(SDK_EXPORT(sdAutoset), uint16_t{0}, &control, &channels, static_cast<const TriggerData *>(&trigger), &levels, uint32_t{0})); }, 1},
    };
    EXPECT_EQ(std::size(rows), 23u);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Measured<double> call = row.call();
        EXPECT_EQ(call.stackDrift, 0);
        if (!std::isnan(row.expected)) {
            EXPECT_EQ(call.result, row.expected);
        }
    }

    // What the calls wrote arrived through the same pointers.
    EXPECT_EQ(ch1[SDK_FRAME_BUFFER_WORDS - 1], 255 - 28);  // sdChannelInGND
    EXPECT_DOUBLE_EQ(timePerDiv, 4e-9);                     // sdDisplaySampling, time base 0

    SelectObject(dc, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(StdcallExports, DecoratedNamesAreNotExported) {
    // 32-bit callers find the functions by their plain names only; the
    // compiler's decorated names stay inside the DLL.
    for (const char *name : {"_sdSearchDevice@4", "sdSearchDevice@4", "_sdSearchDevice"}) {
        EXPECT_EQ(GetProcAddress(sdk, name), nullptr) << name;
    }
}

#if defined(__i386__)
// Calls fn, a __stdcall function of count 32-bit argument words, with the
// stack pointer at the call instruction 16k + misalign bytes: a 32-bit
// Windows caller (Delphi, VB, MSVC's code) keeps only 4-byte alignment, and
// code that takes 16-byte alignment for granted faults on its first aligned
// SSE access. *drift receives the stack pointer after the call minus before
// the arguments were pushed; *st0 the x87 result of a function returning a
// double (when not null). Returns eax.
extern "C" uint32_t CallStdcallMisaligned(const void *fn, const uint32_t *args, uint32_t count,
                                          uint32_t misalign, int32_t *drift, double *st0);
asm(R"(
    .text
    .globl _CallStdcallMisaligned
_CallStdcallMisaligned:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  12(%ebp), %esi        # args
    movl  16(%ebp), %ecx        # count
    leal  0(,%ecx,4), %edx      # argument bytes
    movl  %esp, %eax
    subl  $16, %eax
    subl  %edx, %eax
    andl  $-16, %eax
    addl  20(%ebp), %eax        # the stack pointer at the call
    addl  %edx, %eax            # ... and before the pushes
    movl  %eax, %esp
    movl  %esp, %ebx
1:  testl %ecx, %ecx
    jz    2f
    pushl -4(%esi,%ecx,4)
    decl  %ecx
    jmp   1b
2:  call  *8(%ebp)
    movl  %esp, %ecx
    subl  %ebx, %ecx
    movl  24(%ebp), %edx
    movl  %ecx, (%edx)
    movl  28(%ebp), %edx
    testl %edx, %edx
    jz    3f
    fstpl (%edx)
3:  leal  -12(%ebp), %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

uint32_t Word(const void *pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

TEST_F(StdcallExports, EveryExportRunsFromAStackAlignedToFourBytesOnly) {
    ControlData control{0, 2, 12, 0, 10, 0};
    ControlData fast{0, 2, 2, 50, 10, 0};  // sin(x)/x reconstruction
    TriggerData trigger{0, 0, 0, 0, 0};
    LevelData levels{128, 128, 128, 128, 128};
    ChannelState channels{0, 6, 6, 12, 12, 0, 0, 1, 1};
    RollTiming timing{0.0, 1.0, 0.0, 0.0};
    PanelRect panel{200, 160, 0, 0, 0, 0};
    PenColor color{255, 255, 0};
    std::vector<uint16_t> ch1(SDK_FRAME_BUFFER_WORDS, 128), ch2(SDK_FRAME_BUFFER_WORDS, 128);
    std::vector<uint16_t> table(64), roll1(SDK_ROLL_POINTS), roll2(SDK_ROLL_POINTS);
    std::vector<uint16_t> points(SDK_XY_POINTS, 100);
    for (size_t k = 0; k < ch1.size(); ++k) ch1[k] = static_cast<uint16_t>(128 + 100 * std::sin(k * 0.01));
    double timePerDiv = 0.0;
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, panel.width, panel.height);
    HGDIOBJ previousBitmap = SelectObject(dc, bitmap);

    struct Row {
        const char *name;
        std::vector<uint32_t> words;  // every argument takes one 32-bit slot
    };
    const Row rows[] = {
        {"sdSearchDevice", {0}},
        {"sdInitLevelRange", {0}},
        {"sdGetChannelLevel", {0, Word(table.data()), 64}},
        {"sdSetTriggerAndSampleRate", {0, 0, Word(&control), 0}},
        {"sdSetVoltageAndCoupling", {0, 6, 6, 0, 0, 0}},
        {"sdSetFilt", {0, Word(&trigger)}},
        {"sdSetOffset", {0, Word(&levels), 6, 6, 0, 0}},
        {"sdCaptureStart", {0}},
        {"sdForceTrigger", {0}},
        {"sdTriggerEnabled", {0}},
        {"sdGetData", {0, 6, 6, Word(ch1.data()), Word(ch2.data()), Word(&control), Word(&trigger), Word(&levels), 0, 0}},
        {"sdGetDataSleep", {Word(&control)}},
        {"sdGetScrollData", {0, Word(&control), Word(&levels), Word(&timing), 0, 0, Word(ch1.data()), Word(ch2.data()), Word(roll1.data()), Word(roll2.data()), 0, 0, 0}},
        {"sdChannelInGND", {28, Word(ch2.data())}},
        {"sdDisplaySampling", {1, 1, 0, 0, 0, Word(&timePerDiv)}},
        {"sdChannelDataBuffer", {Word(&fast), 1, Word(ch2.data()), Word(ch1.data())}},
        {"sdSoftFindTriggerPoint", {50, 0, 128, 0, Word(ch1.data())}},
        {"sdSoftFindTriggerPointCopy", {50, 5120, Word(ch2.data())}},
        {"sdGetDisplayData", {Word(&control), Word(points.data()), Word(ch1.data())}},
        {"sdMainPanelDrawGrid", {Word(dc), Word(&panel)}},
        {"sdDisplayData", {Word(dc), Word(&panel), 1, Word(points.data()), Word(&color)}},
        {"sdDisplayDataXYMode", {Word(dc), Word(&panel), 1, Word(points.data()), Word(points.data())}},
        {"sdAutoset", {0, Word(&control), Word(&channels), Word(&trigger), Word(&levels), 0}},
    };
    for (uint32_t misalign : {4u, 8u, 12u}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(::testing::Message() << row.name << ", stack at 16k + " << misalign);
            FARPROC fn = GetProcAddress(sdk, row.name);
            ASSERT_NE(fn, nullptr);
            int32_t drift = -1;
            double st0 = 0.0;
            const bool returnsDouble = std::string_view(row.name) == "sdDisplaySampling";
            CallStdcallMisaligned(reinterpret_cast<const void *>(fn), row.words.data(),
                                  static_cast<uint32_t>(row.words.size()), misalign, &drift,
                                  returnsDouble ? &st0 : nullptr);
            // The callee popped exactly the words pushed.
            EXPECT_EQ(drift, 0);
        }
    }
    EXPECT_DOUBLE_EQ(timePerDiv, 4e-9);

    SelectObject(dc, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
#endif

}  // namespace
