#include "Web/Cloud/CloudTime.h"

#include <atomic>
#include <time.h>

namespace
{
std::atomic<uint64_t (*)()> gSource{nullptr};
}

uint64_t GetUnixTimeMs()
{
    if (uint64_t (*source)() = gSource.load())
        return source();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

void SetUnixTimeSource(uint64_t (*source)()) { gSource.store(source); }
