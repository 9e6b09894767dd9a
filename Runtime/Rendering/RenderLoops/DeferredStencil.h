#pragma once
// The stencil bits the deferred loops share: the G-buffer (and the legacy base pass) marks every pixel
// of a deferred object, whether it is neither lightmapped nor probe lit, whether it lies beyond the
// shadow distance and which excluded light layer it is on; the light and probe volume passes test
// them and use bit 4 as scratch.

#include <cstdint>

class CameraLightList;

enum DeferredStencilBits
{
    kDeferredStencilObject = 0x80,        // the pixel belongs to a deferred object
    kDeferredStencilNotLightmapped = 0x40, // no static lightmap and not lit by light probes
    kDeferredStencilBeyondShadows = 0x20,  // the object lies beyond the shadow distance
    kDeferredStencilVolumeScratch = 0x10,  // the volume pre-passes' bit
    kDeferredStencilLayerBits = 0x0F       // one bit per excluded light layer (at most four)
};
enum { kMaxLightLayerStencilBits = 4 };

// Layer -> its light-layer stencil bit (0 for none). The first four layers, in layer order, that some
// light of the view excludes get bits 0 to 3; a fifth excluded layer gets none (its objects are lit by
// every light, also by those that exclude it).
struct LightLayerStencilTable
{
    uint8_t bits[32] = {};
    uint32_t mask = 0;          // the layers that have a bit
    int excludedLayerCount = 0; // every layer some light excludes, with a bit or not
};

void BuildLightLayerStencilTable(const CameraLightList& lights, LightLayerStencilTable& out);
void BuildLightLayerStencilTable(const uint32_t* cullingMasks, int count, LightLayerStencilTable& out);
// The stencil bits of the layers the culling mask excludes that have a bit; 0 for a mask of -1.
uint32_t GetLightExcludedStencilBits(uint32_t cullingMask, const LightLayerStencilTable& table);

// The G-buffer stencil reference of an object (before its shader pass's own reference is or-ed in).
inline uint32_t GBufferStencilReference(bool notLightmapped, bool nearShadows, int layer, const LightLayerStencilTable& table)
{
    uint32_t reference = kDeferredStencilObject;
    if (notLightmapped)
        reference |= kDeferredStencilNotLightmapped;
    if (!nearShadows)
        reference |= kDeferredStencilBeyondShadows;
    return reference | table.bits[layer & 31];
}
