#pragma once
// State that static initialisation leaves for the rest of the process: the scripting random
// generator seeded from the start time, the main thread's id, and the processor's feature flags.

#include "Foundation/Random/Rand.h"

#include <cstdint>

// The scripting layer's generator, seeded once from the time in seconds at process start.
Rand& GetScriptingRand();
// Word 0 is the low 32 bits of the time, each further word the previous times 1812433253 plus 1.
void SeedScriptingRand(Rand& rand, uint64_t timeInSeconds);

// The processor-identification feature words (leaf 1: edx and ecx), read once at process start.
struct ProcessorFeatureFlags
{
    uint32_t edx;
    uint32_t ecx;
};
const ProcessorFeatureFlags& GetProcessorFeatureFlags();
