/*
 * Gathers the layers that at least one light's culling mask leaves out, gives them stencil bits in
 * ascending layer order, and uses the same table to turn a single mask back into those bits.
 */
#include "Rendering/RenderLoops/DeferredStencil.h"

#include "Rendering/Lighting/LightCulling.h"

void BuildLightLayerStencilTable(const CameraLightList& lights, LightLayerStencilTable& out)
{
    // Lights without data are skipped, so they cannot exclude a layer.
    dynamic_array<uint32_t> masks(kMemTempAlloc);
    for (const CameraLight& light : lights.lights)
        if (light.data != nullptr)
            masks.push_back(light.cullingMask);
    BuildLightLayerStencilTable(masks.data(), (int)masks.size(), out);
}

void BuildLightLayerStencilTable(const uint32_t* cullingMasks, int count, LightLayerStencilTable& out)
{
    out = LightLayerStencilTable();
    uint32_t excluded = 0;
    for (int i = 0; i < count; ++i)
        excluded |= ~cullingMasks[i];
    int next = 0;
    for (int layer = 0; layer < 32; ++layer)
    {
        if ((excluded & (1u << layer)) == 0)
            continue;
        ++out.excludedLayerCount;
        if (next >= kMaxLightLayerStencilBits)
            continue;
        // Masks 0xFFFFFFF7 and 0xFFFFFDFF exclude layers 3 and 9, so bits[3] becomes 1 and bits[9]
        // becomes 2.
        out.bits[layer] = (uint8_t)(1u << next++);
        out.mask |= 1u << layer;
    }
}

uint32_t GetLightExcludedStencilBits(uint32_t cullingMask, const LightLayerStencilTable& table)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint32_t bits = 0;
    const uint32_t excluded = ~cullingMask & table.mask;
    for (int layer = 0; layer < 32; ++layer)
        if ((excluded & (1u << layer)) != 0)
            bits |= table.bits[layer];
    return bits;
}
