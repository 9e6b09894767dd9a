/*
 * Draws a material over the objects inside a projector's frustum by adding callback nodes to a
 * camera's render node queue. For the projectors in the render manager's list, AddProjectorNodes
 * calls AddRenderNode, which builds the matrices, gathers receivers from the renderer nodes
 * already queued and stores both with a material reference in the new node's drawData.
 * RenderProjectorNode later redraws those receivers from that data, and ReleaseProjectorNode gives
 * the reference back and frees the data. Receivers are kept as queue indices, so the scene's nodes
 * must be queued first and keep their positions until the callback has run.
 */
#include "Rendering/Lighting/Projector.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/RenderManager.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "GfxDevice/BuiltinShaderParamNames.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderTags.h"

#include <cmath>
#include <cstring>
#include <vector>

IMPLEMENT_OBJECT_CLASS(Projector, "Projector", false, false)

namespace
{
// What a projector node draws: the material (one reference), the matrices and the receivers.
struct ProjectorNodeData
{
    SharedMaterialData* material;
    ProjectorMatrices matrices;
    std::vector<uint32_t> receivers;
};

// Copies sixteen floats straight into the device's built-in parameter storage; a name that is not
// a built-in matrix is skipped silently.
void SetBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& m)
{
    int index = -1;
    if (FindBuiltinMatrixParam(name, &index) && index >= 0)
        std::memcpy(device.GetBuiltinParamValues().GetMatrixParam(index), m.GetPtr(), sizeof(float) * 16);
}

void RenderProjectorNode(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& context)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const ProjectorNodeData* data = static_cast<const ProjectorNodeData*>(node.drawData);
    GfxDevice* device = GetGfxDevice();
    if (data == nullptr || data->material == nullptr || device == nullptr)
        return;
    const RenderMaterialFunctions& materials = GetRenderMaterialFunctions();
    Shader* shader = materials.getShader(*data->material);
    Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return;
    // The list is not empty here, so the clamp always yields a valid index: of 3 sub-shaders, an
    // active index of -1 picks 0 and 5 picks 2.
    Tinctor::SubShader* sub = runtime->subShaders[(size_t)std::max(0, std::min(runtime->activeSubShader, (int)runtime->subShaders.size() - 1))];
    // The loop overwrites the device's world matrix for each receiver, so the state found here is
    // put back at the end for whatever draws next.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    for (uint32_t receiverIndex : data->receivers)
    {
        const RenderNode& receiver = queue.GetNode(receiverIndex);
        const Matrix4x4f& world = receiver.rendererData.m_TransformInfo.worldMatrix;
        Matrix4x4f m;
        // Multiplying by the receiver's world matrix lets the shader start from object-space
        // positions. The products differ per receiver, which is why the passes are applied again
        // for each one instead of once per projector.
        MultiplyMatrices4x4(data->matrices.projector, world, m);
        SetBuiltinMatrix(*device, "qorva_Projector", m);
        MultiplyMatrices4x4(data->matrices.distance, world, m);
        SetBuiltinMatrix(*device, "qorva_ProjectorDistance", m);
        MultiplyMatrices4x4(data->matrices.clip, world, m);
        SetBuiltinMatrix(*device, "qorva_ProjectorClip", m);
        device->SetWorldMatrixAndType(world, receiver.rendererData.m_TransformInfo.transformType);
        if (receiver.drawSingle == nullptr)
            continue;
        for (size_t p = 0; p < sub->passes.size(); ++p)
        {
            const ChannelAssigns* channels = materials.applyPass(*data->material, context, shader, sub->passes[p], (int)p, nullptr, nullptr, nullptr);
            if (channels == nullptr)
                continue;
            // From here to the end of this loop m is the sub-mesh index and hides the matrix of
            // the same name.
            for (int m = 0; m < receiver.materialCount; ++m)
            {
                // A sub-mesh whose own shader ignores projectors is left alone.
                const SharedMaterialData* own = receiver.materials != nullptr ? receiver.materials[m].sharedMaterialData : nullptr;
                // A sub-mesh without a material or a loaded shader has no tag to consult and is
                // drawn like the others.
                Shader* ownShader = own != nullptr ? materials.getShader(*own) : nullptr;
                Tinctor::RuntimeShader* ownRuntime = ownShader != nullptr ? ownShader->GetRuntimeShader() : nullptr;
                if (ownRuntime != nullptr && ownRuntime->GetTag(kShaderTagIgnoreProjector, true) == kShaderTagTrue)
                    continue;
                // Without a subset table the sub-mesh index itself serves as the subset.
                receiver.drawSingle(queue, receiverIndex, channels, receiver.subsets != nullptr ? receiver.subsets[m] : m);
            }
        }
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

// Cleanup counterpart of AddRenderNode, with the same memory label as the allocation there.
// Clearing drawData makes a second call, or a late draw callback, return early.
void ReleaseProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    ProjectorNodeData* data = static_cast<ProjectorNodeData*>(node.drawData);
    if (data == nullptr)
        return;
    if (data->material != nullptr)
        GetRenderMaterialFunctions().release(data->material);
    QORVA_DELETE(data, kMemTempJobAlloc);
    node.drawData = nullptr;
}

// Pushes a value near zero out to 1e-8 and keeps its sign: 0 becomes 1e-8, -1e-10 becomes -1e-8.
// Negative values thus stay allowed, while a zero field of view, aspect or size, which would
// collapse the projection, does not.
void ClampMagnitude(float& value)
{
    if (std::fabs(value) < 1e-8f)
        value = value < 0.0f ? -1e-8f : 1e-8f;
}
}  // namespace

Projector::Projector(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_NearClipPlane(0.1f), m_FarClipPlane(100.0f), m_FieldOfView(60.0f), m_AspectRatio(1.0f), m_Orthographic(false),
      m_OrthographicSize(10.0f)
{
    m_IgnoreLayers.m_Bits = 0;
}

Projector::~Projector() {}

// Data saved under the older spellings of the two orthographic fields is still read into the
// current ones.
void Projector::InitializeClass()
{
    RegisterAllowNameConversion("Projector", "m_IsOrthoGraphic", "m_Orthographic");
    RegisterAllowNameConversion("Projector", "m_OrthoGraphicSize", "m_OrthographicSize");
}

void Projector::Reset()
{
    Super::Reset();
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers.m_Bits = 0;
}

// Keeps the clip planes at least 0.01 apart, because ComputeMatrices divides by far minus near.
// Orthographic projectors may have a negative near plane or a far plane below it, so the gap keeps
// its direction: near 5 and far 4.995 give far 4.99. A perspective near plane is raised first,
// since far is then measured from it: 0 and 0 become 0.01 and 0.02.
void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Orthographic)
    {
        if (std::fabs(m_FarClipPlane - m_NearClipPlane) < 0.01f)
            m_FarClipPlane = m_FarClipPlane < m_NearClipPlane ? m_NearClipPlane - 0.01f : m_NearClipPlane + 0.01f;
    }
    else
    {
        if (m_NearClipPlane < 0.01f)
            m_NearClipPlane = 0.01f;
        if (m_FarClipPlane < m_NearClipPlane + 0.01f)
            m_FarClipPlane = m_NearClipPlane + 0.01f;
    }
    ClampMagnitude(m_FieldOfView);
    ClampMagnitude(m_AspectRatio);
    ClampMagnitude(m_OrthographicSize);
}

// The check may move a field other than the one set. In perspective, a near plane of 200 with far
// at 100 pushes far to 200.01, and lowering near again does not bring far back.
#define QORVA_PROJECTOR_SETTER(Name, Type, field) \
    void Projector::Name(Type value)              \
    {                                             \
        field = value;                            \
        CheckConsistency();                       \
    }
QORVA_PROJECTOR_SETTER(SetNearClipPlane, float, m_NearClipPlane)
QORVA_PROJECTOR_SETTER(SetFarClipPlane, float, m_FarClipPlane)
QORVA_PROJECTOR_SETTER(SetFieldOfView, float, m_FieldOfView)
QORVA_PROJECTOR_SETTER(SetAspectRatio, float, m_AspectRatio)
QORVA_PROJECTOR_SETTER(SetOrthographic, bool, m_Orthographic)
QORVA_PROJECTOR_SETTER(SetOrthographicSize, float, m_OrthographicSize)
#undef QORVA_PROJECTOR_SETTER

int Projector::CalculateRenderQueue() const
{
    const Material* material = GetMaterial();
    if (material == nullptr)
        return 2501;
    const int queue = material->GetActualRenderQueue();
    // Just the exact value 2000 is moved; 1999 or 3000 pass through unchanged.
    return queue == 2000 ? 2501 : queue;
}

void Projector::AddToManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        // Removing first lets a repeated call file the projector afresh under its present queue.
        // The list key is fixed at this moment, whereas AddRenderNode computes the queue again for
        // its node.
        manager->RemoveProjector(this);
        manager->AddProjector(this, CalculateRenderQueue());
    }
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveProjector(this);
}

void Projector::ComputeMatrices(ProjectorMatrices& out) const
{
    Matrix4x4f P;
    if (m_Orthographic)
    {
        // The orthographic size is half the height: size 10 with aspect 1.5 spans -15 to 15 across
        // and -10 to 10 up.
        const float w = m_OrthographicSize * m_AspectRatio;
        P.SetOrtho(-w, w, -m_OrthographicSize, m_OrthographicSize, m_NearClipPlane, m_FarClipPlane);
    }
    else
        P.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);

    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    // The matrix leaves out scale, so scaling the game object does not change the projected
    // volume.
    Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrixNoScale() : Matrix4x4f(Matrix4x4f::kIdentity);
    Matrix4x4f flip, V;
    // The projector looks along its local +z while the projection expects -z ahead, so a point 5
    // units in front gets a view z of -5.
    flip.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(flip, worldToLocal, V);

    MultiplyMatrices4x4(P, V, out.worldToClip);
    // Maps clip x and y from -1…1 to 0…1. The offsets sit in the last column and are multiplied by
    // w, so the mapping holds after the perspective divide: -w becomes 0, 0 becomes 0.5w and w
    // stays w.
    Matrix4x4f bias;
    bias.SetIdentity();
    bias.Get(0, 0) = 0.5f;
    bias.Get(1, 1) = 0.5f;
    bias.Get(0, 3) = 0.5f;
    bias.Get(1, 3) = 0.5f;
    MultiplyMatrices4x4(bias, out.worldToClip, out.projector);

    // The view depth is -z of V; the first row yields it divided by far (distance), or its part
    // past the near plane divided by the depth range (clip).
    const float n = m_NearClipPlane, f = m_FarClipPlane;
    Matrix4x4f depthRow;
    depthRow.SetIdentity();
    for (int c = 0; c < 4; ++c)
        depthRow.Get(0, c) = 0.0f;
    // With far at 100, a point 25 units ahead has z -25 and yields 0.25. The other rows stay
    // identity and pass the view coordinates on.
    depthRow.Get(0, 2) = -1.0f / f;
    MultiplyMatrices4x4(depthRow, V, out.distance);
    Matrix4x4f clipRow;
    clipRow.SetIdentity();
    for (int c = 0; c < 4; ++c)
        clipRow.Get(0, c) = 0.0f;
    // With near 10 and far 110, a depth of 60 gives 0.6 - 0.1 = 0.5; the near plane gives 0 and
    // the far plane 1.
    clipRow.Get(0, 2) = -1.0f / (f - n);
    clipRow.Get(0, 3) = -n / (f - n);
    MultiplyMatrices4x4(clipRow, V, out.clip);
}

void CollectProjectorReceivers(const RenderNodeQueue& queue, const Plane planes[6], uint32_t ignoreLayers, std::vector<uint32_t>& receivers)
{
    receivers.clear();
    const uint32_t sceneNodes = queue.GetRendererNodeCount();
    for (uint32_t i = 0; i < sceneNodes; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        if (node.nodeKind != kRenderNodeRenderer)
            continue;
        const int layer = node.renderer != nullptr ? node.renderer->GetLayer() : 0;
        // A set bit excludes its layer, so a mask of 0x100 drops layer 8 and a mask of 0 drops
        // none. The & 31 keeps the shift within the 32 bits, as a larger shift would be undefined.
        if ((ignoreLayers >> (layer & 31)) & 1u)
            continue;
        if (IntersectAABBFrustum(node.rendererData.m_TransformInfo.worldAABB, planes))
            receivers.push_back(i);
    }
}

bool Projector::AddRenderNode(RenderNodeQueue& queue, uint32_t cameraCullingMask)
{
    Material* material = GetMaterial();
    if (material == nullptr || GetGameObjectPtr() == nullptr)
        return false;
    // The camera's mask is tested against the projector's own layer; the receivers' layers are
    // tested against m_IgnoreLayers instead.
    if ((GetGameObject().GetLayerMask() & cameraCullingMask) == 0)
        return false;
    ProjectorMatrices matrices;
    ComputeMatrices(matrices);
    Plane planes[6];
    ExtractProjectionPlanes(matrices.worldToClip, planes);

    std::vector<uint32_t> receivers;
    CollectProjectorReceivers(queue, planes, m_IgnoreLayers.m_Bits, receivers);
    if (receivers.empty())
        return false;

    SharedMaterialData* shared = nullptr;
    int customQueue = -1;
    // Acquired only once there are receivers, so the earlier exits have no reference to give back.
    // From here on nothing returns false, and the node owns the reference until its cleanup.
    if (GetRenderMaterialFunctions().acquire(material->GetInstanceID(), false, &shared, &customQueue) != kMaterialAcquired || shared == nullptr)
        return false;
    ProjectorNodeData* data = QORVA_NEW(ProjectorNodeData, kMemTempJobAlloc)();
    data->material = shared;
    data->matrices = matrices;
    data->receivers.swap(receivers);

    const uint32_t index = queue.GetSize();
    queue.Resize(index + 1);
    RenderNode& node = queue.GetNode(index);
    // Zeroes the whole node, so the fields not assigned below hold zero or null.
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.nodeKind = kRenderNodeCallback;
    // This layer is the render queue used for ordering, not the game object's layer.
    node.layer = CalculateRenderQueue();
    node.callback = RenderProjectorNode;
    node.cleanup = ReleaseProjectorNode;
    node.drawData = data;
    node.instanceID = GetInstanceID();
    return true;
}

uint32_t AddProjectorNodes(RenderNodeQueue& queue)
{
    const RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr || manager->GetProjectors().empty())
        return 0;
    const Camera* camera = manager->GetCurrentCamera();
    // With no current camera all layer bits are set, so the mask hides no projector that is on a
    // layer.
    const uint32_t mask = camera != nullptr ? camera->GetCullingMask() : 0xFFFFFFFFu;
    uint32_t added = 0;
    for (const auto& entry : manager->GetProjectors())
        added += entry.second->AddRenderNode(queue, mask) ? 1 : 0;
    return added;
}

namespace
{
void RegisterProjectorEntry()
{
    Projector::RegisterClassA();
    RegisterTransferRedirects<Projector>();
}
}  // namespace

void RegisterProjectorClass()
{
    // Hands both functions over as callbacks under the class id; neither is called directly here.
    RegisterInitializeClassCallback(kClassIDProjector, RegisterProjectorEntry, Projector::InitializeClass, nullptr, nullptr);
}
