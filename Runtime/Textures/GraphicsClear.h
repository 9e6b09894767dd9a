#pragma once
// Clearing the bound render target. A device that cannot clear part of a target (or that asks to
// clear by drawing) gets a full-viewport quad drawn with the built-in clear shader instead.

#include "Math/Color.h"

#include <cstdint>

class GfxDevice;
struct ShaderPassContext;

// Clears colour (flag 1), depth (2) and stencil (4) of the bound target on the calling thread's
// device, by drawing when the device's capabilities ask for it.
void GraphicsClear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil, ShaderPassContext& context);

// Draws one quad over the viewport with pass (flags & 7) of the clear shader's active sub-shader
// (which must have 8 passes); the device's wireframe state and matrices are restored afterwards.
// Depth and stencil are what the pass writes.
void ClearByDrawingQuad(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil,
                        ShaderPassContext& context);
