// Internal calls of QorvaEngine.Rendering.CommandBuffer: the managed buffer owns one reference of its
// native RenderingCommandBuffer; cameras and lights that hold the buffer own their own. Every
// recording call appends one command; nothing is drawn until a camera, a light or
// Graphics.ExecuteCommandBuffer runs the buffer.

#include "GraphicsBindingSupport.h"
#include "RenderingBindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Meshes/Mesh.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingAPI.h"
#include "Renderers/Renderer.h"
#include "Rendering/CommandBufferEventLists.h"
#include "Rendering/RenderingCommandBuffer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Services/ComputeBuffer.h"
#include "Textures/Texture.h"

#include <algorithm>

namespace
{
// Resolves script arguments into native pointers, ids or CommandTargetRef values and passes them
// to an Add method of the native buffer stored in the managed object's handle.
// CommandBuffer_InitBuffer has to fill that handle before BufferOf can use it, and
// CommandBuffer_ReleaseBuffer empties it again. Render targets go through TargetOf or
// TextureTargetOf, which yield the same struct, so a blit from a texture object and one from an
// identifier share AddBlit. ScriptingArrayOfCommandBuffers works the other way and wraps existing
// native buffers for script.
RenderingCommandBuffer& BufferOf(MonoObject* self) { return GfxBindingHandles::Ref<RenderingCommandBuffer>(self); }

// The managed identifier (type, name id, instance id) in the record's order.
CommandTargetRef TargetOf(const RenderTargetIdentifierRecord& identifier)
{
    CommandTargetRef target;
    target.instanceID = identifier.instanceID;
    target.kind = identifier.type;
    target.nameID = identifier.nameID;
    return target;
}

// A texture given as an object: kind 16, no name, its instance id (0 for none).
CommandTargetRef TextureTargetOf(MonoObject* texture)
{
    CommandTargetRef target;
    // The target keeps the texture's instance id and no pointer, so the recorded command refers to
    // the texture by number.
    target.instanceID = Scripting::GetInstanceIDFor(texture);
    target.kind = 16;
    target.nameID = -1;
    return target;
}

// The sheet of a managed property block (its first field), or null.
const ShaderPropertySheet* PropertyBlockSheetOf(MonoObject* block) { return GfxBindingHandles::Get<ShaderPropertySheet>(block); }

// Depth bits to the depth class of temporary render targets: none, up to 16 bits, more.
int DepthClassOf(int bits) { return bits <= 0 ? 0 : (bits <= 16 ? 1 : 2); }
}  // namespace

// Makes a new managed wrapper for each entry, even for a native buffer that already has one, so
// two wrappers can differ as objects and still share one command list. An empty list gives an
// array of length 0. Entries must not be null, because each is dereferenced.
MonoArray* ScriptingArrayOfCommandBuffers(const dynamic_array<RenderingCommandBuffer*>& list)
{
    MonoClass* klass = GetCommonScriptingClasses().commandBuffer;
    MonoArray* array = scripting_array_new(klass, sizeof(void*), list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        MonoObject* managed = scripting_object_new(klass);
        // Each wrapper gives back one reference in CommandBuffer_ReleaseBuffer, so it has to take
        // one here. Without this, releasing the wrapper would drop a reference that belongs to the
        // camera or light. A buffer listed twice gets two wrappers and two references.
        list[i]->AddRef();
        GfxBindingHandles::Set(managed, list[i]);
        GfxArraySetPointer(array, i, managed);
    }
    return array;
}

extern "C" {
void CommandBuffer_InitBuffer(MonoObject* buffer)
{
    // The handle is overwritten without a look at its old value, so this runs once per managed
    // object. No AddRef follows: the reference that comes with construction is the one
    // CommandBuffer_ReleaseBuffer drops.
    GfxBindingHandles::Set(buffer, QORVA_NEW(RenderingCommandBuffer, kMemRenderer)());
}

// The handle is cleared before the reference is dropped.
void CommandBuffer_ReleaseBuffer(MonoObject* buffer)
{
    // Get accepts an empty handle where BufferOf would raise, so a second release returns early
    // and the reference is dropped just once.
    RenderingCommandBuffer* native = GfxBindingHandles::Get<RenderingCommandBuffer>(buffer);
    if (native == nullptr)
        return;
    GfxBindingHandles::Set<RenderingCommandBuffer>(buffer, nullptr);
    native->Release();
}

MonoString* CommandBuffer_get_name(MonoObject* self)
{
    return scripting_string_new(BufferOf(self).GetName().c_str());
}

void CommandBuffer_set_name(MonoObject* self, MonoString* value)
{
    // The string is converted before the handle is looked up.
    const QorvaStr name = Utf8Of(value);
    BufferOf(self).SetName(name);
}

int32_t CommandBuffer_get_sizeInBytes(MonoObject* self) { return static_cast<int32_t>(BufferOf(self).GetSizeInBytes()); }
// Empties the shared native buffer, so cameras and lights that hold it lose the commands too. The
// handle and the references stay as they are.
void CommandBuffer_Clear(MonoObject* self) { BufferOf(self).ClearCommands(); }

// The mesh is refused before the buffer is looked at.
void CommandBuffer_INTERNAL_CALL_DrawMesh(MonoObject* self, MonoObject* mesh, Matrix4x4f* matrix, MonoObject* material,
                                          int32_t submeshIndex, int32_t shaderPass, MonoObject* properties)
{
    Mesh* native = NativeArgumentOf<Mesh>(mesh);
    if (native == nullptr)
        Scripting::RaiseNullException("mesh is null");
    // Unlike the mesh, the material is not refused when null; it is passed on as it is, and so is
    // a null property sheet.
    BufferOf(self).AddDrawMesh(*matrix, native, NativeArgumentOf<Material>(material), submeshIndex, shaderPass,
                               PropertyBlockSheetOf(properties));
}

// The renderer is refused before the buffer is looked at.
void CommandBuffer_DrawRenderer(MonoObject* self, MonoObject* renderer, MonoObject* material, int32_t submeshIndex, int32_t shaderPass)
{
    Renderer* native = NativeArgumentOf<Renderer>(renderer);
    if (native == nullptr)
        Scripting::RaiseNullException("renderer is null");
    BufferOf(self).AddDrawRenderer(native, NativeArgumentOf<Material>(material), submeshIndex, shaderPass);
}

void CommandBuffer_INTERNAL_CALL_DrawProcedural(MonoObject* self, Matrix4x4f* matrix, MonoObject* material, int32_t shaderPass,
                                                int32_t topology, int32_t vertexCount, int32_t instanceCount, MonoObject* properties)
{
    BufferOf(self).AddDrawProcedural(*matrix, NativeArgumentOf<Material>(material), shaderPass, topology, vertexCount, instanceCount,
                                     PropertyBlockSheetOf(properties));
}

void CommandBuffer_INTERNAL_CALL_DrawProceduralIndirect(MonoObject* self, Matrix4x4f* matrix, MonoObject* material, int32_t shaderPass,
                                                        int32_t topology, MonoObject* bufferWithArgs, int32_t argsOffset,
                                                        MonoObject* properties)
{
    // The order is the reverse of DrawMesh: the command buffer is resolved first, so an empty
    // handle is reported before a missing argument buffer.
    RenderingCommandBuffer& buffer = BufferOf(self);
    ComputeBuffer* arguments = GfxBindingHandles::Get<ComputeBuffer>(bufferWithArgs);
    if (arguments == nullptr)
    {
        // A missing argument buffer is logged, not raised: the script runs on and no command is
        // appended.
        ErrorString("CommandBuffer.DrawProceduralIndirect with null buffer");
        return;
    }
    // Only the id of the argument buffer is recorded and no reference is taken here, so the
    // managed ComputeBuffer has to be kept until the commands have run.
    buffer.AddDrawProceduralIndirect(*matrix, NativeArgumentOf<Material>(material), shaderPass, topology, arguments->GetBufferID(),
                                     argsOffset, PropertyBlockSheetOf(properties));
}

void CommandBuffer_SetRenderTarget_Single(MonoObject* self, RenderTargetIdentifierRecord* rt, int32_t mipLevel, int32_t cubemapFace,
                                          int32_t depthSlice)
{
    BufferOf(self).AddSetRenderTarget(TargetOf(*rt), mipLevel, cubemapFace, depthSlice);
}

void CommandBuffer_SetRenderTarget_ColDepth(MonoObject* self, RenderTargetIdentifierRecord* color, RenderTargetIdentifierRecord* depth,
                                            int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice)
{
    // A single colour target with a depth target uses the multiple-target command, as an array of
    // one.
    const CommandTargetRef colors[1] = {TargetOf(*color)};
    BufferOf(self).AddSetRenderTargetMultiple(1, colors, TargetOf(*depth), mipLevel, cubemapFace, depthSlice);
}

// One to eight colour targets, checked before the buffer.
void CommandBuffer_SetRenderTarget_Multiple(MonoObject* self, MonoArray* color, RenderTargetIdentifierRecord* depth)
{
    const int count = ScriptingArrayLength(color);
    // This check also protects the fixed array below, which has room for exactly
    // kMaxSupportedRenderTargets entries. The limit is cast to int so that the comparison stays
    // signed.
    if (count < 1 || count > int(kMaxSupportedRenderTargets))
    {
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return;
    }
    RenderingCommandBuffer& buffer = BufferOf(self);
    const RenderTargetIdentifierRecord* identifiers = ScriptingArrayData<RenderTargetIdentifierRecord>(color);
    CommandTargetRef colors[kMaxSupportedRenderTargets];
    for (int i = 0; i < count; ++i)
        colors[i] = TargetOf(identifiers[i]);
    // This entry point takes no mip level, face or slice, so the fixed values 0, -1 and 0 stand in
    // for them. The colour array lives on the stack, so its entries must be taken over before the
    // call returns.
    buffer.AddSetRenderTargetMultiple(count, colors, TargetOf(*depth), 0, -1, 0);
}

void CommandBuffer_Blit_Texture(MonoObject* self, MonoObject* source, RenderTargetIdentifierRecord* dest, MonoObject* mat, int32_t pass)
{
    // A null source is not refused: it becomes a target with instance id 0, and the blit is still
    // recorded.
    BufferOf(self).AddBlit(TextureTargetOf(source), TargetOf(*dest), NativeArgumentOf<Material>(mat), pass);
}

void CommandBuffer_Blit_Identifier(MonoObject* self, RenderTargetIdentifierRecord* source, RenderTargetIdentifierRecord* dest, MonoObject* mat,
                                   int32_t pass)
{
    BufferOf(self).AddBlit(TargetOf(*source), TargetOf(*dest), NativeArgumentOf<Material>(mat), pass);
}

void CommandBuffer_GetTemporaryRT(MonoObject* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter,
                                  int32_t format, int32_t readWrite, int32_t antiAliasing)
{
    // The argument order changes here: script passes depth, filter, format, while the command
    // takes format, depth class, filter. A depthBuffer of 24 becomes class 2, 16 becomes class 1,
    // and 0 or less becomes class 0.
    BufferOf(self).AddGetTempRT(nameID, width, height, format, DepthClassOf(depthBuffer), filter, readWrite, antiAliasing);
}

// Only the name id is recorded, so it has to be the one passed to CommandBuffer_GetTemporaryRT.
void CommandBuffer_ReleaseTemporaryRT(MonoObject* self, int32_t nameID) { BufferOf(self).AddReleaseTempRT(nameID); }

// Flags: 1 for the colour, 6 (depth and stencil) for the depth.
void CommandBuffer_INTERNAL_CALL_ClearRenderTarget(MonoObject* self, uint8_t clearDepth, uint8_t clearColor, ColorRGBAf* backgroundColor,
                                                   float depth)
{
    // Depth alone gives 6, colour alone 1, both 1 | 6 = 7. With neither set the flags are 0 and
    // the command is still appended.
    const uint32_t flags = (clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u);
    BufferOf(self).AddClearRenderTarget(flags, *backgroundColor, depth, 0);
}

void CommandBuffer_SetGlobalFloat(MonoObject* self, int32_t nameID, float value) { BufferOf(self).AddSetGlobalFloat(nameID, value); }

void CommandBuffer_INTERNAL_CALL_SetGlobalVector(MonoObject* self, int32_t nameID, Vector4f* value)
{
    BufferOf(self).AddSetGlobalVector(nameID, *value);
}

void CommandBuffer_INTERNAL_CALL_SetGlobalColor(MonoObject* self, int32_t nameID, ColorRGBAf* value)
{
    // A colour is recorded as a plain vector, with r, g, b, a in that order and no conversion of
    // the values here.
    BufferOf(self).AddSetGlobalVector(nameID, Vector4f(value->r, value->g, value->b, value->a));
}

void CommandBuffer_INTERNAL_CALL_SetGlobalMatrix(MonoObject* self, int32_t nameID, Matrix4x4f* value)
{
    BufferOf(self).AddSetGlobalMatrix(nameID, *value);
}

void CommandBuffer_SetGlobalFloatArrayInternal(MonoObject* self, int32_t nameID, MonoArray* values)
{
    // The pointer leads straight into the managed array, so the values must be copied during the
    // call. The length counts elements, not bytes.
    BufferOf(self).AddSetGlobalFloatArray(nameID, ScriptingArrayData<float>(values), ScriptingArrayLength(values));
}

void CommandBuffer_SetGlobalVectorArrayInternal(MonoObject* self, int32_t nameID, MonoArray* values)
{
    // The length counts whole vectors: an array of three passes 3, not 12.
    BufferOf(self).AddSetGlobalVectorArray(nameID, ScriptingArrayData<Vector4f>(values), ScriptingArrayLength(values));
}

void CommandBuffer_SetGlobalMatrixArrayInternal(MonoObject* self, int32_t nameID, MonoArray* values)
{
    // The managed elements are read in place as Matrix4x4f, so both layouts have to match.
    BufferOf(self).AddSetGlobalMatrixArray(nameID, ScriptingArrayData<Matrix4x4f>(values), ScriptingArrayLength(values));
}

void CommandBuffer_SetGlobalTexture_Impl(MonoObject* self, int32_t nameID, RenderTargetIdentifierRecord* rt)
{
    // The texture is given as a target identifier, so a temporary render target can be named here
    // by its name id.
    BufferOf(self).AddSetGlobalTexture(nameID, TargetOf(*rt));
}

void CommandBuffer_SetShadowSamplingMode_Impl(MonoObject* self, RenderTargetIdentifierRecord* shadowmap, int32_t mode)
{
    BufferOf(self).AddSetShadowSamplingMode(TargetOf(*shadowmap), mode);
}

void CommandBuffer_IssuePluginEventInternal(MonoObject* self, void* callback, int32_t eventID)
{
    // The callback is a bare function pointer that is called when the buffer runs, not now. The
    // library that holds it must stay loaded as long as the buffer can still be executed.
    BufferOf(self).AddIssuePluginEvent(reinterpret_cast<GfxPluginEventCallback>(callback), eventID);
}
}  // extern "C"
