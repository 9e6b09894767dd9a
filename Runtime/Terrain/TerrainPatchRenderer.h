#pragma once
// Draws one terrain's height field for one camera: at each culling it picks, by screen-space error,
// which patches of the quadtree to draw, keeps neighbouring patches (also across linked terrains)
// within one level, and queues each drawn patch to the camera as a pooled intermediate renderer.
// Vertex buffers are filled only when a patch reaches a render queue, and are recycled.

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/GfxDeviceObjects.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Renderers/IntermediateRenderer.h"

#include <cstdint>

class Camera;
class Heightmap;
class Material;
class MeshVertexFormat;
class TerrainData;
class TerrainPatchRenderer;

// A counted device buffer: the last reference deletes the buffer and the holder.
class TerrainBufferRef : public ThreadSharedObject
{
public:
    explicit TerrainBufferRef(GfxBuffer* buffer) : m_Buffer(buffer) {}
    GfxBuffer* GetBuffer() const { return m_Buffer; }
    void Release();
    // This holder when it is the only reference; otherwise a new holder over a new buffer of the
    // same kind, and the old holder loses one reference.
    TerrainBufferRef* MakeUnique();

private:
    GfxBuffer* m_Buffer;
};

struct QuadTreeNode
{
    enum { kHidden = 0, kSplit = 1, kDrawn = 2 };
    enum { kNearFlag = 1, kVerticesDirty = 2, kIndicesDirty = 4 };

    TerrainBufferRef* indexBuffer = nullptr;   // the renderer's buffer of the mask (not counted)
    TerrainBufferRef* vertexBuffer = nullptr;  // counted
    int edgeMask = -1;
    float error = 1.0f;
    int state = kHidden;
    int previousState = kHidden;
    int x = 0, z = 0, level = 0;
    Vector3f center = Vector3f(0, 0, 0), extent = Vector3f(0, 0, 0);
    uint8_t flags = 0;
};

// One drawn patch in a camera's intermediate renderers; it builds its buffers when it is queued.
class QuadTreeNodeRenderer : public IntermediateRenderer
{
public:
    void SetNode(TerrainPatchRenderer* owner, QuadTreeNode* node)
    {
        m_Owner = owner;
        m_Node = node;
    }
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;
    int GetSubsetIndex(int index) const override { return index; }

private:
    TerrainPatchRenderer* m_Owner = nullptr;
    QuadTreeNode* m_Node = nullptr;
};

// The finest patches of a height field as stand-alone meshes (named "<name>[x][z]"), z outer, x inner.
void CreateTerrainPatchMeshes(const Heightmap& heightmap, const char* name, dynamic_array<Mesh*>& meshes);
// The stand-alone geometry of the finest patches of the heightmap at that position whose world box
// overlaps the given box (strictly, on every axis), z outer, x inner: 289 positions relative to
// the terrain, the strip of the full mask, one sub-mesh with the patch's world box.
void CollectTerrainPatchGeometry(const Heightmap& heightmap, const Vector3f& position, const AABB& bounds,
                                 dynamic_array<SharedMeshData*>& geometry);

class TerrainPatchRenderer
{
public:
    TerrainPatchRenderer(Heightmap& heightmap, const Vector3f& position);
    ~TerrainPatchRenderer();

    void SetNeighbors(TerrainPatchRenderer* left, TerrainPatchRenderer* top, TerrainPatchRenderer* right,
                      TerrainPatchRenderer* bottom);

    // The LOD choice of one culling: camera position, near plane, vertical field of view (degrees)
    // and pixel height of the camera's rectangle.
    void RecalculateLOD(const Vector3f& cameraPosition, float nearPlane, float fieldOfView, float pixelHeight, int maximumLOD,
                        float pixelError, float baseMapDistance);
    void RecalculateLOD(Camera& camera, int maximumLOD, float pixelError, float baseMapDistance);
    void EnforceNeighbourLevels() { EnforceNeighbourLevels(GetNode(0, 0, m_Levels)); }

    // Walks the chosen patches; `addRenderer` queues one patch with one material (the camera's
    // intermediate renderers in the player; a recorder in tests).
    typedef void (*AddRendererFunction)(void* context, QuadTreeNodeRenderer* renderer);
    void Render(int layer, bool castShadows, const PPtr<Material>* splatMaterials, int splatMaterialCount,
                PPtr<Material> baseMapMaterial, AddRendererFunction addRenderer, void* context);
    void Render(Camera& camera, int layer, bool castShadows, const PPtr<Material>* splatMaterials, int splatMaterialCount,
                PPtr<Material> baseMapMaterial);

    void ReloadPrecomputedError();
    void ReloadBounds();
    void ReloadAll();
    void ReleaseGPUResources();

    void SetLightmapIndices(uint32_t packed) { m_LightmapIndices = packed; }
    uint32_t GetLightmapIndices() const { return m_LightmapIndices; }
    // The baked (0) and real-time (1) lightmap scale-offsets of the patches.
    void SetLightmapScaleOffset(int kind, const Vector4f& scaleOffset) { m_LightmapScaleOffsets[kind & 1] = scaleOffset; }
    const Vector4f& GetLightmapScaleOffset(int kind) const { return m_LightmapScaleOffsets[kind & 1]; }

    // Queries for tests and the node renderers.
    int GetLevels() const { return m_Levels; }
    // Inline: the LOD and render walks call these per node (the position-independent library
    // inlines only inline or internal functions into their callers).
    QuadTreeNode* GetNode(int x, int z, int level)
    {
        if (level < 0 || level > m_Levels)
            return nullptr;
        const int d = 1 << (m_Levels - level);
        if (x < 0 || z < 0 || x >= d || z >= d)
            return nullptr;
        return &m_Nodes[static_cast<size_t>(m_LevelStart[level] + z * d + x)];
    }
    int GetNodeIndex(int x, int z, int level) const
    {
        if (level >= 0 && level <= m_Levels)
            return m_LevelStart[level] + z * (1 << (m_Levels - level)) + x;
        return SumLevelSizes(level) + z * (1 << (m_Levels - level)) + x;
    }
    const dynamic_array<QuadTreeNode>& GetNodes() const { return m_Nodes; }
    float GetLODScale() const { return m_LODScale; }

    // The node's buffers, built or refreshed when needed; false without a device.
    bool UpdateBuffers(QuadTreeNode& node);
    MeshVertexFormat* GetVertexFormat();
    static const int kVertexStride = 32;

private:
    static const int kMaxLevels = 30;
    int SumLevelSizes(int level) const;
    // The k-th child (x + 2 z) of a node above the finest level.
    QuadTreeNode& Child(const QuadTreeNode& node, int k)
    {
        const int level = node.level - 1, d = 1 << (m_Levels - level);
        return m_Nodes[static_cast<size_t>(m_LevelStart[level] + (2 * node.z + (k >> 1)) * d + 2 * node.x + (k & 1))];
    }
    void RebuildNodes();
    void ReleaseNodeBuffers();
    void RecalculateNodeLOD(QuadTreeNode& node);
    void SetDrawnWithNearFlag(QuadTreeNode& node);
    void SetSubtreeState(QuadTreeNode& node, int state);
    void EnforceNeighbourLevels(QuadTreeNode* node);
    void ForceSplit(QuadTreeNode& node);
    QuadTreeNode* GetNeighbourNode(int x, int z, int level, TerrainPatchRenderer*& owner);
    int CalculateEdgeMask(QuadTreeNode& node);
    void RenderNode(QuadTreeNode& node);
    void FreeSubtreeBuffers(QuadTreeNode& node);
    void FreeNodeVertexBuffer(QuadTreeNode& node);
    void AddNodeRenderer(QuadTreeNode& node, PPtr<Material> material);
    TerrainBufferRef* BuildVertexBuffer(const QuadTreeNode& node);
    TerrainBufferRef* GetIndexBuffer(int mask);

    TerrainPatchRenderer* m_Left = nullptr;
    TerrainPatchRenderer* m_Right = nullptr;
    TerrainPatchRenderer* m_Bottom = nullptr;
    TerrainPatchRenderer* m_Top = nullptr;
    Heightmap* m_Heightmap;
    Vector3f m_Scale;
    int m_Levels;
    int m_LevelStart[kMaxLevels + 1] = {};  // the index of each level's first node
    Vector3f m_Position;
    Matrix4x4f m_PositionMatrix;  // the translation to m_Position, the patches' matrix
    dynamic_array<QuadTreeNode> m_Nodes;

    Vector3f m_CameraPosition = Vector3f(0, 0, 0);
    float m_LODScale = 0.0f;
    int m_MaximumLevel = 0;
    float m_SqrBaseMapDistance = 0.0f;
    uint32_t m_LightmapIndices = 0xFFFFFFFFu;
    Vector4f m_LightmapScaleOffsets[2] = {Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0)};

    MeshVertexFormat* m_VertexFormat = nullptr;
    dynamic_array<TerrainBufferRef*> m_FreeVertexBuffers;
    TerrainBufferRef* m_IndexBuffers[16] = {};

    // The walk's queue of this render: its layer, shadows, materials and the adder.
    struct RenderState
    {
        int layer;
        bool castShadows;
        const PPtr<Material>* splatMaterials;
        int splatMaterialCount;
        PPtr<Material> baseMapMaterial;
        AddRendererFunction add;
        void* context;
    };
    RenderState m_Render{};
};
