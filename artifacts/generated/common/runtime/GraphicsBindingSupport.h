#pragma once
// What the rendering bindings share: the pass that Material.SetPass set last (read by GL.Begin and
// Graphics.DrawMeshNow), the native structure behind a handle object, the device the GL calls
// talk to, and the managed arrays of command buffers that cameras and lights hand out.

#include "BindingSupport.h"

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"

#include <cstring>

class RenderingCommandBuffer;
class Shader;

// The shader of the material pass that Material.SetPass set last, and the channel assignment that
// pass returned. The assignment is kept by value, so that it never points into a shader that was
// destroyed or parsed again since; it counts only while the shader is alive.
struct LastSetPassState
{
    int shaderInstanceID = 0;
    bool hasChannels = false;
    ChannelAssigns channels;
};
LastSetPassState& GetLastSetPassState();
void SetLastSetPass(int shaderInstanceID, const ChannelAssigns* channels);
// The live shader of the last pass; null when no pass was set or its shader is gone.
Shader* GetLastSetPassShader();
// The last pass's channel assignment while its shader lives; null otherwise.
const ChannelAssigns* GetLastSetPassChannels();

// The handle helpers under the name the rendering bindings use.
namespace GfxBindingHandles = BindingHandles;

// Stores a reference into element `index` of a managed array of references (with the collector's
// write barrier).
inline void GfxArraySetPointer(MonoArray* array, size_t index, MonoObject* value)
{
    mono_gc_wbarrier_generic_store(scripting_array_element_address(array, index, sizeof(void*)), value);
}

// A new array of managed command buffers, one new managed object per listed buffer, each holding
// one more reference of its native buffer.
MonoArray* ScriptingArrayOfCommandBuffers(const dynamic_array<RenderingCommandBuffer*>& list);
