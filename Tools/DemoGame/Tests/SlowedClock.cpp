// A preloaded library for the picture tests that slows a program's monotonic clock on request, so
// that a phase the program times by that clock (the player's splash screen) lasts as long as a test
// needs to look at it, however loaded the machine is.
//
// QORVA_SLOWED_CLOCK_FILE names a file whose first byte the test writes: while it is '1',
// CLOCK_MONOTONIC advances a hundred times more slowly than the real clock, from the moment the
// first call sees the '1'; any other byte gives the real clock again (a jump forward, never back).
// Without the variable, or when the file cannot be mapped, every call answers the real clock.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr int64_t kSlowdown = 100;

using ClockFunction = int (*)(clockid_t, timespec*);
std::atomic<ClockFunction> gRealClock{nullptr};
const volatile char* gControl = nullptr;
// The real time (nanoseconds) at which the current hold began; 0 while not held.
std::atomic<int64_t> gHoldStart{0};

ClockFunction RealClock()
{
    ClockFunction real = gRealClock.load(std::memory_order_acquire);
    if (real == nullptr)
    {
        real = reinterpret_cast<ClockFunction>(dlsym(RTLD_NEXT, "clock_gettime"));
        gRealClock.store(real, std::memory_order_release);
    }
    return real;
}

// Maps the control file before the program's own code runs.
__attribute__((constructor)) void MapSlowedClockControl()
{
    const char* path = std::getenv("QORVA_SLOWED_CLOCK_FILE");
    if (path == nullptr || *path == 0)
        return;
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    void* page = mmap(nullptr, 1, PROT_READ, MAP_SHARED, file, 0);
    close(file);
    if (page != MAP_FAILED)
        gControl = static_cast<const volatile char*>(page);
}

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }
}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* time)
{
    const ClockFunction real = RealClock();
    if (real == nullptr)
        return -1;
    const int result = real(clock, time);
    if (result != 0 || clock != CLOCK_MONOTONIC || gControl == nullptr)
        return result;
    const int64_t now = Nanoseconds(*time);
    if (*gControl != '1')
    {
        gHoldStart.store(0, std::memory_order_relaxed);
        return result;
    }
    // The first call that sees the hold begins it; a later one reads when it began.
    int64_t start = 0;
    if (gHoldStart.compare_exchange_strong(start, now, std::memory_order_relaxed))
        start = now;
    const int64_t slowed = start + (now - start) / kSlowdown;
    time->tv_sec = time_t(slowed / 1000000000);
    time->tv_nsec = long(slowed % 1000000000);
    return result;
}
