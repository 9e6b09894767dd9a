#pragma once
// The legacy deferred lighting loop (rendering path 2): a base pass writes every object's normals and
// specular power into one target (PREPASSBASE passes, with the G-buffer stencil bits), the deferred
// light passes accumulate the lights into a light buffer, and a final pass draws every object again
// into the camera target reading the light buffer (PREPASSFINAL passes). Objects without such passes
// go to the leftover list the dispatch draws forward. Main thread only; the caller's list is sorted in
// place.

#include "Rendering/RenderLoops/DeferredShadingLoop.h"

class RenderTexture;
struct CullResults;

enum
{
    kLegacyNormalsSpecSlot = 7,
    kLegacyBasePassDepthSlot = 6,
    kLegacyLightBufferSlot = 8
};

// Keys 1 to 7 of the deferred order, then the larger sort distance first, equal distances by the
// larger secondary order first.
bool LegacyDeferredObjectOrder(const RenderObjectEntry& a, const RenderObjectEntry& b, const RenderNode* nodes, bool distanceSort);
// The sub-shader an entry draws its PREPASS passes with: its own (when not 0x7FFF or 0xFFFF), else the
// shader's sub-shader for the legacy deferred path; -1 when none.
int LegacyDeferredSubShader(const RenderObjectEntry& entry);

void DoLegacyDeferredLoop(RenderLoopContext& context, RenderObjectList& opaque, RenderObjectList& leftovers, CullResults& results,
                          RenderTexture*& outDepthTexture, RenderTexture*& outDepthNormalsTexture, bool& outFlag);
