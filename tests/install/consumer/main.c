#include <stdio.h>

#include "sdk_api.h"

int main(void) {
    ControlData control = {0, 2, 5, 50, 10, 0};
    printf("consumer: search %u, bufferSize %u\n", (unsigned)sdSearchDevice(0),
           (unsigned)control.bufferSize);
    return 0;
}
