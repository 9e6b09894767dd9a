/*
 * Measures elapsed seconds with the performance counter, or with timeGetTime where that counter is
 * unavailable; the first call chooses the source and fixes the start.
 */
#include "Input/PlatformTime.h"

#include "Platform/Windows/WinKernel.h"

#include <cstdint>

namespace
{
bool gHasPerformanceCounter = false;
double gSecondsPerTick = 0.0;
int64_t gStartTicks = -1;

int64_t CurrentTicks()
{
    if (gHasPerformanceCounter)
    {
        int64_t counter = 0;
        QueryPerformanceCounter(&counter);
        return counter;
    }
    return timeGetTime();
}
} // namespace

double GetPlatformTimeSeconds()
{
    if (gStartTicks == -1)
    {
        int64_t frequency = 0;
        gHasPerformanceCounter = QueryPerformanceFrequency(&frequency) && frequency > 0;
        // A timeGetTime tick is one millisecond.
        gSecondsPerTick = gHasPerformanceCounter ? 1.0 / static_cast<double>(frequency) : 0.001;
        // Comes last because CurrentTicks reads the flag set above.
        gStartTicks = CurrentTicks();
    }
    return static_cast<double>(CurrentTicks() - gStartTicks) * gSecondsPerTick;
}
