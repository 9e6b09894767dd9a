#pragma once
// The table of the replay program's fuzz targets (FuzzReplayMain.cc). The build writes it
// (qorva_finish_fuzz_replays in cmake/Qorva.cmake): each target's fuzzer file is compiled with its
// libFuzzer entry points renamed after the target.
#include <cstddef>
#include <cstdint>

struct FuzzReplayTarget
{
    const char* name;                              // the <name> of fuzz_<name>
    int (*testOneInput)(const uint8_t*, size_t);   // its LLVMFuzzerTestOneInput
    int (*initialize)(int*, char***);              // its LLVMFuzzerInitialize, or null
};

extern const FuzzReplayTarget kFuzzReplayTargets[];
extern const size_t kFuzzReplayTargetCount;
