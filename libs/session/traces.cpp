// The screen's traces of a frame.
//
// - At time bases 0..9 the reconstruction needs a 10240-sample trace with the
//   trigger at hTriggerPos percent of it. With the soft trigger the long
//   record gets there through sdSoftFindTriggerPoint; without it, through
//   sdSoftFindTriggerPointCopy at the device's own trigger sample (hTriggerPos
//   percent of 32768), which cuts the same window around it.
// - A reconstructed trace (time bases 0..9) keeps its trigger sample at
//   hTriggerPos percent of 10240 entries, also where it holds 32768 (0..4), so
//   it is decimated as a 10240-sample record; so is the trace that the
//   software trigger aligned.
// - The X-Y figure's 501 points are spread evenly over each channel's whole
//   calibrated frame: an X-Y figure has no time axis, and the frame holds
//   every sample both channels took together.
#include "session/choices.h"
#include "session/session_state.h"

namespace ses {

Outcome BuildTraces(SesSession &s) {
    FrameState &f = s.frame;
    if (!f.valid) return Fail(SES_ERR_STATE, "no frame: acquire one first");
    const SesSettings &st = f.settings;
    const SesRecords &r = f.records;
    for (int ch = 0; ch < 2; ++ch) {
        // A grounded channel shows its ground line, the frame as well.
        if (st.channels[ch].coupling == SES_COUPLING_GND) {
            sdChannelInGND(r.zeroLevel[ch], f.codes[ch].data());
        }
        f.traces[ch] = f.codes[ch];
    }

    ControlData control = r.control;
    const bool longRecord = st.recordLength == SDK_LONG_RECORD_SAMPLES;
    const bool fast = r.timeDiv <= kLastReconstructedTimeDiv;
    f.softTriggerApplied = false;
    f.softTriggerIndex = 0;
    if (longRecord && st.softTrigger) {
        const int source = st.triggerSource;
        const int32_t level = 255 - static_cast<int32_t>(r.triggerLevelCode);
        f.softTriggerIndex = sdSoftFindTriggerPoint(control.hTriggerPos, 0, level,
                                                    RowOf(SES_SETTING_SLOPE, st.slope)->word,
                                                    f.traces[source].data());
        sdSoftFindTriggerPointCopy(control.hTriggerPos, f.softTriggerIndex,
                                   f.traces[1 - source].data());
        f.softTriggerApplied = true;
        control.bufferSize = SDK_BUFFER_SIZE_SHORT;
    } else if (longRecord && fast) {
        const uint16_t triggerSample =
            static_cast<uint16_t>(TriggerSampleOf(control.hTriggerPos, SDK_LONG_RECORD_SAMPLES));
        for (auto &trace : f.traces) {
            sdSoftFindTriggerPointCopy(control.hTriggerPos, triggerSample, trace.data());
        }
        control.bufferSize = SDK_BUFFER_SIZE_SHORT;
    }

    ControlData display = control;
    if (fast) display.bufferSize = SDK_BUFFER_SIZE_SHORT;
    const uint16_t mode = RowOf(SES_SETTING_INTERPOLATION, st.interpolation)->word;
    std::vector<uint16_t> rebuilt(SDK_FRAME_BUFFER_WORDS, 0);
    for (int ch = 0; ch < 2; ++ch) {
        f.display[ch].fill(0);
        if (!st.channels[ch].enabled) continue;
        sdChannelDataBuffer(&control, mode, rebuilt.data(), f.traces[ch].data());
        sdGetDisplayData(&display, f.display[ch].data(), rebuilt.data());
        f.traces[ch] = rebuilt;
    }
    // sdChannelDataBuffer's result: 32768 entries at time bases 0..4, 10240 at
    // 5..9, the record (as control says) above.
    f.traceEntries = r.timeDiv <= 4   ? SDK_LONG_RECORD_SAMPLES
                     : fast           ? SDK_SHORT_RECORD_SAMPLES
                                      : RecordSamples(control);

    const uint32_t n = f.recordLength;
    for (uint32_t k = 0; k < SDK_XY_POINTS; ++k) {
        const uint32_t index = 2 + k * (n - 3) / (SDK_XY_POINTS - 1);
        f.xy[0][k] = f.codes[0][index];
        f.xy[1][k] = f.codes[1][index];
    }
    f.tracesBuilt = true;
    return Outcome::Ok();
}

}  // namespace ses
