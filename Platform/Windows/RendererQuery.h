#pragma once
// The video memory of the current OpenGL context's renderer (GLX_MESA_query_renderer), standing in
// for DXGI's adapter description. Fails without a current GLX context.

#include <cstdint>

struct PlatformRendererMemory
{
    uint64_t videoMemoryBytes = 0;
    bool unified = false; // the renderer uses the system's memory
};

bool PlatformQueryCurrentRendererMemory(PlatformRendererMemory& out);
