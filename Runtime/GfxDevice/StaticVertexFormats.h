#pragma once
// Layouts built from a vertex channel mask with the default channel formats, and the lookup that
// completes the engine's static vertex-format requests through the main device's declarations.

#include "GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// Every channel of the mask in stream 0 at consecutive offsets in channel order (position and
// normal 3 floats, colour 4 bytes, texture coordinates 2 floats, tangent 4 floats); other
// channels are zero. Returns the stride.
uint32_t CalculateDefaultVertexChannelLayout(uint32_t channelMask, VertexChannelsLayout& layout);

// The declaration of a mask's default layout on the main device; null without a device.
const void* ResolveStaticVertexFormat(uint32_t channelMask);
