/*
 * Reduces an adapter's three byte counts to one figure in MB. GetVideoMemoryMB queries through the
 * gAdapterMemoryQuery pointer, converts the sizes, and goes on to the registry and then a fixed 64
 * when they give nothing. The pointer is shared by all callers, so install a query before other
 * threads ask.
 */
#include "GfxDevice/VideoMemory.h"

#include "GfxDevice/GfxDevicePlatform.h"

#include "Platform/Windows/RendererQuery.h"

namespace
{
constexpr HRESULT kFailure = static_cast<HRESULT>(0x80004005u); // E_FAIL

HRESULT QueryCurrentRenderer(HMONITOR, uint64_t* dedicatedVideo, uint64_t* dedicatedSystem, uint64_t* sharedSystem)
{
    PlatformRendererMemory memory;
    if (!PlatformQueryCurrentRendererMemory(memory))
        return kFailure;
    // A unified-memory renderer (integrated or software) shares the system's memory.
    *dedicatedVideo = memory.unified ? 0 : memory.videoMemoryBytes;
    *dedicatedSystem = 0;
    *sharedSystem = memory.unified ? memory.videoMemoryBytes : 0;
    return 0;
}

AdapterMemoryQuery gAdapterMemoryQuery = QueryCurrentRenderer;
} // namespace

void SetAdapterMemoryQuery(AdapterMemoryQuery query)
{
    // Null puts the default back, so the pointer can be called without a test.
    gAdapterMemoryQuery = query != nullptr ? query : QueryCurrentRenderer;
}

HRESULT QueryDxgiAdapterMemory(HMONITOR monitor, uint64_t* dedicatedVideo, uint64_t* dedicatedSystem, uint64_t* sharedSystem)
{
    *dedicatedVideo = *dedicatedSystem = *sharedSystem = 0;
    HRESULT result = gAdapterMemoryQuery(monitor, dedicatedVideo, dedicatedSystem, sharedSystem);
    // A query may have written some sizes before it failed.
    if (result != 0)
        *dedicatedVideo = *dedicatedSystem = *sharedSystem = 0;
    return result;
}

int VideoMemoryFromAdapterSizes(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem)
{
    // Shifting by 20 gives whole MB, by 21 half of that: 256 MB dedicated with 4096 MB shared
    // gives 256 + 2048 = 2304, while 512 MB or more gets nothing added. Less than 1 MB counts as
    // none.
    const uint64_t video = dedicatedVideo >> 20;
    if (video != 0)
        return static_cast<int>(video < 512 ? video + (sharedSystem >> 21) : video);
    if ((dedicatedSystem >> 20) != 0)
        return static_cast<int>(dedicatedSystem >> 20);
    return static_cast<int>(sharedSystem >> 20);
}

int GetVideoMemoryMB(HMONITOR monitor, const char** source)
{
    uint64_t dedicatedVideo, dedicatedSystem, shared;
    if (QueryDxgiAdapterMemory(monitor, &dedicatedVideo, &dedicatedSystem, &shared) == 0)
    {
        int mb = VideoMemoryFromAdapterSizes(dedicatedVideo, dedicatedSystem, shared);
        // A successful query that comes to 0 MB falls through to the registry, as a failure does.
        if (mb != 0)
        {
            if (source != nullptr)
                *source = "DXGI";
            return mb;
        }
    }
    int mb = GetGfxRegistryVideoMemoryMB();
    if (mb != 0)
    {
        if (source != nullptr)
            *source = "registry";
        return mb;
    }
    if (source != nullptr)
        *source = "fallback";
    return 64;
}
