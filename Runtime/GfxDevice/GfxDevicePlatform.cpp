#include "GfxDevice/GfxDevicePlatform.h"

#include <chrono>
#include <unistd.h>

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

int GetGfxProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}
