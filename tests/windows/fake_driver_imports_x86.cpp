// The 32-bit form of fake_driver_imports.cpp. On x86 a __stdcall function's
// symbol carries its argument bytes (_drvReadData@32) and so does its import
// slot (__imp__drvReadData@32), which no C++ identifier can spell: the slots
// and the fake's functions are named here by their assembler names.
#define SDK_FAKE_IMPORT_SLOT(name, bytes)                                           \
    extern "C" void name##_fake() __asm__("_" #name "@" #bytes);                    \
    extern "C" {                                                                    \
    [[gnu::used]] void (*name##_slot)() __asm__("__imp__" #name "@" #bytes) = &name##_fake; \
    }

SDK_FAKE_IMPORT_SLOT(drvForceTrigger, 4)
SDK_FAKE_IMPORT_SLOT(drvGetCaptureState, 8)
SDK_FAKE_IMPORT_SLOT(drvSetTriggerAndRate, 12)
SDK_FAKE_IMPORT_SLOT(drvSetVoltageAndCoupling, 24)
SDK_FAKE_IMPORT_SLOT(drvSetOffset, 24)
SDK_FAKE_IMPORT_SLOT(drvCaptureStart, 4)
SDK_FAKE_IMPORT_SLOT(drvTriggerEnabled, 4)
SDK_FAKE_IMPORT_SLOT(drvSearchDevice, 4)
SDK_FAKE_IMPORT_SLOT(drvReadChannelLevel, 12)
SDK_FAKE_IMPORT_SLOT(drvSetFilt, 16)
SDK_FAKE_IMPORT_SLOT(drvGetReadParams, 12)
SDK_FAKE_IMPORT_SLOT(drvReadData, 32)
SDK_FAKE_IMPORT_SLOT(drvSetTriggerAndRateEx, 32)
SDK_FAKE_IMPORT_SLOT(drvInitLevelRange, 4)
SDK_FAKE_IMPORT_SLOT(drvGetDeviceVariant, 4)
SDK_FAKE_IMPORT_SLOT(drvPreSetVoltage, 20)
