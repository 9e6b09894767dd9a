#include "Objects/Startup/ProcessStartState.h"

#include "Foundation/Threads/Thread.h"

#include <ctime>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace
{
ProcessorFeatureFlags ReadProcessorFeatureFlags()
{
    ProcessorFeatureFlags flags = {0, 0};
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax, ebx, ecx, edx;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    {
        flags.edx = edx;
        flags.ecx = ecx;
    }
#endif
    return flags;
}

struct ProcessStartState
{
    ProcessStartState() : processorFlags(ReadProcessorFeatureFlags())
    {
        // The thread that runs static initialisation; the core services record it again later.
        if (Thread::mainThreadId == 0)
            Thread::mainThreadId = Thread::GetCurrentThreadID();
        SeedScriptingRand(scriptingRand, (uint64_t)std::time(nullptr));
    }
    Rand scriptingRand;
    ProcessorFeatureFlags processorFlags;
};

ProcessStartState& State()
{
    static ProcessStartState state;
    return state;
}

// Established during static initialisation, not on first use.
[[maybe_unused]] ProcessStartState& gStateAtStart = State();
}  // namespace

Rand& GetScriptingRand() { return State().scriptingRand; }

void SeedScriptingRand(Rand& rand, uint64_t timeInSeconds) { rand.SetSeed((uint32_t)timeInSeconds); }

const ProcessorFeatureFlags& GetProcessorFeatureFlags() { return State().processorFlags; }
