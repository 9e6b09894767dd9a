/*
 * Draws a heightmap as a quadtree of patches whose detail follows the camera. RecalculateLOD marks
 * nodes drawn or split, EnforceNeighbourLevels evens out the steps between neighbours, and Render
 * then walks the tree and hands out renderers for the drawn patches. GPU buffers are filled only
 * when such a renderer becomes a render node. Vertex buffers pass between nodes through a free
 * list, index buffers are shared per edge mask, and reference counts keep both alive for queued
 * draws. The free functions at the end export the finest patches as mesh data.
 */
#include "Terrain/TerrainPatchRenderer.h"

#include "Foundation/Strings/StringFormat.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Math/Geometry/Intersection.h"
#include "Meshes/MeshVertexFormat.h"
#include "Meshes/VertexData.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Terrain/Heightmap.h"
#include "Terrain/TerrainPatchGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const uint32_t kNoNode = 0xFFFFFFFFu;

// Squared distance from a point to a box given by centre and half size, zero inside. With extent
// 5, a point 8 from the centre along x and within the box on y and z gives 3 * 3 = 9.
float SqrDistanceToBox(const Vector3f& point, const Vector3f& center, const Vector3f& extent)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = std::fabs(point[i] - center[i]) - extent[i];
        if (d > 0.0f)
            sum += d * d;
    }
    return sum;
}

// What a queued patch draw holds: its own reference on both buffers.
struct PatchDrawData
{
    MeshVertexFormat* format;
    TerrainBufferRef* vertexBuffer;
    TerrainBufferRef* indexBuffer;
    uint32_t stride;
    uint32_t indexCount;
};

// Draws from the references in the node's data, not from the quadtree node, whose buffers may have
// been replaced since the draw was queued.
void DrawPatchNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (node.drawData == nullptr || channels == nullptr || device == nullptr)
        return;
    const PatchDrawData& data = *static_cast<const PatchDrawData*>(node.drawData);
    if (node.rendererData.m_CustomProperties != nullptr)
        device->SetShaderPropertiesShared(*node.rendererData.m_CustomProperties);
    MeshBuffers buffers;
    buffers.indexBuffer = data.indexBuffer->GetBuffer();
    buffers.vertexStreamCount = 1;
    buffers.vertexStreams[0] = VertexStreamSource{data.vertexBuffer->GetBuffer(), data.stride};
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangles;
    range.indexCount = data.indexCount;
    range.vertexCount = kPatchVertexCount;
    range.instanceCount = 1;
    AddDefaultStreamsForDrawRange(*device, buffers, range, channels->sourceMask, data.format->GetChannelMask());
    buffers.vertexDecl = data.format->GetVertexDeclaration(channels->sourceMask, nullptr);
    device->DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1, buffers.vertexDecl,
                        *channels);
}

// Gives back the two references taken in AddAsRenderNode. Clearing drawData makes a second call do
// nothing.
void ReleasePatchNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.drawData == nullptr)
        return;
    PatchDrawData& data = *static_cast<PatchDrawData*>(node.drawData);
    data.vertexBuffer->Release();
    data.indexBuffer->Release();
    node.drawData = nullptr;
}

void AddToCamera(void* context, QuadTreeNodeRenderer* renderer)
{
    IntermediateRenderers& list = static_cast<Camera*>(context)->GetIntermediateRenderers();
    list.Add(renderer, renderer->GetLayer(), renderer->GetTransformInfoDoNotUpdate().worldAABB);
}
}  // namespace

// ---- TerrainBufferRef ----

void TerrainBufferRef::Release()
{
    if (!DropRef())
        return;
    if (GfxDevice* device = GetMainGfxDevice())
        device->DeleteBuffer(m_Buffer);
    TerrainBufferRef* self = this;
    QORVA_DELETE(self, kMemTerrain);
}

// Returns a buffer that may be overwritten. A count above one means another holder, such as a
// queued draw, so the caller's reference is exchanged for a new buffer of the same kind, without
// copying the contents. The caller must store the result in place of the old pointer, which may be
// gone after Release.
TerrainBufferRef* TerrainBufferRef::MakeUnique()
{
    if (GetRefCount() == 1)
        return this;
    GfxDevice* device = GetMainGfxDevice();
    GfxBuffer* buffer = m_Buffer->kind == kGfxBufferIndex ? device->CreateIndexBuffer() : device->CreateVertexBuffer();
    Release();
    return QORVA_NEW(TerrainBufferRef, kMemTerrain)(buffer);
}

// ---- QuadTreeNodeRenderer ----

uint32_t QuadTreeNodeRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    if (m_Owner == nullptr || m_Node == nullptr || !m_Owner->UpdateBuffers(*m_Node))
        return kNoNode;
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoNode)
        return kNoNode;
    void* memory = source.AllocateAligned8(sizeof(PatchDrawData));
    if (memory == nullptr)
    {
        ReleaseRenderNode(queue, index);
        return kNoNode;
    }
    PatchDrawData* data = static_cast<PatchDrawData*>(memory);
    data->format = m_Owner->GetVertexFormat();
    data->vertexBuffer = m_Node->vertexBuffer;
    data->indexBuffer = m_Node->indexBuffer;
    // The draw needs references of its own: if the patch is refilled before the draw runs,
    // MakeUnique sees the higher count and leaves this buffer alone.
    data->vertexBuffer->AddRef();
    data->indexBuffer->AddRef();
    data->stride = TerrainPatchRenderer::kVertexStride;
    // Indices are 16-bit: the 512 triangles of mask 15 take 3072 bytes, which gives 1536 indices.
    data->indexCount = static_cast<uint32_t>(m_Node->indexBuffer->GetBuffer()->size / 2);
    RenderNode& node = queue.GetNode(index);
    node.drawData = data;
    node.drawSingle = DrawPatchNode;
    node.drawMultiple = nullptr;
    node.cleanup = ReleasePatchNode;
    return index;
}

// ---- TerrainPatchRenderer ----

TerrainPatchRenderer::TerrainPatchRenderer(Heightmap& heightmap, const Vector3f& position)
    : m_Heightmap(&heightmap), m_Scale(m_Heightmap->GetScale()), m_Levels(m_Heightmap->GetLevels()),
      m_Position(position), m_Nodes(kMemTerrain), m_FreeVertexBuffers(kMemTerrain)
{
    m_PositionMatrix.SetTranslate(m_Position);
    RebuildNodes();
}

TerrainPatchRenderer::~TerrainPatchRenderer()
{
    ReleaseGPUResources();
}

// Links one way only: the neighbour needs its own call to see this renderer. Null means nothing on
// that side. These are plain pointers, so a link must be cleared before its renderer is destroyed.
void TerrainPatchRenderer::SetNeighbors(TerrainPatchRenderer* left, TerrainPatchRenderer* top, TerrainPatchRenderer* right,
                                        TerrainPatchRenderer* bottom)
{
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
}

// Index of a level's first node, with level 0, the finest, in front. With m_Levels 3 the levels
// start at 0, 64, 80 and 84; the root at 84 is the last of 85 nodes.
int TerrainPatchRenderer::SumLevelSizes(int level) const
{
    int index = 0;
    for (int m = 0; m < level; ++m)
        index += 1 << (2 * (m_Levels - m));
    return index;
}

// Replaces all nodes, so their vertex buffers must have been handed back before. A negative level
// count leaves the tree empty, which RecalculateLOD and Render check for. Centres are stored in
// world space to be compared with the camera position.
void TerrainPatchRenderer::RebuildNodes()
{
    m_Nodes.clear();
    if (m_Levels < 0)
        return;
    for (int level = 0; level <= m_Levels && level <= kMaxLevels; ++level)
        m_LevelStart[level] = SumLevelSizes(level);
    m_Nodes.resize_initialized(static_cast<size_t>(GetNodeIndex(0, 0, m_Levels)) + 1, QuadTreeNode());
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int d = 1 << (m_Levels - level);
        for (int z = 0; z < d; ++z)
            for (int x = 0; x < d; ++x)
            {
                QuadTreeNode& node = *GetNode(x, z, level);
                node.x = x;
                node.z = z;
                node.level = level;
                node.error = m_Heightmap->GetPrecomputedError(x, z, level);
                const AABB bounds = m_Heightmap->GetPatchBounds(x, z, level);
                node.center = bounds.GetCenter() + m_Position;
                node.extent = bounds.GetExtent();
            }
    }
}

// The dirty flag makes UpdateBuffers refill a patch the next time it is drawn. Bounds are left to
// ReloadBounds.
void TerrainPatchRenderer::ReloadPrecomputedError()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        node.error = m_Heightmap->GetPrecomputedError(node.x, node.z, node.level);
        node.flags |= QuadTreeNode::kVerticesDirty;
    }
}

void TerrainPatchRenderer::ReloadBounds()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        const AABB bounds = m_Heightmap->GetPatchBounds(node.x, node.z, node.level);
        node.center = bounds.GetCenter() + m_Position;
        node.extent = bounds.GetExtent();
    }
}

// The free list takes over the nodes' references to their vertex buffers. Index buffers are only
// forgotten, since m_IndexBuffers holds those references.
void TerrainPatchRenderer::ReleaseNodeBuffers()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        if (node.vertexBuffer != nullptr)
            m_FreeVertexBuffers.push_back(node.vertexBuffer);
        node.vertexBuffer = nullptr;
        node.indexBuffer = nullptr;
        node.flags &= ~(QuadTreeNode::kVerticesDirty | QuadTreeNode::kIndicesDirty);
        node.state = QuadTreeNode::kHidden;
    }
}

void TerrainPatchRenderer::ReloadAll()
{
    // Must come before RebuildNodes, which would discard the nodes' pointers to their buffers.
    // Renderers handed out earlier point at the old nodes and must not be used after this.
    ReleaseNodeBuffers();
    m_Scale = m_Heightmap->GetScale();
    m_Levels = m_Heightmap->GetLevels();
    RebuildNodes();
}

// Drops this object's references but keeps the tree and its states; the dirty flags make later
// draws build their buffers anew. Buffers held by queued draws live on until ReleasePatchNode.
void TerrainPatchRenderer::ReleaseGPUResources()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        if (node.vertexBuffer != nullptr)
            m_FreeVertexBuffers.push_back(node.vertexBuffer);
        node.vertexBuffer = nullptr;
        node.indexBuffer = nullptr;
        node.flags |= QuadTreeNode::kVerticesDirty | QuadTreeNode::kIndicesDirty;
    }
    for (TerrainBufferRef* buffer : m_FreeVertexBuffers)
        buffer->Release();
    m_FreeVertexBuffers.clear();
    m_FreeVertexBuffers.shrink_to_fit();
    for (TerrainBufferRef*& buffer : m_IndexBuffers)
    {
        if (buffer != nullptr)
            buffer->Release();
        buffer = nullptr;
    }
    m_VertexFormat = nullptr;
}

// ---- level of detail ----

void TerrainPatchRenderer::RecalculateLOD(Camera& camera, int maximumLOD, float pixelError, float baseMapDistance)
{
    RecalculateLOD(camera.GetPosition(), camera.GetNear(), camera.GetFov(), camera.GetCameraRect(false).height, maximumLOD,
                   pixelError, baseMapDistance);
}

void TerrainPatchRenderer::RecalculateLOD(const Vector3f& cameraPosition, float nearPlane, float fieldOfView, float pixelHeight,
                                          int maximumLOD, float pixelError, float baseMapDistance)
{
    // The walk goes no finer than this level: 0 allows the finest patches, m_Levels draws the root
    // alone, and a negative maximumLOD counts as 0.
    m_MaximumLevel = maximumLOD >= 0 ? std::min(m_Levels, maximumLOD) : 0;
    m_CameraPosition = cameraPosition;
    const float halfAngle = fieldOfView * 0.5f * 3.14159265358979f / 180.0f;
    // Distance, per unit of height error, at which the error covers pixelError pixels. nearPlane
    // cancels out, but neither it nor pixelError may be zero. A 90 degree field of view, 1000
    // pixels and pixelError 5 give 1 * 1000 / 10 = 100.
    m_LODScale = (nearPlane / std::fabs(std::tan(halfAngle) * nearPlane)) * pixelHeight / (2.0f * pixelError);
    m_SqrBaseMapDistance = baseMapDistance * baseMapDistance;
    if (!m_Nodes.empty())
        RecalculateNodeLOD(*GetNode(0, 0, m_Levels));
}

// The near flag later selects the splat materials over the base map; with a base map distance of 0
// no patch is near. The subtree is hidden because this patch covers its area.
inline void TerrainPatchRenderer::SetDrawnWithNearFlag(QuadTreeNode& node)
{
    const float d2 = SqrDistanceToBox(m_CameraPosition, node.center, node.extent);
    node.state = QuadTreeNode::kDrawn;
    if (d2 < m_SqrBaseMapDistance)
        node.flags |= QuadTreeNode::kNearFlag;
    else
        node.flags &= ~QuadTreeNode::kNearFlag;
    SetSubtreeState(node, QuadTreeNode::kHidden);
}

void TerrainPatchRenderer::RecalculateNodeLOD(QuadTreeNode& node)
{
    const float d2 = SqrDistanceToBox(m_CameraPosition, node.center, node.extent);
    // With a scale of 100, an error of 2 allows 200, so the node is drawn once d2 exceeds 40000.
    // An infinite error never passes that test and splits down to m_MaximumLevel.
    const float allowed = m_LODScale * node.error;
    if (d2 > allowed * allowed || node.level == m_MaximumLevel)
    {
        SetDrawnWithNearFlag(node);
        return;
    }
    node.state = QuadTreeNode::kSplit;
    for (int k = 0; k < 4; ++k)
        RecalculateNodeLOD(Child(node, k));
}

// Stops at children already in the wanted state. For hiding, that relies on a hidden node having
// no drawn or split descendants, which code that changes states must preserve.
void TerrainPatchRenderer::SetSubtreeState(QuadTreeNode& node, int state)
{
    if (node.level == 0)
        return;
    for (int k = 0; k < 4; ++k)
    {
        QuadTreeNode& child = Child(node, k);
        if (child.state != state)
        {
            child.state = state;
            SetSubtreeState(child, state);
        }
    }
}

// Inline (internal to this file): the neighbour enforcement and the edge masks ask for four
// neighbours of every drawn patch.
inline QuadTreeNode* TerrainPatchRenderer::GetNeighbourNode(int x, int z, int level, TerrainPatchRenderer*& owner)
{
    // Finds the node of the same level at (x, z), which may lie one step outside this renderer,
    // and sets owner to its renderer. With m_Levels 3 and level 1, d is 4, so (-1, 2) becomes (3,
    // 2) in m_Left. The wrapped coordinate uses the d of the renderer being left, which fits a
    // neighbour with equal m_Levels. On a null result owner is not set.
    TerrainPatchRenderer* renderer = this;
    // A lookup crosses at most one border per axis; four steps end any walk between linked renderers.
    for (int step = 0; step < 4 && renderer != nullptr; ++step)
    {
        if (level < 0 || renderer->m_Levels < level)
            return nullptr;
        const int d = 1 << (renderer->m_Levels - level);
        if (x >= 0 && z >= 0 && x < d && z < d)
        {
            owner = renderer;
            return renderer->GetNode(x, z, level);
        }
        if (x == -1)
            renderer = renderer->m_Left, x = d - 1;
        else if (x == d)
            renderer = renderer->m_Right, x = 0;
        else if (z == d)
            renderer = renderer->m_Top, z = 0;
        else if (z == -1)
            renderer = renderer->m_Bottom, z = d - 1;
        else
            return nullptr;
    }
    return nullptr;
}

// Keeps adjoining drawn patches at most one level apart, the only step the edge stitching can
// bridge. RecalculateLOD must already have run for the same camera on this renderer and its linked
// ones, because their nodes are read and may be split here.
void TerrainPatchRenderer::EnforceNeighbourLevels(QuadTreeNode* node)
{
    if (node == nullptr || node->state == QuadTreeNode::kHidden)
        return;
    if (node->state == QuadTreeNode::kSplit)
    {
        for (int k = 0; k < 4; ++k)
            EnforceNeighbourLevels(&Child(*node, k));
        return;
    }
    const int dx[4] = {-1, 1, 0, 0};
    const int dz[4] = {0, 0, 1, -1};
    for (int side = 0; side < 4; ++side)
    {
        TerrainPatchRenderer* owner = nullptr;
        QuadTreeNode* neighbour = GetNeighbourNode(node->x + dx[side], node->z + dz[side], node->level, owner);
        if (neighbour == nullptr || neighbour->state != QuadTreeNode::kHidden || neighbour->level == owner->m_Levels)
            continue;
        // A drawn parent is just one level coarser and can be stitched. A hidden one means a
        // larger step: beside a drawn level 0 patch, a drawn level 2 node leaves level 1 hidden,
        // so ForceSplit breaks it into four level 1 patches.
        QuadTreeNode* parent = owner->GetNode(neighbour->x / 2, neighbour->z / 2, neighbour->level + 1);
        if (parent != nullptr && parent->state == QuadTreeNode::kHidden)
            owner->ForceSplit(*parent);
    }
}

// Makes a hidden node drawn by splitting the patch that covers it. It climbs while the parent is
// hidden, then splits downwards as the recursion returns.
void TerrainPatchRenderer::ForceSplit(QuadTreeNode& node)
{
    QuadTreeNode* parent = GetNode(node.x / 2, node.z / 2, node.level + 1);
    if (parent == nullptr)
        return;
    if (parent->state == QuadTreeNode::kHidden)
        ForceSplit(*parent);
    if (parent->state != QuadTreeNode::kDrawn)
        return;
    QuadTreeNode* children[4];
    for (int k = 0; k < 4; ++k)
    {
        children[k] = &Child(*parent, k);
        SetDrawnWithNearFlag(*children[k]);
    }
    parent->state = QuadTreeNode::kSplit;
    // Runs only once all four children are drawn and the parent is marked split: these checks can
    // come back here through a neighbour and must not find a drawn parent to split again.
    for (QuadTreeNode* child : children)
        EnforceNeighbourLevels(child);
}

// Sets the bit of each side that needs no stitching, where the neighbour is absent, equally fine
// or finer. A hidden neighbour lies under a coarser patch, so its bit stays clear: hidden on the
// left and bottom gives 2 + 4 = 6.
int TerrainPatchRenderer::CalculateEdgeMask(QuadTreeNode& node)
{
    const int dx[4] = {-1, 1, 0, 0};
    const int dz[4] = {0, 0, 1, -1};
    const int bits[4] = {kPatchEdgeLeft, kPatchEdgeRight, kPatchEdgeTop, kPatchEdgeBottom};
    int mask = 0;
    for (int side = 0; side < 4; ++side)
    {
        TerrainPatchRenderer* owner = nullptr;
        const QuadTreeNode* neighbour = GetNeighbourNode(node.x + dx[side], node.z + dz[side], node.level, owner);
        if (neighbour == nullptr || neighbour->state != QuadTreeNode::kHidden)
            mask |= bits[side];
    }
    return mask;
}

// ---- the render walk ----

void TerrainPatchRenderer::Render(Camera& camera, int layer, bool castShadows, const PPtr<Material>* splatMaterials,
                                  int splatMaterialCount, PPtr<Material> baseMapMaterial)
{
    Render(layer, castShadows, splatMaterials, splatMaterialCount, baseMapMaterial, AddToCamera, &camera);
}

void TerrainPatchRenderer::Render(int layer, bool castShadows, const PPtr<Material>* splatMaterials, int splatMaterialCount,
                                  PPtr<Material> baseMapMaterial, AddRendererFunction addRenderer, void* context)
{
    if (m_Nodes.empty())
        return;
    m_Render = RenderState{layer, castShadows, splatMaterials, splatMaterialCount, baseMapMaterial, addRenderer, context};
    RenderNode(*GetNode(0, 0, m_Levels));
}

void TerrainPatchRenderer::FreeNodeVertexBuffer(QuadTreeNode& node)
{
    if (node.vertexBuffer != nullptr)
        m_FreeVertexBuffers.push_back(node.vertexBuffer);
    node.vertexBuffer = nullptr;
    node.indexBuffer = nullptr;
    node.flags &= ~(QuadTreeNode::kVerticesDirty | QuadTreeNode::kIndicesDirty);
}

// Goes by previousState because that tells which nodes were drawn in the last walk and may hold
// buffers; state already describes the new one.
void TerrainPatchRenderer::FreeSubtreeBuffers(QuadTreeNode& node)
{
    if (node.previousState == QuadTreeNode::kHidden)
        return;
    if (node.previousState == QuadTreeNode::kDrawn)
        FreeNodeVertexBuffer(node);
    else if (node.level > 0)
        for (int k = 0; k < 4; ++k)
            FreeSubtreeBuffers(Child(node, k));
    node.previousState = QuadTreeNode::kHidden;
}

void TerrainPatchRenderer::RenderNode(QuadTreeNode& node)
{
    auto freeChildren = [&]() {
        if (node.level > 0)
            for (int k = 0; k < 4; ++k)
                FreeSubtreeBuffers(Child(node, k));
    };
    if (node.state == QuadTreeNode::kDrawn)
    {
        // Vertices are kept only if the patch was also drawn in the last walk and its error is
        // finite. An infinite error marks them dirty on each walk.
        if (!(node.previousState == QuadTreeNode::kDrawn && node.error != std::numeric_limits<float>::infinity()))
            node.flags |= QuadTreeNode::kVerticesDirty;
        const int mask = CalculateEdgeMask(node);
        // The mask depends on the neighbours, so it can change while the patch itself stays drawn.
        // Its vertices can then be kept.
        if (mask != node.edgeMask)
        {
            node.edgeMask = mask;
            node.flags |= QuadTreeNode::kIndicesDirty;
        }
        if ((node.flags & QuadTreeNode::kNearFlag) != 0)
        {
            // These renderers share the node's buffers: the first to become a render node refills
            // them, and the others find the flags clear.
            for (int i = 0; i < m_Render.splatMaterialCount; ++i)
                AddNodeRenderer(node, m_Render.splatMaterials[i]);
        }
        else
            AddNodeRenderer(node, m_Render.baseMapMaterial);
        if (node.previousState == QuadTreeNode::kSplit)
            freeChildren();
    }
    else if (node.state == QuadTreeNode::kSplit)
    {
        // The children draw this area now, so the node's own vertex buffer goes back to the free
        // list for them to reuse.
        if (node.previousState == QuadTreeNode::kDrawn)
            FreeNodeVertexBuffer(node);
        for (int k = 0; k < 4; ++k)
            RenderNode(Child(node, k));
    }
    else
    {
        if (node.previousState == QuadTreeNode::kSplit)
            freeChildren();
        else if (node.previousState == QuadTreeNode::kDrawn)
            FreeNodeVertexBuffer(node);
    }
    node.previousState = node.state;
}

void TerrainPatchRenderer::AddNodeRenderer(QuadTreeNode& node, PPtr<Material> material)
{
    // The stored centre is in world space; the position comes off here because m_PositionMatrix
    // applies it again.
    const AABB local(node.center - m_Position, node.extent);
    QuadTreeNodeRenderer* renderer = new QuadTreeNodeRenderer();
    renderer->Initialize(m_PositionMatrix, local, material, m_Render.layer, m_Render.castShadows ? kShadowCastingTwoSided : kShadowCastingOff,
                         true);
    // The renderer points at this object and the node, so both must stay in place until it has
    // been used. Nothing here deletes it: it is handed over to the add function.
    renderer->SetNode(this, &node);
    m_Render.add(m_Render.context, renderer);
}

// ---- buffers ----

MeshVertexFormat* TerrainPatchRenderer::GetVertexFormat()
{
    if (m_VertexFormat != nullptr)
        return m_VertexFormat;
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kVertexFormatFloat, 3};
    // Both texture coordinate channels read the same two floats. The offsets must match the
    // pointers passed in BuildVertexBuffer; 12 + 12 + 8 bytes make the stride of 32.
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 24, kVertexFormatFloat, 2};
    layout.channels[kShaderChannelTexCoord1] = ChannelInfo{0, 24, kVertexFormatFloat, 2};
    m_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(layout);
    return m_VertexFormat;
}

TerrainBufferRef* TerrainPatchRenderer::BuildVertexBuffer(const QuadTreeNode& node)
{
    GfxDevice& device = *GetMainGfxDevice();
    TerrainBufferRef* buffer;
    if (!m_FreeVertexBuffers.empty())
    {
        // The front buffer has been in the list longest, so it is the least likely to be in a
        // queued draw still. MakeUnique replaces it if it is.
        buffer = m_FreeVertexBuffers[0]->MakeUnique();
        m_FreeVertexBuffers.erase(m_FreeVertexBuffers.begin());
    }
    else
        buffer = QORVA_NEW(TerrainBufferRef, kMemTerrain)(device.CreateVertexBuffer());
    // 9248 bytes: above the stack limit, so from the temporary allocator.
    dynamic_array<uint8_t> block(kMemTempAlloc);
    block.resize_uninitialized(static_cast<size_t>(kVertexStride) * kPatchVertexCount);
    uint8_t* vertices = block.data();
    m_Heightmap->FillPatchVerticesNormalsAndUVs(vertices, kVertexStride, vertices + 12, kVertexStride, vertices + 24, kVertexStride,
                                                node.x, node.z, node.level, nullptr);
    device.UpdateBuffer(buffer->GetBuffer(), 1, 0, block.size(), vertices, 0);
    return buffer;
}

// Nodes with the same mask share one buffer, owned by its slot. A buffer that lost its data is
// refilled in place, so pointers to it in the nodes stay valid.
TerrainBufferRef* TerrainPatchRenderer::GetIndexBuffer(int mask)
{
    TerrainBufferRef*& slot = m_IndexBuffers[mask & 15];
    if (slot != nullptr && !slot->GetBuffer()->IsDataLost())
        return slot;
    GfxDevice& device = *GetMainGfxDevice();
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    GetPatchTriangles(mask, triangles);
    if (slot == nullptr)
        slot = QORVA_NEW(TerrainBufferRef, kMemTerrain)(device.CreateIndexBuffer());
    device.UpdateBuffer(slot->GetBuffer(), 0, 0, triangles.size() * sizeof(uint16_t), triangles.data(), 0);
    return slot;
}

bool TerrainPatchRenderer::UpdateBuffers(QuadTreeNode& node)
{
    if (GetMainGfxDevice() == nullptr)
        return false;
    if ((node.flags & QuadTreeNode::kVerticesDirty) != 0 || node.vertexBuffer == nullptr ||
        node.vertexBuffer->GetBuffer()->IsDataLost())
    {
        // Pushed before BuildVertexBuffer looks at the list: if the list was empty, the patch gets
        // its own buffer back, or a new one when a queued draw still holds it.
        if (node.vertexBuffer != nullptr)
            m_FreeVertexBuffers.push_back(node.vertexBuffer);
        node.vertexBuffer = BuildVertexBuffer(node);
        node.flags &= ~QuadTreeNode::kVerticesDirty;
    }
    if ((node.flags & QuadTreeNode::kIndicesDirty) != 0 || node.indexBuffer == nullptr || node.indexBuffer->GetBuffer()->IsDataLost())
    {
        // A negative mask is replaced by all bits set, the patch without stitching.
        node.indexBuffer = GetIndexBuffer(node.edgeMask < 0 ? kPatchEdgeAll : node.edgeMask);
        node.flags &= ~QuadTreeNode::kIndicesDirty;
    }
    return true;
}

// Appends the level 0 patches whose world bounds overlap the given ones, without clearing geometry
// first. With three levels it tests 8 x 8 patches. They all have the same detail, so the strip of
// mask 15, without stitching, fits each of them. The caller takes over the new SharedMeshData.
void CollectTerrainPatchGeometry(const Heightmap& heightmap, const Vector3f& position, const AABB& bounds,
                                 dynamic_array<SharedMeshData*>& geometry)
{
    const int side = 1 << heightmap.GetLevels();
    const dynamic_array<uint16_t>& strip = GetPatchIndexStrip(15);
    const Vector3f low = bounds.GetMin(), high = bounds.GetMax();
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
        {
            const AABB local = heightmap.GetPatchBounds(x, z, 0);
            const AABB world(local.GetCenter() + position, local.GetExtent());
            const Vector3f a = world.GetMin(), b = world.GetMax();
            // Strict on each axis: a patch spanning 0 to 16 in x is not taken for bounds that
            // start at 16.
            if (!(a.x < high.x && b.x > low.x && a.y < high.y && b.y > low.y && a.z < high.z && b.z > low.z))
                continue;
            SharedMeshData* patch = QORVA_NEW(SharedMeshData, kMemVertexData)(kMemVertexData);
            VertexData& vertices = patch->m_VertexData;
            vertices.Resize(kPatchVertexCount, 1u << kShaderChannelVertex, 0, kVertexStreamsDefault, kDefaultVertexChannelsLayout);
            heightmap.FillPatchVertices(vertices.GetChannelPointer(kShaderChannelVertex), vertices.GetChannelStride(kShaderChannelVertex), x,
                                        z, 0);
            patch->m_IndexBuffer.resize_uninitialized(strip.size() * sizeof(uint16_t));
            std::memcpy(patch->m_IndexBuffer.data(), strip.data(), strip.size() * sizeof(uint16_t));
            SubMesh sub;
            sub.firstByte = 0;
            sub.indexCount = uint32_t(strip.size());
            sub.topology = kPrimitiveTriangleStrip;
            sub.firstVertex = 0;
            sub.vertexCount = kPatchVertexCount;
            sub.localAABB = world;
            patch->m_SubMeshes.push_back(sub);
            geometry.push_back(patch);
        }
}

// Makes one mesh per level 0 patch, with no bounds test, and appends it to the list. Patches come
// row by row with x running fastest, and the name carries x before z: patch x = 2, z = 5 ends in
// [2][5].
void CreateTerrainPatchMeshes(const Heightmap& heightmap, const char* name, dynamic_array<Mesh*>& meshes)
{
    const int side = 1 << heightmap.GetLevels();
    const dynamic_array<uint16_t>& strip = GetPatchIndexStrip(15);
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
        {
            Vector3f positions[kPatchVertexCount], normals[kPatchVertexCount];
            Vector2f uvs[kPatchVertexCount];
            heightmap.FillPatchVerticesNormalsAndUVs(positions, sizeof(Vector3f), normals, sizeof(Vector3f), uvs, sizeof(Vector2f), x, z, 0,
                                                     nullptr);
            Mesh* mesh = NewObject<Mesh>(kMemBaseObject);
            mesh->Reset();
            mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
            mesh->SetHideFlags(61);
            mesh->SetName(Format("%s[%i][%i]", name, x, z).c_str());
            mesh->SetVertices(positions, kPatchVertexCount);
            mesh->SetNormals(normals, kPatchVertexCount);
            mesh->SetUv(0, reinterpret_cast<const float*>(uvs), 2, kPatchVertexCount);
            mesh->SetBounds(heightmap.GetPatchBounds(x, z, 0));
            mesh->SetIndices(strip.data(), uint32_t(strip.size()), 0, kPrimitiveTriangleStrip);
            mesh->RecalculateBounds();
            meshes.push_back(mesh);
        }
}
