// Internal calls of QorvaEngine.ComputeShader (an engine object) and QorvaEngine.ComputeBuffer (a
// handle object owning a native ComputeBuffer). Names are converted first, then buffer and texture
// arguments are checked, then the receiver.

#include "GraphicsBindingSupport.h"
#include "PropertyNameFromManagedString.h"

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Services/ComputeBuffer.h"
#include "Shaders/Services/ComputeShader.h"
#include "Textures/Texture.h"

#include <new>

namespace
{
// Passes script calls on to native compute shaders and compute buffers. Shader setters turn the
// managed name into a FastPropertyName and hand over raw bytes or a resource id; the kernel index
// they and the dispatch calls take is the one ComputeShader_FindKernel returns. Buffers are
// reached through the handle that ComputeBuffer_InitBuffer stores, and shaders see them only by
// buffer id. Bulk transfers in both directions measure the managed array with ComputeArrayOf.
Tinctor::FastPropertyName ComputeBindingName(MonoString* text) { return FastPropertyNameFromManagedString(text); }

ComputeShader& ComputeShaderOf(MonoObject* self) { return ReceiverOf<ComputeShader>(self); }

// Bytes from a managed array's first element: element size × length.
struct ComputeArrayBytes
{
    // Points into the managed array itself, not to a copy, so it is meant for use within the
    // current call only.
    void* data;
    uint64_t size;
};

ComputeArrayBytes ComputeArrayOf(MonoObject* array, int32_t elementSize)
{
    MonoArray* a = reinterpret_cast<MonoArray*>(array);
    const int64_t length = scripting_array_length_or_zero(a);
    // An empty array has no first element to take the address of, and a negative element size
    // would turn into a huge value in the size_t cast below.
    if (length == 0 || elementSize <= 0)
        return {nullptr, 0};
    // Both factors are widened before they are multiplied: 300,000,000 elements of 16 bytes give
    // 4,800,000,000, which would not fit in 32 bits.
    return {scripting_array_element_address(a, 0, size_t(elementSize)), uint64_t(elementSize) * uint64_t(length)};
}
}  // namespace

extern "C" {
// ---- ComputeShader ----

int32_t ComputeShader_FindKernel(MonoObject* self, MonoString* name)
{
    const Tinctor::FastPropertyName kernel = ComputeBindingName(name);
    const int index = ComputeShaderOf(self).FindKernel(kernel);
    // Script never receives a negative index; a missing kernel ends in an exception.
    // ComputeShader_HasKernel is the way to ask without one.
    if (index < 0)
        Scripting::RaiseEngineException("FindKernel failed");
    return index;
}

uint8_t ComputeShader_HasKernel(MonoObject* self, MonoString* name)
{
    const Tinctor::FastPropertyName kernel = ComputeBindingName(name);
    return ComputeShaderOf(self).HasKernel(kernel);
}

void ComputeShader_GetKernelThreadGroupSizes(MonoObject* self, int32_t kernelIndex, uint32_t* x, uint32_t* y, uint32_t* z)
{
    ComputeShader& shader = ComputeShaderOf(self);
    // The sizes are written straight to the caller's variables. On failure they are zeroed before
    // the raise, so the caller is not left with partial values. A kernelIndex of -1 reaches the
    // shader as 4294967295.
    if (!shader.GetKernelThreadGroupSizes(static_cast<uint32_t>(kernelIndex), *x, *y, *z))
    {
        *x = *y = *z = 0;
        Scripting::RaiseEngineException("Invalid kernel index passed.");
    }
}

void ComputeShader_SetFloat(MonoObject* self, MonoString* name, float value)
{
    const Tinctor::FastPropertyName property = ComputeBindingName(name);
    ComputeShaderOf(self).SetValueParam(property, 4, &value);
}

void ComputeShader_SetInt(MonoObject* self, MonoString* name, int32_t value)
{
    const Tinctor::FastPropertyName property = ComputeBindingName(name);
    // The integer's four bytes are passed on unconverted: 1 is stored as the integer 1, not as
    // 1.0f.
    ComputeShaderOf(self).SetValueParam(property, 4, &value);
}

void ComputeShader_INTERNAL_CALL_SetVector(MonoObject* self, MonoString* name, Vector4f* value)
{
    const Tinctor::FastPropertyName property = ComputeBindingName(name);
    // 16 bytes are the four floats of the vector; value is already a pointer, so no address is
    // taken.
    ComputeShaderOf(self).SetValueParam(property, 16, value);
}

// Serves Internal_SetFloats and Internal_SetInts: 4 bytes per element.
void ComputeShader_Internal_SetFloats(MonoObject* self, MonoString* name, MonoArray* values)
{
    const Tinctor::FastPropertyName property = ComputeBindingName(name);
    const int64_t length = scripting_array_length_or_zero(values);
    ComputeShader& shader = ComputeShaderOf(self);
    // Three values give 12 bytes. An empty array passes size 0 and a null pointer, since element 0
    // does not exist.
    shader.SetValueParam(property, static_cast<int32_t>(4 * length), length ? scripting_array_element_address(values, 0, 4) : nullptr);
}

void ComputeShader_SetTexture(MonoObject* self, int32_t kernelIndex, MonoString* name, MonoObject* texture)
{
    const Tinctor::FastPropertyName property = ComputeBindingName(name);
    Texture* native = NativeArgumentOf<Texture>(texture);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(texture);
    // The shader gets the texture's id and dimension as they are at this moment, not the texture
    // object. A false result becomes an exception.
    if (!ComputeShaderOf(self).SetTextureParam(static_cast<uint32_t>(kernelIndex), property, native->GetTextureID(), native->GetDimension()))
        Scripting::RaiseEngineException("SetTexture failed");
}

// The texture a global texture property of the engine's pass context holds.
void ComputeShader_SetTextureFromGlobal(MonoObject* self, int32_t kernelIndex, MonoString* name, MonoString* globalTextureName)
{
    const Tinctor::FastPropertyName property = ComputeBindingName(name);
    const Tinctor::FastPropertyName global = ComputeBindingName(globalTextureName);
    // The global is read once, now. If it is set to another texture later, the shader keeps the id
    // found here until this is called again.
    const ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
    // An index of -1 marks a name that was not resolved, so the lookup is skipped. That case and a
    // property absent from the sheet raise the same exception.
    const int index = global.index != -1 ? sheet.FindProperty(global, kShaderPropTexture) : -1;
    if (index < 0)
        Scripting::RaiseEngineException("SetTexture failed");
    const TextureID texture = sheet.GetTextureSlot(index).textureID;
    // Only an id is read from the slot, so the dimension is passed as a fixed kTexDim2D, where
    // ComputeShader_SetTexture asks the texture itself.
    if (!ComputeShaderOf(self).SetTextureParam(static_cast<uint32_t>(kernelIndex), property, texture, kTexDim2D))
        Scripting::RaiseEngineException("SetTexture failed");
}

void ComputeShader_SetBuffer(MonoObject* self, int32_t kernelIndex, MonoString* name, MonoObject* buffer)
{
    const Tinctor::FastPropertyName property = ComputeBindingName(name);
    // Ref raises on an empty handle, so a destroyed buffer stops here, before the shader is
    // touched.
    ComputeBuffer& native = GfxBindingHandles::Ref<ComputeBuffer>(buffer);
    ComputeShaderOf(self).SetBufferParam(static_cast<uint32_t>(kernelIndex), property, native.GetBufferID());
}

void ComputeShader_Dispatch(MonoObject* self, int32_t kernelIndex, int32_t x, int32_t y, int32_t z)
{
    // x, y and z count thread groups, not threads: with a kernel group size of 8, 8, 1, a dispatch
    // of 4, 4, 1 runs 32 by 32 threads.
    ComputeShaderOf(self).DispatchComputeShader(static_cast<uint32_t>(kernelIndex), static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                                static_cast<uint32_t>(z));
}

void ComputeShader_Internal_DispatchIndirect(MonoObject* self, int32_t kernelIndex, MonoObject* arguments, uint32_t offset)
{
    ComputeBuffer& native = GfxBindingHandles::Ref<ComputeBuffer>(arguments);
    // The group counts are taken from the argument buffer, starting at offset, so none are passed
    // here.
    ComputeShaderOf(self).DispatchComputeShaderIndirect(static_cast<uint32_t>(kernelIndex), native.GetBufferID(), offset);
}

// ---- ComputeBuffer ----

void ComputeBuffer_InitBuffer(MonoObject* buffer, int32_t count, int32_t stride, int32_t type)
{
    // The buffer's id comes from the executing device and the buffer is made on the current one;
    // without a device there is no buffer (later calls raise "GetRef").
    ComputeBuffer* native = GetRealGfxDevice() != nullptr && GetGfxDevice() != nullptr
                                ? new (std::nothrow) ComputeBuffer(count, stride, static_cast<uint32_t>(type))
                                : nullptr;
    // The handle is written even when native is null, which happens without a device or when the
    // non-throwing allocation fails.
    GfxBindingHandles::Set(buffer, native);
}

// The handle is cleared before the buffer is freed, so that a later call raises "GetRef" instead of
// reading freed memory.
void ComputeBuffer_DestroyBuffer(MonoObject* buffer)
{
    ComputeBuffer* native = GfxBindingHandles::Get<ComputeBuffer>(buffer);
    if (native == nullptr)
        return;
    GfxBindingHandles::Set<ComputeBuffer>(buffer, nullptr);
    // Release needs a live object, so it comes before delete. Compute buffers are not reference
    // counted here as command buffers are: this handle is the owner, and destroying it ends the
    // buffer for every user.
    native->Release();
    delete native;
}

int32_t ComputeBuffer_get_count(MonoObject* self) { return static_cast<int32_t>(GfxBindingHandles::Ref<ComputeBuffer>(self).GetCount()); }
int32_t ComputeBuffer_get_stride(MonoObject* self) { return static_cast<int32_t>(GfxBindingHandles::Ref<ComputeBuffer>(self).GetStride()); }

void ComputeBuffer_InternalSetData(MonoObject* self, MonoObject* data, int32_t elementSize)
{
    const ComputeArrayBytes bytes = ComputeArrayOf(data, elementSize);
    // With an empty array this still runs, with a null pointer and size 0, so an empty handle
    // raises in that case too.
    GfxBindingHandles::Ref<ComputeBuffer>(self).SetData(bytes.data, bytes.size);
}

void ComputeBuffer_SetCounterValue(MonoObject* self, uint32_t value) { GfxBindingHandles::Ref<ComputeBuffer>(self).SetCounterValue(value); }

void ComputeBuffer_InternalGetData(MonoObject* self, MonoObject* data, int32_t elementSize)
{
    const ComputeArrayBytes bytes = ComputeArrayOf(data, elementSize);
    // The data is written directly into the managed array, whose length sets the amount requested:
    // 64 elements of 4 bytes ask for 256 bytes.
    GfxBindingHandles::Ref<ComputeBuffer>(self).GetData(bytes.data, bytes.size);
}

void ComputeBuffer_CopyCount(MonoObject* source, MonoObject* destination, int32_t destinationOffset)
{
    ComputeBuffer* from = GfxBindingHandles::Get<ComputeBuffer>(source);
    ComputeBuffer* to = GfxBindingHandles::Get<ComputeBuffer>(destination);
    // Get is used in place of Ref, so an empty handle on either side makes this a silent no-op,
    // where the other buffer calls raise.
    if (from == nullptr || to == nullptr)
        return;
    ComputeBuffer::CopyCount(from, to, static_cast<uint32_t>(destinationOffset));
}
}  // extern "C"
