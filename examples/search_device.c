/* Looks for scope device 0 and prints what the driver answered. */
#include <stdio.h>

#include <SDKVarnokDLL/sdk_api.h>

int main(void) {
    uint16_t found = sdSearchDevice(0);
    printf("sdSearchDevice(0) = %u (%s)\n", (unsigned)found, found ? "device found" : "no device");
    return 0;
}
