// Internal calls of QorvaEngine.Rendering.CommandBuffer: the managed buffer owns one reference of its
// native RenderingCommandBuffer; cameras and lights that hold the buffer own their own.

#include "GraphicsBindingSupport.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Mono/ScriptingAPI.h"
#include "Rendering/CommandBufferEventLists.h"


extern "C" {
void CommandBuffer_InitBuffer(MonoObject* buffer)
{
    GfxBindingHandles::Set(buffer, QORVA_NEW(RenderingCommandBuffer, kMemRenderer)());
}

// The handle is cleared before the reference is dropped.
void CommandBuffer_ReleaseBuffer(MonoObject* buffer)
{
    RenderingCommandBuffer* native = GfxBindingHandles::Get<RenderingCommandBuffer>(buffer);
    if (native == nullptr)
        return;
    GfxBindingHandles::Set<RenderingCommandBuffer>(buffer, nullptr);
    native->Release();
}

MonoString* CommandBuffer_get_name(MonoObject* self)
{
    return scripting_string_new(GfxBindingHandles::Ref<RenderingCommandBuffer>(self).GetName().c_str());
}

void CommandBuffer_set_name(MonoObject* self, MonoString* value)
{
    const QorvaStr name = Utf8Of(value);
    GfxBindingHandles::Ref<RenderingCommandBuffer>(self).SetName(name);
}
}  // extern "C"
