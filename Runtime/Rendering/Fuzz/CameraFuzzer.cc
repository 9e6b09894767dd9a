// libFuzzer target over the camera's three stored forms (both streamed byte orders and the type
// tree with the field-by-name reader), the same probe the corpus test of rendering_tests runs.
// Not part of the build (.cc is not globbed); scripts/fuzz.sh camera runs it where the fuzz
// targets are wired, else link it with the engine's libraries (QORVA_FUZZ build) and run:
//   ./camera_fuzzer -max_total_time=60 Runtime/Rendering/Tests/Data/Fuzz/camera
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Rendering/Tests/CameraFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        InitializeCameraFuzzing();
        return true;
    }();
    (void)started;
    ProbeCameraBytes(data, size);
    return 0;
}
