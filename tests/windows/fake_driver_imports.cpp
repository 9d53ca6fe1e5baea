// The SDK's code is compiled to call the driver DLL through its import slots
// (__imp_<name>, filled by the Windows loader). Tests link that same code
// statically with the fake driver, so the slots are defined here, each holding
// the fake's own function. The functions are declared without their real
// signatures on purpose: only their addresses are taken, and including the
// driver header would mark them dllimport and make each slot point at itself.
#define SDK_FAKE_IMPORT_SLOT(name)   \
    extern "C" void name();          \
    extern "C" {                     \
    void (*__imp_##name)() = &name;  \
    }

SDK_FAKE_IMPORT_SLOT(drvForceTrigger)
SDK_FAKE_IMPORT_SLOT(drvGetCaptureState)
SDK_FAKE_IMPORT_SLOT(drvSetTriggerAndRate)
SDK_FAKE_IMPORT_SLOT(drvSetVoltageAndCoupling)
SDK_FAKE_IMPORT_SLOT(drvSetOffset)
SDK_FAKE_IMPORT_SLOT(drvCaptureStart)
SDK_FAKE_IMPORT_SLOT(drvTriggerEnabled)
SDK_FAKE_IMPORT_SLOT(drvSearchDevice)
SDK_FAKE_IMPORT_SLOT(drvReadChannelLevel)
SDK_FAKE_IMPORT_SLOT(drvSetFilt)
SDK_FAKE_IMPORT_SLOT(drvGetReadParams)
SDK_FAKE_IMPORT_SLOT(drvReadData)
SDK_FAKE_IMPORT_SLOT(drvSetTriggerAndRateEx)
SDK_FAKE_IMPORT_SLOT(drvInitLevelRange)
SDK_FAKE_IMPORT_SLOT(drvGetDeviceVariant)
SDK_FAKE_IMPORT_SLOT(drvPreSetVoltage)
