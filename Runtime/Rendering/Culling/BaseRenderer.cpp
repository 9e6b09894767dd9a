/*
 * Fills, copies and refreshes the data block that render nodes copy, and offers the entry points
 * culling uses. Setters in the header raise dirty flags, and GetTransformInfo refreshes the block
 * on the next read, so a read through GetTransformInfoDoNotUpdate can return older values.
 * Flattening into a queue is left to the renderer kinds through FlattenToRenderQueue.
 */
#include "Rendering/Culling/BaseRenderer.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderManager.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

BaseRenderer::BaseRenderer(RendererType type) : m_TransformDirty(true), m_BoundsDirty(true)
{
    TransformInfo& info = m_RendererData.m_TransformInfo;
    info.worldMatrix.SetIdentity();
    info.prevWorldMatrix.SetIdentity();
    info.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    info.localAABB = info.worldAABB;
    info.transformType = 0;
    m_RendererData.m_GlobalLayeringData = 0x80008000u;
    m_RendererData.m_CustomProperties = nullptr;
    for (int i = 0; i < kLightmapTypeCount; ++i)
    {
        m_RendererData.m_LightmapST[i] = Vector4f(1, 1, 0, 0);
        m_RendererData.m_LightmapIndex.indices[i] = kLightmapIndexNone;
    }
    m_RendererData.m_LightProbeIndex = -1;
    // Shadow casting on, receive shadows on, motion vectors on; everything else clear.
    m_RendererData.m_Flags = ((uint32_t)type & kRendererTypeMask) | (1u << kShadowCastingShift) | kReceiveShadowsBit | kMotionVectorsBit;
    m_RendererData.m_Reserved = 0;
}

BaseRenderer::~BaseRenderer() = default;

BaseRenderer& BaseRenderer::operator=(const BaseRenderer& other)
{
    m_RendererData = other.m_RendererData;
    m_TransformDirty = other.m_TransformDirty;
    m_BoundsDirty = other.m_BoundsDirty;
    m_LightProbeVolumeOverride = other.m_LightProbeVolumeOverride;
    m_ProbeAnchor = other.m_ProbeAnchor;
    return *this;
}

const TransformInfo& BaseRenderer::GetTransformInfo()
{
    // One refresh serves both flags. They are cleared only after UpdateTransformInfo, which needs
    // them to tell a stale matrix from stale bounds.
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    return m_RendererData.m_TransformInfo;
}

int BaseRenderer::GetLightmapIndexInt(LightmapType type) const
{
    // Only 0xFFFF becomes -1; kLightmapIndexNotLightmapped comes back as 65534.
    const uint16_t index = m_RendererData.m_LightmapIndex.indices[type];
    return index == kLightmapIndexNone ? -1 : (int)index;
}

bool BaseRenderer::SetLightmapIndexIntNoDirty(int index, LightmapType type)
{
    // The cast wraps, so 65536 would be stored as 0, a valid index; the range checks below replace
    // such values. Exactly 65535 passes without an error and equals kLightmapIndexNone.
    uint16_t stored = (uint16_t)index;
    if (index < 0)
        stored = kLightmapIndexNone;
    else if (index > 65535)
    {
        ErrorString(Format("Lightmap index must be less than %d", 65535));
        stored = kLightmapIndexNone;
    }
    const bool changed = m_RendererData.m_LightmapIndex.indices[type] != stored;
    m_RendererData.m_LightmapIndex.indices[type] = stored;
    return changed;
}

uint32_t BaseRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    return FlattenToRenderQueue(queue, source);
}

void BaseRenderer::RendererCullingCallback()
{
    const int type = (int)GetRendererType();
    // The type indexes the callback array below, so types that have no listener list must leave
    // here.
    if (type >= kRendererTypeListCount)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    const Matrix4x4f worldToCamera = camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
    // The listeners take an array of renderers; the address of this local serves as an array of
    // one and is valid only during Invoke.
    BaseRenderer* self = this;
    GlobalCallbacks::Get().rendererTypeCullingCallbacks[type].Invoke(&self, (uint64_t)1, camera, worldToCamera);
}
