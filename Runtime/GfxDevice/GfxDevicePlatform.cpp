#include "GfxDevice/GfxDevicePlatform.h"

#include <chrono>

double GetGfxTimeSeconds()
{
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool IsVRDeviceActive()
{
    return false;
}

void ForwardVREvent(int, int)
{
}
