// libFuzzer target over the camera's three stored forms (both streamed byte orders and the type
// tree with the field-by-name reader), the same probe the corpus test of rendering_tests runs in
// every build. Built in fuzzing builds only:
//   scripts/fuzz.sh camera 60
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Rendering/Tests/CameraFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        StartFuzzing();
        InitializeCameraFuzzing();
        return true;
    }();
    (void)started;
    ProbeCameraBytes(data, size);
    return 0;
}
