// libFuzzer target over the light-probe asset's streamed forms (both byte orders), with walks
// through whatever tetrahedralization was kept; the same probe the corpus test of rendering_tests
// runs in every build. Built in fuzzing builds only:
//   scripts/fuzz.sh light_probes 60
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Rendering/Tests/CameraFuzzing.h"
#include "Rendering/Tests/LightProbesFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = [] {
        StartFuzzing();
        // The rendering classes, as the camera's target registers them.
        InitializeCameraFuzzing();
        return true;
    }();
    (void)started;
    ProbeLightProbesBytes(data, size);
    return 0;
}
