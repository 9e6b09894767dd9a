// libFuzzer target over the stored lightmap settings with their real-time GI scene mapping: the
// input is read by one of the three readers (length % 3, Serialization/Fuzz/FuzzObjectTransfer.h),
// then every lookup of the mapping runs over every stored system, renderer, atlas and terrain
// block, the mapping is appended to a copy of itself and each scene range cut out again, and the
// settings are written back. Seeds: the settings goldens of rendering_tests.
#include "Foundation/Fuzz/FuzzStartUp.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Tests/CameraFuzzing.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"

#include <cstddef>
#include <cstdint>

namespace
{
void WalkMapping(const EnlightenSceneMapping& mapping, uint32_t& sink)
{
    for (size_t i = 0; i < mapping.m_Systems.size(); ++i)
    {
        const EnlightenSystemInformation& system = mapping.m_Systems[i];
        sink += mapping.GetRendererCountOfSystem(int32_t(i));
        if (const EnlightenRendererInformation* renderer = mapping.GetRendererOfSystem(int32_t(i)))
            sink += uint32_t(renderer->systemId);
        if (const EnlightenSystemAtlasInformation* atlas = mapping.GetSystemAtlas(&system))
            sink += uint32_t(atlas->atlasSize);
        sink += uint32_t(mapping.GetSystemIndex(system.inputSystemHash));
        if (mapping.GetSystemAtlasOfInputSystem(system.inputSystemHash) != nullptr)
            ++sink;
        int32_t x = 0, y = 0;
        Vector4f st;
        if (mapping.GetTerrainChunkCounts(x, y, system.inputSystemHash))
            sink += uint32_t(x + y);
        for (const EnlightenRendererInformation& renderer : mapping.m_Renderers)
            if (mapping.GetTerrainChunkUVST(st, renderer.renderer.GetInstanceID(), system.inputSystemHash))
                sink += uint32_t(st.x * 16.0f);
    }
    for (const EnlightenRendererInformation& renderer : mapping.m_Renderers)
    {
        const int32_t id = renderer.renderer.GetInstanceID();
        if (mapping.GetRenderer(id) != nullptr)
            ++sink;
        sink += uint32_t(mapping.GetInputSystemHash(id).IsValid()) + uint32_t(mapping.GetInstanceHash(id).IsValid());
        int32_t first = 0, x = 0, y = 0;
        if (mapping.GetTerrainChunks(id, first, &x, &y))
            sink += uint32_t(first + x + y);
    }
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    mapping.GetProbesetHashes(hashes);
    sink += uint32_t(hashes.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const bool started = [] {
        StartFuzzing();
        InitializeCameraFuzzing();
        return true;
    }();
    (void)started;
    LightmapSettings* settings = NewObject<LightmapSettings>();
    settings->Reset();
    FuzzReadObject(*settings, bytes, size);
    uint32_t sink = 0;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    WalkMapping(mapping, sink);
    // The mapping appended to a copy of itself (as an additive load does), then each range cut.
    EnlightenSceneMapping merged = mapping;
    merged.SetSingleSceneRange(1);
    merged.Append(2, mapping);
    WalkMapping(merged, sink);
    for (const int32_t scene : {2, 1})
    {
        const int32_t range = merged.FindSceneRange(scene);
        if (range >= 0)
            sink += uint32_t(merged.RemoveScene(range).second);
    }
    WalkMapping(merged, sink);
    sink += settings->HasLightProbes() ? 1u : 0u;
    const Vector4f decode = settings->GetLightmapDecodeValues();
    sink += uint32_t(decode.x);
    volatile uint32_t kept = sink;
    (void)kept;
    FuzzWriteObject(*settings);
    DestroySingleObject(settings);
    return 0;
}
