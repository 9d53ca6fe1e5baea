/*
 * Interface of the driver library DSOVarnokUSB, which does all USB traffic.
 *
 * The SDK calls these sixteen operations and nothing else of the driver. On
 * Windows the library exports them by ordinal only (DSOVarnokUSB.def); the
 * ordinal of each stands beside it. Every operation takes the device number
 * first; results are 16-bit. ControlData and LevelData cross this interface by
 * pointer, so their layout (sdk_records.h) binds the driver as well. While the
 * trigger-and-rate operations and drvReadData run, ControlData.bufferSize
 * holds the driver's record code: 0 for 10240 samples, 3 for 32768.
 */
#ifndef SDK_VARNOK_DSO_DRIVER_H
#define SDK_VARNOK_DSO_DRIVER_H

#include <stdint.h>

#include <SDKVarnokDLL/sdk_records.h>

#if defined(_WIN32)
#if defined(DRV_BUILDING_LIBRARY)
#define DRV_API __declspec(dllexport)
#else
#define DRV_API __declspec(dllimport)
#endif
#define DRV_CALL __stdcall
#else
#if defined(DRV_BUILDING_LIBRARY)
#define DRV_API __attribute__((visibility("default")))
#else
#define DRV_API
#endif
#define DRV_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Record codes of ControlData.bufferSize as the driver sees them. */
#define DRV_RECORD_CODE_SHORT 0u /* 10240 samples */
#define DRV_RECORD_CODE_LONG 3u  /* 32768 samples */

/* Capture states in the low 16 bits of drvGetCaptureState's result. */
#define DRV_CAPTURE_WAITING 0u /* not triggered yet */
#define DRV_CAPTURE_RUNNING 1u /* capture under way */
/* any other value: frame complete */

/*  1 */ DRV_API uint16_t DRV_CALL drvForceTrigger(uint16_t device);
/*  2 */ DRV_API uint16_t DRV_CALL drvGetCaptureState(uint16_t device, uint32_t *captureState);
/*  3 */ DRV_API uint16_t DRV_CALL drvSetTriggerAndRate(uint16_t device, uint16_t triggerSetting,
                                                        ControlData *control);
/*  4 */ DRV_API uint16_t DRV_CALL drvSetVoltageAndCoupling(uint16_t device, uint16_t ch1VoltDiv,
                                                            uint16_t ch2VoltDiv,
                                                            uint16_t ch1Coupling,
                                                            uint16_t ch2Coupling,
                                                            uint16_t triggerSource);
/*  5 */ DRV_API uint16_t DRV_CALL drvSetOffset(uint16_t device, LevelData *levels,
                                                uint16_t ch1VoltDiv, uint16_t ch2VoltDiv,
                                                uint16_t triggerSource, uint32_t offsetArg);
/*  6 */ DRV_API uint16_t DRV_CALL drvCaptureStart(uint16_t device);
/*  7 */ DRV_API uint16_t DRV_CALL drvTriggerEnabled(uint16_t device);
/*  8 */ DRV_API uint16_t DRV_CALL drvSearchDevice(uint16_t device);
/* Fills buffer (length words) with byte values, two per calibration word, high
 * byte first. Low 16 bits 0 = failure. */
/*  9 */ DRV_API uint16_t DRV_CALL drvReadChannelLevel(uint16_t device, uint16_t *buffer,
                                                       uint16_t length);
/* 13 */ DRV_API uint16_t DRV_CALL drvSetFilt(uint16_t device, uint16_t filt0, uint16_t filt1,
                                              uint16_t filt2);
/* 14 */ DRV_API uint16_t DRV_CALL drvGetReadParams(uint16_t device, uint32_t *readParam1,
                                                    uint32_t *readParam2);
/* Writes each channel's raw frame: 10240 words when control->bufferSize holds
 * 0, 32768 when it holds 3. */
/* 16 */ DRV_API uint16_t DRV_CALL drvReadData(uint16_t device, uint16_t *ch1Buffer,
                                               uint16_t *ch2Buffer, ControlData *control,
                                               LevelData *levels, uint32_t captureState,
                                               uint32_t readParam1, uint32_t readParam2);
/* 22 */ DRV_API uint16_t DRV_CALL drvSetTriggerAndRateEx(uint16_t device,
                                                          uint16_t triggerSetting,
                                                          ControlData *control, uint16_t filt2,
                                                          uint16_t extra1, uint16_t extra2,
                                                          uint16_t extra3, uint16_t extra4);
/* 23 */ DRV_API uint16_t DRV_CALL drvInitLevelRange(uint16_t device);
/* Low 16 bits 1 select drvSetTriggerAndRateEx over drvSetTriggerAndRate. */
/* 25 */ DRV_API uint16_t DRV_CALL drvGetDeviceVariant(uint16_t device);
/* Called just before drvSetVoltageAndCoupling. */
/* 28 */ DRV_API uint16_t DRV_CALL drvPreSetVoltage(uint16_t device, uint16_t reserved1,
                                                    uint16_t reserved2, uint16_t ch1VoltDiv,
                                                    uint16_t ch2VoltDiv);

#ifdef __cplusplus
}
#endif

#endif /* SDK_VARNOK_DSO_DRIVER_H */
