/* The public header compiles as C89 and its calls link from C: a table read,
 * a session opened on the simulated device, one frame taken and measured. */
#include <stdio.h>
#include <stdlib.h>

#include <SDKVarnokDLL/sdk_session.h>

/* Returns 0 only when each checked call succeeds, and 1 at the first that fails, so a test runner
   can go by the exit code. Variables are declared ahead of the statements, as C89 requires. */
int main(void) {
    SesChoice choice;
    SesOpenOptions options;
    SesSettings settings;
    SesFrameInfo info;
    SesMeasurement measurement;
    SesStatus status;
    SesSession *session = NULL;
    int32_t count;

    count = sesChoiceCount(SES_SETTING_VOLTS_PER_DIV);
    if (sesGetChoice(SES_SETTING_VOLTS_PER_DIV, 5, &choice) != SES_OK) return 1;

    /* A local struct starts with indeterminate values, so its fields are set before sesOpen reads
       them. */
    options.size = sizeof options;
    options.device = 0;
    options.reserved = 0;
    options.timing = SES_TIMING_DEVICE;
    options.reserved2 = 0;
    if (sesOpen(&options, &session, &status) != SES_OK) {
        printf("%s: %s\n", sesStatusName(status.code), status.message);
        return 1;
    }
    sesDefaultSettings(&settings);
    settings.channels[0].voltsPerDiv = choice.number;
    /* The || stops at the first failure, so no frame is taken with refused settings and status
       describes the call that failed. */
    if (sesSetSettings(session, &settings, &status) != SES_OK ||
        sesAcquire(session, 0.0, &status) != SES_OK) {
        printf("%s: %s\n", sesStatusName(status.code), status.message);
        sesClose(session, NULL);
        return 1;
    }
    info.size = sizeof info;
    measurement.size = sizeof measurement;
    if (sesFrameInfo(session, &info) != SES_OK ||
        sesMeasure(session, 0, &measurement, &status) != SES_OK) {
        sesClose(session, NULL);
        return 1;
    }
    /* The casts match %d and %lu, as C89's printf has no formats for fixed-width integers. */
    printf("%s %d choices, %s; frame of %lu samples, %d measured\n",
           sesSettingName(SES_SETTING_VOLTS_PER_DIV), (int)count, choice.label,
           (unsigned long)info.recordLength, (int)measurement.samples);
    return sesClose(session, &status) == SES_OK ? 0 : 1;
}
