/*
 * Draws light halos as camera-facing cones of vertices built in geometry jobs, and keeps the list
 * of halos to draw. A Halo component registers with the manager for an integer handle, then copies
 * its position, colour, size and layer mask into the record under that handle when it is added,
 * reloaded or moved. RenderHalos reads those records, not the components: it filters them for the
 * current camera, splits them into batches, schedules one job a batch and draws the result as a
 * single triangle strip. The manager must be created before components are added, since without it
 * they keep handle 0 and have no record.
 */
#include "Rendering/Lighting/Halo.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Math/Matrix3x3.h"
#include "Math/Rotations.h"
#include "Meshes/MeshVertexFormat.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/CullResults.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/RenderManager.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture2D.h"

#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(Halo, "Halo", false, false)
IMPLEMENT_OBJECT_CLASS(HaloLayer, "HaloLayer", false, false)

namespace
{
// Null until CreateHaloManager and again after DestroyHaloManager, so the component code tests it
// before each use.
HaloManager* gHaloManager = nullptr;

Material* NoHaloMaterial()
{
    LogStringOnce("Lighting: no light halo shader is set up; halos are not drawn.", kLogModeWarning);
    return nullptr;
}
HaloMaterialFunction gHaloMaterial = NoHaloMaterial;

// position, colour and the first texture coordinate
enum { kHaloVertexChannels = (1 << kShaderChannelVertex) | (1 << kShaderChannelColor) | (1 << kShaderChannelTexCoord0) };

// One job's halos; the device fills the output before the job runs.
struct HaloGeometryBatch
{
    // The job casts the address of this member back to the whole batch, so it must stay at offset
    // zero.
    GeometryJobOutput output;  // first: the instruction's output finds the batch
    HaloRecord halos[kMaxHalosPerBatch];
    float depths[kMaxHalosPerBatch];
    Vector3f cameraPosition;
    int count;
    bool linear;
    bool swapRedBlue;
};

// Runs once per batch and owns it: the batch is freed here, not by RenderHalos.
void HaloGeometryJob(const GeometryJobInstruction& instruction)
{
    HaloGeometryBatch* batch = reinterpret_cast<HaloGeometryBatch*>(instruction.output);
    // With no vertex memory the building is skipped, but the batch still has to be freed below.
    if (HaloVertex* out = static_cast<HaloVertex*>(batch->output.vertexPointer))
        for (int i = 0; i < batch->count; ++i)
            BuildHaloVertices(batch->halos[i], batch->depths[i], batch->cameraPosition, batch->linear, batch->swapRedBlue,
                              out + i * kHaloVerticesPerHalo);
    QORVA_DELETE(batch, kMemTempJobAlloc);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// The manager

int HaloManager::AddHalo()
{
    HaloRecord record;
    record.position = Vector3f(0, 0, 0);
    record.color = ColorRGBA32(0, 0, 0, 255);
    record.size = 1.0f;
    // Handles start at 1, leaving 0 to mean unregistered. Records stay in ascending handle order,
    // so the last one plus one is unique among live halos; a handle can return, as when 3 is
    // deleted from 1, 2, 3 and the next halo gets 3 again.
    record.handle = m_Records.empty() ? 1 : m_Records.back().handle + 1;
    record.layerMask = 1;
    m_Records.push_back(record);
    return record.handle;
}

// Linear search by handle; an unknown handle changes nothing.
void HaloManager::UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layerMask)
{
    for (HaloRecord& record : m_Records)
        if (record.handle == handle)
        {
            record.position = position;
            record.color = color;
            record.size = size;
            record.layerMask = layerMask;
            return;
        }
}

void HaloManager::DeleteHalo(int handle)
{
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (m_Records[i].handle == handle)
        {
            // Erasing keeps the order. Moving the last record into the gap would break AddHalo,
            // which takes the last handle as the highest.
            m_Records.erase(m_Records.begin() + (ptrdiff_t)i);
            return;
        }
}

void CollectHaloBatches(const std::vector<HaloRecord>& records, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                        std::vector<HaloBatch>& batches)
{
    batches.clear();
    for (const HaloRecord& record : records)
    {
        const Vector3f& p = record.position;
        // Only the third row of the matrix is needed for view-space depth. The camera looks down
        // negative z, so points in front have negative values: with size 2, a halo at z = -1.5 is
        // skipped and one at z = -3 is kept.
        const float z = worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y + worldToCamera.Get(2, 2) * p.z + worldToCamera.Get(2, 3);
        // Inside or behind the halo, or on a layer the camera does not render.
        if (z > -record.size || (record.layerMask & cullingMask) == 0)
            continue;
        // A new batch is opened only when a halo has passed the test, so no batch is ever empty.
        if (batches.empty() || batches.back().halos.size() == (size_t)kMaxHalosPerBatch)
            batches.emplace_back();
        batches.back().halos.push_back(record);
        batches.back().depths.push_back(z);
    }
}

// Fades a halo out as the camera comes near: full colour from two sizes away, close to nothing at
// one size, where CollectHaloBatches starts to drop it.
ColorRGBA32 FadeHaloColor(const ColorRGBA32& color, float depth, float size)
{
    // Size 0 also leaves here for the depths CollectHaloBatches lets through (z <= 0), so the
    // division below is not reached with it.
    if (!(depth > -2.0f * size))
        return color;
    // Maps depths from -size to -2 * size onto a multiplier of 1 to 256, applied as a fraction of
    // 256. For size 2 and depth -3 it is floor(382.5 - 255 + 0.5) + 1 = 129, so a byte of 200
    // becomes 200 * 129 >> 8 = 100.
    const int n = (int)std::floor(-255.0f * depth / size - 255.0f + 0.5f) + 1;
    auto fade = [n](uint8_t byte) { return (uint8_t)((int(byte) * n) >> 8); };
    return ColorRGBA32(fade(color.r), fade(color.g), fade(color.b), fade(color.a));
}

void BuildHaloVertices(const HaloRecord& halo, float depth, const Vector3f& cameraPosition, bool linear, bool swapRedBlue,
                       HaloVertex out[kHaloVerticesPerHalo])
{
    // The fade works on the stored gamma bytes, before the conversion to linear; swapping the two
    // steps would change the falloff.
    ColorRGBA32 c = FadeHaloColor(halo.color, depth, halo.size);
    ColorRGBAf f(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    if (linear)
        f = GammaToLinearSpace(f);
    c.FromColorRGBAf(f);
    if (swapRedBlue)
        std::swap(c.r, c.b);

    const Vector3f P = halo.position;
    const float s = halo.size;
    Matrix3x3f basis;
    const Vector3f toCamera = cameraPosition - P;
    // World up gives no usable basis when the camera is straight above or below the halo, so the x
    // axis serves as up instead.
    if (!LookRotationToMatrix(toCamera, Vector3f(0, 1, 0), &basis))
        LookRotationToMatrix(toCamera, Vector3f(1, 0, 0), &basis);
    const Vector3f right(basis.Get(0, 0), basis.Get(1, 0), basis.Get(2, 0));
    const Vector3f up(basis.Get(0, 1), basis.Get(1, 1), basis.Get(2, 1));
    const Vector3f forward(basis.Get(0, 2), basis.Get(1, 2), basis.Get(2, 2));
    const Vector3f R = right * s, U = up * s, F = forward * (s * 0.333f);
    // Forward points to the camera, so the centre vertex lies a third of the size behind the
    // halo's position and the ring around it forms a shallow cone open to the viewer.
    const Vector3f K = P - F;

    struct Corner
    {
        Vector3f position;
        float u, v;
    };
    // The ring follows the border of the texture square, with the centre vertex at its middle.
    const Corner centre = {K, 0.5f, 0.5f};
    const Corner ring[8] = {{P - R, 0.0f, 0.5f},     {P - R - U, 0.0f, 0.0f}, {P - U, 0.5f, 0.0f},     {P + R - U, 1.0f, 0.0f},
                            {P + R, 1.0f, 0.5f},     {P + R + U, 1.0f, 1.0f}, {P + U, 0.5f, 1.0f},     {P - R + U, 0.0f, 1.0f}};
    auto put = [&](int index, const Corner& corner) {
        out[index].position = corner.position;
        out[index].color = c;
        out[index].u = corner.u;
        out[index].v = corner.v;
    };
    // K, K, then ring vertex and K alternately around the ring and back to its first vertex, K, K.
    put(0, centre);
    put(1, centre);
    for (int i = 0; i < 8; ++i)
    {
        // Ring vertex i, the centre and ring vertex i + 1 make one visible triangle; the triangles
        // between them use the centre twice and have no area.
        put(2 + 2 * i, ring[i]);
        put(3 + 2 * i, centre);
    }
    // Closes the ring, giving 21 vertices at indices 0 to 20. The doubled centres at both ends
    // make the triangles that link one halo to the next collapse, so many halos can share one
    // strip.
    put(18, ring[0]);
    put(19, centre);
    put(20, centre);
}

void HaloManager::RenderHalos(const CullResults& results, ShaderPassContext&, const Matrix4x4f& worldToCamera)
{
    // Nothing is drawn when the camera renders with a replacement shader.
    if (m_Records.empty() || results.shaderReplace != nullptr)
        return;
    Material* material = gHaloMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || shader == nullptr || device == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    // The falloff texture is the global "_HaloFalloff" the render settings set.
    const RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    // Without a current camera all layers pass.
    const uint32_t cullingMask = camera != nullptr ? camera->GetCullingMask() : 0xFFFFFFFFu;
    Matrix4x4f cameraToWorld;
    Matrix4x4f::Invert_General3D(worldToCamera, cameraToWorld);

    std::vector<HaloBatch> batches;
    CollectHaloBatches(m_Records, worldToCamera, cullingMask, batches);
    if (batches.empty())
        return;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    // Direct3D 9 reads packed vertex colours with red and blue exchanged.
    const bool swap = device->GetRenderer() == kGfxRendererD3D9;
    const uint32_t fence = device->AllocateGeometryJobFence();
    dynamic_array<GeometryJobInstruction> instructions(kMemTempAlloc);
    uint32_t total = 0;
    for (const HaloBatch& batch : batches)
    {
        // The job gets its own copy of the halos and depths, because the batches are local to this
        // call and the manager's records may change later.
        HaloGeometryBatch* job = QORVA_NEW(HaloGeometryBatch, kMemTempJobAlloc)();
        job->output = GeometryJobOutput{};
        job->count = (int)batch.halos.size();
        for (int i = 0; i < job->count; ++i)
        {
            job->halos[i] = batch.halos[(size_t)i];
            job->depths[i] = batch.depths[(size_t)i];
        }
        job->cameraPosition = cameraToWorld.GetPosition();
        job->linear = linear;
        job->swapRedBlue = swap;
        GeometryJobInstruction instruction = {};
        instruction.fence = fence;
        instruction.output = &job->output;
        instruction.stride = sizeof(HaloVertex);
        instruction.vertexCount = (uint32_t)job->count * kHaloVerticesPerHalo;
        // The sum over all batches, since one draw covers the whole chunk.
        total += instruction.vertexCount;
        instructions.push_back(instruction);
    }
    DynamicVBOChunkHandle chunk;
    device->ScheduleDynamicVBOGeometryJobs(HaloGeometryJob, instructions.data(), (uint32_t)instructions.size(), kPrimitiveTriangleStrip,
                                           &chunk);
    // Closes the fence after the last job using it has been scheduled.
    device->EndGeometryJob(fence);

    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    // The vertices are already in world space, so the world matrix must be identity for the draw;
    // the caller's matrix is put back even when the pass cannot be set.
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    if (const ChannelAssigns* channels = material->SetPassSlow(0, GetDefaultPassContext(), subShader))
    {
        const MeshVertexFormat* format = static_cast<const MeshVertexFormat*>(ResolveMeshVertexFormat(kHaloVertexChannels));
        // Only channels that the pass reads and the halo vertices supply go into the declaration.
        VertexDeclaration* declaration =
            format != nullptr ? const_cast<MeshVertexFormat*>(format)->GetVertexDeclaration(channels->sourceMask & kHaloVertexChannels, nullptr)
                              : nullptr;
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangleStrip;
        range.firstVertex = 0;
        range.vertexCount = total;
        device->GetDynamicVBO().DrawChunk(chunk, *channels, kHaloVertexChannels, declaration, &range, 1);
    }
    device->SetWorldMatrix(savedWorld);
}

void CreateHaloManager()
{
    if (gHaloManager == nullptr)
        gHaloManager = QORVA_NEW(HaloManager, kMemRenderer)();
}

void DestroyHaloManager()
{
    QORVA_DELETE(gHaloManager, kMemRenderer);
    gHaloManager = nullptr;
}

HaloManager* GetHaloManagerPtr() { return gHaloManager; }

// Null restores the default, so gHaloMaterial can be called without a test.
void SetHaloMaterialFunction(HaloMaterialFunction function) { gHaloMaterial = function != nullptr ? function : NoHaloMaterial; }

// ---------------------------------------------------------------------------------------------
// The component

Halo::Halo(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode), m_Color(128, 128, 128, 255), m_Size(5.0f), m_Handle(0)
{
}

Halo::~Halo() {}

void Halo::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDHalo, kTransformChanged, &Halo::OnTransformChanged, kMessageParameterInt);
}

void Halo::Reset()
{
    Super::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Pushes edited values to a halo that is already registered; with handle 0 there is no record
    // yet and AddToManager fills it later.
    if ((mode & kDidLoadFromDisk) == 0 && m_Handle != 0)
        UpdateHaloRecord();
}

void Halo::AddToManager()
{
    if (HaloManager* manager = GetHaloManagerPtr())
    {
        // The handle must be stored first, as UpdateHaloRecord does nothing while it is 0.
        m_Handle = manager->AddHalo();
        UpdateHaloRecord();
    }
}

void Halo::RemoveFromManager()
{
    if (HaloManager* manager = GetHaloManagerPtr())
        manager->DeleteHalo(m_Handle);
    // Cleared even without a manager, so later transform messages no longer touch a record.
    m_Handle = 0;
}

// Copies the component's state into its record, with the world origin as position if the object
// has no transform.
void Halo::UpdateHaloRecord()
{
    HaloManager* manager = GetHaloManagerPtr();
    if (m_Handle == 0 || manager == nullptr)
        return;
    Transform* transform = GetGameObject().QueryComponentTransform();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    manager->UpdateHalo(m_Handle, position, m_Color, m_Size, GetGameObject().GetLayerMask());
}

void Halo::OnTransformChanged(void* receiver, int, MessageData&) { static_cast<Halo*>(receiver)->UpdateHaloRecord(); }

namespace
{
void RegisterHaloEntry()
{
    Halo::RegisterClassA();
    RegisterTransferRedirects<Halo>();
}
void RegisterHaloLayerEntry()
{
    HaloLayer::RegisterClassA();
    RegisterTransferRedirects<HaloLayer>();
}
}  // namespace

void RegisterHaloClasses()
{
    RegisterInitializeClassCallback(kClassIDHalo, RegisterHaloEntry, Halo::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDHaloLayer, RegisterHaloLayerEntry, nullptr, nullptr, nullptr);
}
