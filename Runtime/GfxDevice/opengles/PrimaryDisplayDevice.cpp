// The vendor and device ids of the primary display adapter, read from its device-id text.
#include "Platform/Windows/WinDisplay.h"

#include <cstdio>
#include <cstring>

// Walks the display adapters up to the primary one and parses the hexadecimal numbers after VEN_
// and DEV_; an output stays 0 when its tag or a primary adapter is missing.
void GetPrimaryDisplayDeviceIds(int& vendorId, int& deviceId)
{
    vendorId = 0;
    deviceId = 0;
    DISPLAY_DEVICEA device{};
    device.cb = sizeof(device);
    for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i)
    {
        if ((device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) == 0)
            continue;
        unsigned value = 0;
        // VEN_1234 is read as hexadecimal 0x1234, giving 4660.
        if (const char* ven = std::strstr(device.DeviceID, "VEN_"); ven && std::sscanf(ven, "VEN_%x", &value) == 1)
            vendorId = static_cast<int>(value);
        if (const char* dev = std::strstr(device.DeviceID, "DEV_"); dev && std::sscanf(dev, "DEV_%x", &value) == 1)
            deviceId = static_cast<int>(value);
        return;
    }
}
