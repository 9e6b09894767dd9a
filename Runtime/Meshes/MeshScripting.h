#pragma once

// The mesh channel and index bodies (MeshScriptingChannels.h), and the argument check and set-up
// behind Graphics.SetRenderTarget, which share the scripting host.

#include "Meshes/MeshScriptingChannels.h"

struct RenderSurfaceBase;

// A render buffer as the managed side passes it: the render texture's instance id, then its
// native surface.
struct ScriptingRenderBuffer
{
    int32_t renderTextureInstanceID;
    RenderSurfaceBase* surface;
};
static_assert(sizeof(ScriptingRenderBuffer) == 16, "the managed render buffer is 16 bytes");

// The checks of Graphics.SetRenderTarget, raising the first failing message; false when one failed.
bool CheckSetRenderTargetArguments(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth,
                                   MeshScriptingHost& host);
// Binds the buffers with the load and store actions their surfaces hold (which are then reset).
void SetRenderTargetFromBuffersKeepActions(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth,
                                           int mipLevel, CubemapFace face, int depthSlice);
// Binds the buffers (the back buffer when the first is from the screen or names no render
// texture) with the given actions (colorLoad/colorStore: one per colour buffer, may be null).
void SetRenderTargetFromBuffers(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth, int mipLevel,
                                CubemapFace face, int depthSlice, const int* colorLoad, const int* colorStore, int depthLoad,
                                int depthStore);
