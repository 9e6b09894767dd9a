// libFuzzer target over the particle system's stored forms (both streamed byte orders and the type
// tree with the field-by-name reader), the probe particles_tests runs over the corpus in every
// build. Built in fuzzing builds only:
//   scripts/fuzz.sh particle_system 60
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Particles/Tests/ParticleSystemFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        StartFuzzing();
        InitializeParticleSystemFuzzing();
        return true;
    }();
    (void)started;
    ProbeParticleSystemBytes(data, size);
    return 0;
}
