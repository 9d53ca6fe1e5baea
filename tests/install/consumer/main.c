#include <stdio.h>

/* Installed, the header is found by its plain name and by the project prefix. */
#include <SDKVarnokDLL/sdk_api.h>
#include "sdk_api.h"

int main(void) {
    /* The records and their named values come with the installed header. */
    ControlData control = {SDK_TRIGGER_SOURCE_CH1, SDK_CAPTURE_BOTH, 5, 50, SDK_BUFFER_SIZE_SHORT,
                           SDK_ALT_TRIGGER_OFF};
    printf("consumer: search %u, bufferSize %u\n", (unsigned)sdSearchDevice(0),
           (unsigned)control.bufferSize);
    return 0;
}
