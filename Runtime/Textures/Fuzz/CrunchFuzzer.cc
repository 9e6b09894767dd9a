// libFuzzer target over DecrunchTextureData (the probe of Tests/CrunchFuzzing.cpp, which the corpus
// test of textures_tests replays in every build). Built in fuzzing builds only:
//   scripts/fuzz.sh crunch 60
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Textures/Tests/CrunchFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzing({.mainThread = false});
    ProbeCrunchBytes(data, size);
    return 0;
}
