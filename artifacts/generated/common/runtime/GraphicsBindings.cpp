// Internal calls of QorvaEngine.Graphics and QorvaEngine.RenderBufferHelper: meshes drawn now with
// the pass Material.SetPass set, procedural draws, blits, texture copies, the active render target
// and the random-write targets, all on the calling thread's device.

#include "GraphicsBindingSupport.h"
#include "RenderingBindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/Mesh.h"
#include "Meshes/MeshScripting.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/IntermediateRenderer.h"
#include "Rendering/Camera.h"
#include "Rendering/GUITextureDrawing.h"
#include "Rendering/ImageFilters.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/RenderLoops/ScriptVertexLights.h"
#include "Rendering/RenderManager.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Rendering/RenderingCommandBuffer.h"
#include "Shaders/Materials/Material.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Services/ComputeBuffer.h"
#include "Textures/RenderTexture.h"
#include "Textures/TextureCopy.h"

#include <algorithm>
#include <vector>

namespace
{
// The surface of a render buffer; a buffer without one raises ArgumentException (it would
// otherwise be read through a null handle).
RenderSurfaceBase& SurfaceOf(const ScriptingRenderBuffer* buffer)
{
    if (buffer == nullptr || buffer->surface == nullptr)
        Scripting::RaiseArgumentException("RenderBuffer has no surface");
    return *buffer->surface;
}

Material& BlitMaterialOf(MonoObject* material)
{
    Material* native = NativeArgumentOf<Material>(material);
    if (native == nullptr)
        Scripting::RaiseArgumentException("material is null");
    return *native;
}

// Draws the mesh with the pass Material.SetPass set last, seen from the current camera when there
// is one; the device's view matrix is restored afterwards.
template<class Placement>
void DrawMeshNowWithLastPass(MonoObject* mesh, const Placement& place)
{
    Shader* shader = GetLastSetPassShader();
    const ChannelAssigns* channels = GetLastSetPassChannels();
    if (shader == nullptr || channels == nullptr)
    {
        ErrorString("DrawMesh requires material.SetPass before!");
        return;
    }
    GfxDevice* current = GetGfxDevice();
    if (current == nullptr)
        return;
    GfxDevice& device = *current;
    const Matrix4x4f savedView = device.GetViewMatrix();
    if (Camera* camera = GetRenderManager().GetCurrentCamera())
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    Mesh* native = NativeArgumentOf<Mesh>(mesh);
    if (native == nullptr)
    {
        device.SetViewMatrix(savedView);
        Scripting::RaiseNullExceptionObject(mesh);
    }
    place(*channels, *native);
    device.SetViewMatrix(savedView);
}

// The render-target arguments checked, then bound with the given (or the surfaces') actions.
void SetRenderTargets(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth, int mip, int face,
                      int slice, const int* colorLoad, const int* colorStore, int depthLoad, int depthStore, bool keepActions)
{
    if (!CheckSetRenderTargetArguments(count, colors, depth, GetManagedMeshScriptingHost()))
        return;
    if (keepActions)
        SetRenderTargetFromBuffersKeepActions(count, colors, *depth, mip, static_cast<CubemapFace>(face), slice);
    else
        SetRenderTargetFromBuffers(count, colors, *depth, mip, static_cast<CubemapFace>(face), slice, colorLoad, colorStore, depthLoad,
                                   depthStore);
}

// Queues the mesh for the cameras of this frame (only the given one when there is one): probe
// settings and a copy of the property block go with it. A missing mesh or material is no error
// here (the renderer then adds no node, or draws with the default material).
void QueueMeshDraw(const Matrix4x4f& matrix, int32_t layer, int32_t submeshIndex, int32_t castShadows, int32_t receiveShadows,
                   int32_t probeAnchor, int32_t useLightProbes, MonoObject* properties, MonoObject* material, MonoObject* mesh,
                   MonoObject* camera)
{
    const Object* materialObject = NativeObjectOf(material);
    MeshIntermediateRenderer* renderer =
        DrawMeshIntermediate(matrix, NativeArgumentOf<Mesh>(mesh), PPtr<Material>::FromInstanceID(materialObject ? materialObject->GetInstanceID() : 0),
                             layer, static_cast<ShadowCastingMode>(castShadows & 3), receiveShadows != 0, submeshIndex, NativeArgumentOf<Camera>(camera));
    if (probeAnchor != 0)
    {
        renderer->SetReflectionProbeUsage(3);
        renderer->SetProbeAnchor(PPtr<Transform>::FromInstanceID(probeAnchor));
    }
    if (useLightProbes != 0)
        renderer->SetLightProbeUsage(1);
    if (ShaderPropertySheet* sheet = GfxBindingHandles::Get<ShaderPropertySheet>(properties))
    {
        sheet->ComputeHash();
        renderer->CopyCustomPropertiesFrom(*sheet);
    }
}

void ActiveBuffer(ScriptingRenderBuffer* result, RenderSurfaceHandle surface)
{
    RenderTexture* active = RenderTexture::GetActive(0);
    result->renderTextureInstanceID = active ? active->GetInstanceID() : 0;
    result->surface = surface.object;
}
}  // namespace

extern "C" {
// ---- Graphics: queued mesh draws ----

void Graphics_Internal_DrawMeshTR(DrawMeshTRArgumentsRecord* arguments, MonoObject* properties, MonoObject* material, MonoObject* mesh,
                                  MonoObject* camera)
{
    Matrix4x4f matrix;
    matrix.SetTR(arguments->position, arguments->rotation);
    QueueMeshDraw(matrix, arguments->layer, arguments->submeshIndex, arguments->castShadows, arguments->receiveShadows, arguments->probeAnchor,
                  arguments->useLightProbes, properties, material, mesh, camera);
}

void Graphics_Internal_DrawMeshMatrix(DrawMeshMatrixArgumentsRecord* arguments, MonoObject* properties, MonoObject* material, MonoObject* mesh,
                                      MonoObject* camera)
{
    QueueMeshDraw(arguments->matrix, arguments->layer, arguments->submeshIndex, arguments->castShadows, arguments->receiveShadows,
                  arguments->probeAnchor, arguments->useLightProbes, properties, material, mesh, camera);
}

// The lights' native objects (null for null or destroyed elements) become the device's vertex
// lights, with the ambient colour.
void Graphics_SetupVertexLights(MonoArray* lights)
{
    std::vector<Light*> natives;
    const size_t count = scripting_array_length_or_zero(lights);
    for (size_t i = 0; i < count; ++i)
        natives.push_back(NativeArgumentOf<Light>(*static_cast<MonoObject**>(scripting_array_element_address(lights, i, sizeof(MonoObject*)))));
    SetupVertexLightsFromLights(natives, GetDefaultPassContext());
}

// The texture into the screen rectangle, in the pixel space the device's matrices set up, with
// the default GUI material when none is given (a missing texture is logged by the drawing).
void Graphics_DrawTexture(DrawTextureArgumentsRecord* arguments)
{
    DrawGUITexture(arguments->screenRect, NativeArgumentOf<Texture>(arguments->texture), arguments->sourceRect, arguments->leftBorder,
                   arguments->rightBorder, arguments->topBorder, arguments->bottomBorder, 1.0f, arguments->color,
                   NativeArgumentOf<Material>(arguments->material));
}

// ---- RenderBufferHelper ----

int32_t RenderBufferHelper_GetLoadAction(ScriptingRenderBuffer* b) { return SurfaceOf(b).loadAction; }
void RenderBufferHelper_SetLoadAction(ScriptingRenderBuffer* b, int32_t a) { SurfaceOf(b).loadAction = uint8_t(a); }
int32_t RenderBufferHelper_GetStoreAction(ScriptingRenderBuffer* b) { return SurfaceOf(b).storeAction; }
void RenderBufferHelper_SetStoreAction(ScriptingRenderBuffer* b, int32_t a) { SurfaceOf(b).storeAction = uint8_t(a); }

void RenderBufferHelper_INTERNAL_CALL_GetNativeRenderBufferPtr(void* rb, void** value)
{
    GfxDevice* device = GetGfxDevice();
    *value = device ? device->GetNativeRenderBufferPointer(static_cast<RenderSurfaceBase*>(rb)) : nullptr;
}

// ---- Graphics: drawing now ----

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow1(MonoObject* mesh, Vector3f* position, Quaternionf* rotation, int32_t materialIndex)
{
    DrawMeshNowWithLastPass(mesh, [&](const ChannelAssigns& channels, Mesh& native) {
        DrawUtil::DrawMesh(channels, native, *position, *rotation, materialIndex);
    });
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(MonoObject* mesh, Matrix4x4f* matrix, int32_t materialIndex)
{
    DrawMeshNowWithLastPass(mesh, [&](const ChannelAssigns& channels, Mesh& native) {
        DrawUtil::DrawMesh(channels, native, *matrix, materialIndex);
    });
}

void Graphics_DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    if (!IsValidPrimitiveType(topology))
    {
        ErrorString(Format("Graphics.DrawProcedural with invalid topology %d", topology));
        return;
    }
    DrawUtil::DrawProcedural(static_cast<GfxPrimitiveType>(topology), vertexCount, instanceCount);
}

void Graphics_DrawProceduralIndirect(int32_t topology, MonoObject* bufferWithArgs, int32_t argsOffset)
{
    ComputeBuffer* buffer = GfxBindingHandles::Get<ComputeBuffer>(bufferWithArgs);
    if (buffer == nullptr)
    {
        ErrorString("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    if (!IsValidPrimitiveType(topology))
    {
        ErrorString(Format("Graphics.DrawProceduralIndirect with invalid topology %d", topology));
        return;
    }
    DrawUtil::DrawProceduralIndirect(static_cast<GfxPrimitiveType>(topology), buffer->GetBufferID(), uint32_t(argsOffset));
}

// ---- Graphics: command buffers run now ----

void Graphics_ExecuteCommandBuffer(MonoObject* buffer)
{
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderingCommandBuffer& native = GfxBindingHandles::Ref<RenderingCommandBuffer>(buffer);
    ShaderPassContext& context = GetDefaultPassContext();
    native.Prepare(context, queue);
    native.Execute(context, queue);
    native.CleanupAfterExecution();
}

// ---- Graphics: blits and copies ----

void Graphics_Blit(MonoObject* source, MonoObject* dest)
{
    BlitCopy(GetDefaultPassContext(), NativeArgumentOf<Texture>(source), NativeArgumentOf<RenderTexture>(dest));
}

void Graphics_Internal_BlitMaterial(MonoObject* source, MonoObject* dest, MonoObject* mat, int32_t pass, uint8_t setRT)
{
    Material& material = BlitMaterialOf(mat);
    BlitWithMaterial(GetDefaultPassContext(), NativeArgumentOf<Texture>(source), NativeArgumentOf<RenderTexture>(dest), material,
                     pass, setRT != 0, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

void Graphics_Internal_BlitMultiTap(MonoObject* source, MonoObject* dest, MonoObject* mat, MonoArray* offsets)
{
    Material& material = BlitMaterialOf(mat);
    if (offsets == nullptr)
        Scripting::RaiseArgumentException("offsets is null");
    const Vector2f* data = ScriptingArrayData<Vector2f>(offsets);
    const std::vector<Vector2f> taps(data, data + ScriptingArrayLength(offsets));
    BlitMultiTap(GetDefaultPassContext(), NativeArgumentOf<Texture>(source), NativeArgumentOf<RenderTexture>(dest), material, taps, -1);
}

void Graphics_CopyTexture_Full(MonoObject* src, MonoObject* dst)
{
    CopyTexture(NativeArgumentOf<Texture>(src), NativeArgumentOf<Texture>(dst));
}

void Graphics_CopyTexture_Slice(MonoObject* src, int32_t srcElement, int32_t srcMip, MonoObject* dst, int32_t dstElement, int32_t dstMip)
{
    CopyTexture(NativeArgumentOf<Texture>(src), srcElement, srcMip, NativeArgumentOf<Texture>(dst), dstElement, dstMip);
}

void Graphics_CopyTexture_Region(MonoObject* src, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY, int32_t srcWidth,
                                 int32_t srcHeight, MonoObject* dst, int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY)
{
    CopyTexture(NativeArgumentOf<Texture>(src), srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, NativeArgumentOf<Texture>(dst),
                dstElement, dstMip, dstX, dstY);
}

// ---- Graphics: render targets ----

void Graphics_Internal_SetNullRT() { RenderTexture::SetBackbufferActive(); }

void Graphics_Internal_SetRTSimple(ScriptingRenderBuffer* color, ScriptingRenderBuffer* depth, int32_t mip, int32_t face, int32_t depthSlice)
{
    SetRenderTargets(1, color, depth, mip, face, depthSlice, nullptr, nullptr, 0, 0, true);
}

void Graphics_Internal_SetMRTSimple(MonoArray* colors, ScriptingRenderBuffer* depth, int32_t mip, int32_t face, int32_t depthSlice)
{
    SetRenderTargets(ScriptingArrayLength(colors), ScriptingArrayData<ScriptingRenderBuffer>(colors), depth, mip, face, depthSlice,
                     nullptr, nullptr, 0, 0, true);
}

// One load and one store action per colour buffer: shorter action arrays are refused.
void Graphics_Internal_SetMRTFullSetup(MonoArray* colors, ScriptingRenderBuffer* depth, int32_t mip, int32_t face, int32_t depthSlice,
                                       MonoArray* colorLoad, MonoArray* colorStore, int32_t depthLoad, int32_t depthStore)
{
    const int count = ScriptingArrayLength(colors);
    if (ScriptingArrayLength(colorLoad) < count || ScriptingArrayLength(colorStore) < count)
        Scripting::RaiseArgumentException("Graphics.SetRenderTarget needs one load and one store action per color RenderBuffer.");
    SetRenderTargets(count, ScriptingArrayData<ScriptingRenderBuffer>(colors), depth, mip, face, depthSlice,
                     ScriptingArrayData<int32_t>(colorLoad), ScriptingArrayData<int32_t>(colorStore), depthLoad, depthStore, false);
}

void Graphics_GetActiveColorBuffer(ScriptingRenderBuffer* res)
{
    GfxDevice* device = GetGfxDevice();
    ActiveBuffer(res, device ? device->GetActiveRenderColorSurface(0) : RenderSurfaceHandle());
}

void Graphics_GetActiveDepthBuffer(ScriptingRenderBuffer* res)
{
    GfxDevice* device = GetGfxDevice();
    ActiveBuffer(res, device ? device->GetActiveRenderDepthSurface() : RenderSurfaceHandle());
}

// ---- Graphics: random-write targets ----

void Graphics_ClearRandomWriteTargets()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ClearRandomWriteTargets();
}

void Graphics_Internal_SetRandomWriteTargetRT(int32_t index, MonoObject* uav)
{
    RenderTexture* texture = NativeArgumentOf<RenderTexture>(uav);
    if (GfxDevice* device = GetGfxDevice())
        device->SetRandomWriteTargetTexture(index, texture ? texture->GetTextureID() : TextureID());
}

void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, MonoObject* uav, uint8_t preserveCounterValue)
{
    ComputeBuffer& buffer = GfxBindingHandles::Ref<ComputeBuffer>(uav);
    if (!preserveCounterValue)
        buffer.SetCounterValue(0);
    if (GfxDevice* device = GetGfxDevice())
        device->SetRandomWriteTargetBuffer(index, buffer.GetBufferID());
}
}  // extern "C"
