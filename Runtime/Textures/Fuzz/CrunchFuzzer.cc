// libFuzzer target over DecrunchTextureData (the probe of Tests/CrunchFuzzing.cpp, which the corpus
// test replays too). Not part of the build (.cc is not globbed); where the fuzz targets are wired,
// scripts/fuzz.sh crunch runs it, else with clang:
//   clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I. -IRuntime Runtime/Textures/Fuzz/CrunchFuzzer.cc \
//     Runtime/Textures/Tests/CrunchFuzzing.cpp \
//     $(find Runtime/Textures Runtime/Foundation -name '*.cpp' -not -path '*/Tests/*') \
//     Runtime/Math/ColorUtility.cpp Runtime/Math/ColorSpaceConversion.cpp -lrt -ldw -o crunch_fuzzer
//   ./crunch_fuzzer -close_fd_mask=3 -max_total_time=60 Runtime/Textures/Tests/Data/Fuzz/crunch
#include "Foundation/Memory/MemoryManager.h"
#include "Textures/Tests/CrunchFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        InitializeMemoryManager();
        return true;
    }();
    (void)started;
    ProbeCrunchBytes(data, size);
    return 0;
}
