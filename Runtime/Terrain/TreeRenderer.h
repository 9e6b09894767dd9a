#pragma once
// The trees of one terrain for one camera: a spatial tree over the mesh trees, one persistent
// renderer per mesh tree that joins the camera's scene culling while it is near, and the per-pass
// shader values of every near tree (bend in the wind, tint, scale, squash, fade and shadows).
// Far trees are camera-facing billboards cut from the tree imposter atlas: whole far leaves as one
// batch mesh each, trees between the fade end and the tree distance in one mesh per pass. Without
// render-texture support billboards are not available, so trees end at the billboard distance.

#include "Math/Geometry/AABB.h"
#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector4.h"
#include "Renderers/IntermediateRenderer.h"
#include "Rendering/Culling/CullingTypes.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Terrain/SpeedTreeWindManager.h"
#include "Terrain/TreeDatabase.h"

#include <memory>
#include <vector>

class Camera;
class BillboardAsset;
class ImposterRenderTexture;
class LODGroup;
class LODGroupManager;
class Material;
class Renderer;
class ShaderPropertySheet;
class SpeedTreeWindAsset;
class TreeRenderer;
struct SpeedTreeLocalWind;

// One node of the spatial tree over the mesh-tree instances (leaves hold the instance indices).
struct TreeBinaryTreeNode
{
    std::vector<int64_t> instances;
    Vector3f boundsMin = Vector3f(INFINITY, INFINITY, INFINITY);
    Vector3f boundsMax = Vector3f(-INFINITY, -INFINITY, -INFINITY);
    Vector3f planeNormal = Vector3f(0, 0, 0);
    float planeDistance = 0.0f;
    std::unique_ptr<TreeBinaryTreeNode> left, right;
    int inBatch = 0;  // 0 not in the batch list, 1 in it, -1 in it last pass and not yet this one
    Mesh* batchMesh = nullptr;  // owned: the leaf's billboards
    int cachedViewCell = -1;    // -1: the batch mesh's indices must be written
    int currentViewCell = -1;

    TreeBinaryTreeNode() = default;
    ~TreeBinaryTreeNode();
    TreeBinaryTreeNode(const TreeBinaryTreeNode&) = delete;
    TreeBinaryTreeNode& operator=(const TreeBinaryTreeNode&) = delete;
    void DestroyBatchMesh();

    bool IsLeaf() const { return left == nullptr; }
    bool IsOnLeftSide(const Vector3f& p) const { return planeNormal.x * p.x + planeNormal.y * p.y + planeNormal.z * p.z + planeDistance > 0.0f; }
};

// The world box of one instance, and the spatial tree built over the mesh trees (null when there are none).
AABB TreeInstanceBounds(const TreeDatabase& database, const TreeInstance& instance, const Vector3f& terrainPosition,
                        const Vector3f& terrainSize);
std::unique_ptr<TreeBinaryTreeNode> BuildTreeBinaryTree(const TreeDatabase& database, const Vector3f& terrainPosition,
                                                        const Vector3f& terrainSize, int leafSize);

// Where the camera stands relative to a leaf's box in the XZ plane (0..8, column + 3 x row).
int GetTreeViewCell(const Vector3f& boundsMin, const Vector3f& boundsMax, const Vector3f& camera);

// The bend of a tree in the wind and the wind vector for its box.
void ComputeTreeBend(const AABB& box, float bendAmount, float time, Matrix4x4f& bend, Vector4f& wind);

// The mesh-to-billboard distances of a pass (all horizontal): billboard start, fade length, fade end.
struct TreeFadeDistances
{
    float treeDistance;
    float billboardStart;
    float fadeLength;
    float fadeEnd;
};
TreeFadeDistances ComputeTreeFadeDistances(float treeDistance, float billboardDistance, float crossFadeLength, bool billboards);
// The fade of a mesh tree at horizontal distance d: 1 up to the billboard start, 0 at the fade end.
float TreeFade(const TreeFadeDistances& distances, float d);

class TreeIntermediateRenderer : public IntermediateRenderer
{
public:
    enum Kind
    {
        kTreeRendererMesh = 0,
        kTreeRendererLODMesh = 1,
        kTreeRendererLODBillboard = 2
    };
    TreeIntermediateRenderer(TreeRenderer& owner, int instance, Mesh* mesh, const TreeDatabase::Prototype& prototype)
        : m_Owner(owner), m_Instance(instance), m_Mesh(mesh), m_Prototype(&prototype)
    {
    }
    // A LOD-group tree's copy of one of the prefab's mesh renderers (its material list shared).
    TreeIntermediateRenderer(TreeRenderer& owner, int instance, Mesh* mesh, const TreeDatabase::Prototype& prototype,
                             const Renderer& source, int windIndex);
    // A LOD-group tree's billboard level: the billboard asset drawn at the tree's foot with the
    // tree's width, height and rotation (fixed at creation).
    TreeIntermediateRenderer(TreeRenderer& owner, int instance, const TreeDatabase::Prototype& prototype, BillboardAsset* billboard,
                             float width, float height, float rotation, int windIndex);
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;
    int GetLayer() const override;
    int GetMaterialCount() const override;
    PPtr<Material> GetMaterial(int index) const override;
    int GetSubsetIndex(int index) const override { return index; }
    void UpdatePreviousFrameData() override {}
    // Stores the matrix and local box; answers the world box (the given one, else the local box
    // under the matrix).
    AABB SetTransform(const Matrix4x4f& matrix, const AABB& localBounds, const AABB* worldBounds = nullptr);
    int GetInstance() const { return m_Instance; }
    Mesh* GetMesh() const { return m_Mesh; }
    void SetMesh(Mesh* mesh) { m_Mesh = mesh; }
    ShaderPropertySheet& GetWritableProperties();

    Kind GetKind() const { return m_Kind; }
    int GetWindIndex() const { return m_WindIndex; }
    bool IsWindDisabled() const { return m_WindDisabled; }
    bool IsWindActive() const { return m_WindActive; }
    // After culling, for a visible LOD mesh renderer: the wind sheet of its instance (once a frame).
    void AssignLODMeshWind();
    // After culling, for a visible LOD billboard renderer: the billboard form of its instance's
    // wind and its wind value.
    void AssignBillboardWind();
    BillboardAsset* GetBillboardAsset() const { return m_Billboard; }
    void SetBillboardAsset(BillboardAsset* billboard) { m_Billboard = billboard; }
    float GetBillboardWidth() const { return m_Width; }
    float GetBillboardHeight() const { return m_Height; }
    float GetBillboardRotation() const { return m_Rotation; }
    float GetWindValue() const { return m_WindValue; }

private:
    TreeRenderer& m_Owner;
    int m_Instance;
    Mesh* m_Mesh;
    const TreeDatabase::Prototype* m_Prototype;
    Kind m_Kind = kTreeRendererMesh;
    std::vector<PPtr<Material> > m_SharedMaterials;  // LOD mesh renderers: the source renderer's list
    int m_WindIndex = -1;
    bool m_WindDisabled = true;
    bool m_WindActive = false;
    BillboardAsset* m_Billboard = nullptr;  // billboard level only
    float m_Width = 0.0f, m_Height = 0.0f, m_Rotation = 0.0f, m_WindValue = 0.0f;
};

// What the tree renderer draws a prototype with: its mesh (mesh trees) or the prefab's mesh
// renderers with their levels (LOD-group trees), and the wind asset its Tree components name.
struct TreeLODRendererInfo
{
    int renderer = 0;  // instance id of a mesh renderer of the prefab
    Matrix4x4f localMatrix = Matrix4x4f::identity;
    uint32_t lodMask = 0;  // bit k: listed in level k
};
struct TreePrototypeRenderData
{
    int mesh = 0;
    std::vector<TreeLODRendererInfo> lodRenderers;
    int windAsset = 0;
    SpeedTreeWindAsset* windAssetObject = nullptr;
    int billboardAsset = 0;  // what the prefab's billboard renderer shows
    BillboardAsset* billboardAssetObject = nullptr;
};

// The shared wind state of one LOD-group instance whose prototype has a wind asset.
struct TreeWindEntry
{
    enum { kUpdatedThisFrame = 1, kWindActive = 2 };
    uint16_t flags = 0;
    uint16_t prototype = 0;
    AABB bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    SpeedTreeWindAsset* asset = nullptr;
    SpeedTreeLocalWind* localWind = nullptr;
    SpeedTreeWindInstance instance;
    ShaderPropertySheet* meshSheet = nullptr;       // one reference, owned; with mesh levels
    ShaderPropertySheet* billboardSheet = nullptr;  // one reference, owned; with a billboard level
};

// The LOD group arrays of the tree renderers: each takes a LOD source index above the global one
// (0) while it has LOD-group trees. Answers the largest index in use + 1.
int CollectTreeLODSources(dynamic_array<LODGroupManager*>& out);

class TreeRenderer
{
public:
    static const int kLeafSize = 500;

    TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // The per-camera pass: which trees are meshes this pass, and their shader values.
    void Render(Camera& camera, float treeDistance, float billboardDistance, float crossFadeLength, int layer);
    // The same pass for a camera at cameraPosition; billboards are drawn only for a camera.
    void Render(const Vector3f& cameraPosition, const Vector3f& cameraForward, const Matrix4x4f& worldToClip, float treeDistance,
                float billboardDistance, float crossFadeLength, int layer, Camera* camera = nullptr);
    void ReloadTrees();
    void InjectTree(int instance);
    void InvalidateTree(int index);
    // Appends the renderers of the trees this camera's last pass kept as meshes, and every
    // LOD-group tree's renderers (the LOD system picks their levels); wind entries start a new frame.
    void CollectRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds);
    // After a culling: wind for the visible LOD-group renderers of the given entries, each once.
    static void PrepareVisibleRenderers(const int* visible, int count, const SceneNode* nodes, uint8_t* processed);
    // (sheet or null, wind active, billboard wind value) of a wind entry, updated at most once a
    // frame: its billboard sheet when asked for the billboard form, else its mesh sheet.
    ShaderPropertySheet* GetWindProperties(int index, bool billboard, bool& active, float& windValue);
    ShaderPropertySheet* GetWindProperties(int index, bool& active)
    {
        float windValue = 0.0f;
        return GetWindProperties(index, false, active, windValue);
    }
    // Lays out the entry's sheets that are still empty for the wind (mesh and billboard forms).
    static void InitWindEntry(TreeWindEntry& entry);

    const std::vector<TreePrototypeRenderData>& GetPrototypeRenderData() const { return m_RenderData; }
    const std::vector<TreeWindEntry>& GetWindEntries() const { return m_WindEntries; }
    size_t GetLODEntryCount() const { return m_LODEntries.size(); }
    const SceneNode& GetLODEntryNode(size_t i) const { return m_LODEntries[i].node; }
    const AABB& GetLODEntryBounds(size_t i) const { return m_LODEntries[i].bounds; }
    bool IsLODEntryDisabled(size_t i) const { return m_LODEntries[i].disabled; }
    LODGroupManager* GetLODGroups() const { return m_LODGroups.get(); }
    int GetLODSourceIndex() const { return m_LODSourceIndex; }

    bool HasDatabase() const { return m_Database != nullptr; }
    int GetLayer() const { return m_Layer; }
    const std::vector<int>& GetMeshList() const { return m_MeshList; }
    const std::vector<TreeBinaryTreeNode*>& GetBatchList() const { return m_BatchList; }
    const TreeBinaryTreeNode* GetRoot() const { return m_Root.get(); }
    TreeIntermediateRenderer* GetInstanceRenderer(int instance) const;
    bool AreBillboardsAvailable() const;
    ImposterRenderTexture* GetImposters() const { return m_Imposters.get(); }
    Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    const std::vector<int>& GetIndividualBillboards() const { return m_IndividualList; }
    Mesh* GetIndividualBillboardMesh() const { return m_IndividualMeshes.empty() ? nullptr : m_IndividualMeshes.front(); }
    // The individual billboards of the last pass in meshes of at most kIndividualBillboardsPerMesh
    // trees each, in the list's order; returns how many meshes hold them.
    static constexpr size_t kIndividualBillboardsPerMesh = Mesh::kMaxVertexCount / 4;
    size_t BuildIndividualBillboardMeshes();
    const std::vector<Mesh*>& GetIndividualBillboardMeshes() const { return m_IndividualMeshes; }
    const ShaderPropertySheet& GetBillboardProperties() const { return *m_BillboardProperties; }
    // Writes the billboards of the given trees (four vertices each, in that order) into the mesh,
    // with their triangles when asked.
    void GenerateBillboardMesh(Mesh& mesh, const int64_t* instances, size_t count, bool withIndices) const;
    void SortBillboards(TreeBinaryTreeNode& leaf, int cell) const;
    void DestroyBillboardBatches();
    const TreeFadeDistances& GetLastDistances() const { return m_Distances; }

private:
    struct MeshTreeEntry
    {
        SceneNode node;
        AABB bounds;
        bool disabled;  // a width or height scale of 0
    };
    struct LODTreeEntry
    {
        SceneNode node;
        AABB bounds;
        bool disabled;
        int instance;
        int info;  // the TreeLODRendererInfo index of a mesh renderer; -1 for the billboard
    };
    void CreateRenderers();
    void CleanupRenderers();
    void CreateMeshTreeRenderer(int instance);
    void BuildPrototypeRenderData();
    void CreateLODTreeRenderers(int instance);
    void InvalidateLODTree(int instance);
    bool IsLiveLODPrototype(int index) const;
    void CullTrees(TreeBinaryTreeNode& node, const Plane planes[6], const Vector3f& camera, float fadeEnd2, float tree2);
    void AddBillboardBatch(TreeBinaryTreeNode& leaf);
    void CreateImposters();
    void SetBillboardCameraProperties(const Vector3f& cameraPosition, float tree2);
    void DrawBillboards(Camera& camera);
    void UpdateMeshTree(int instance, const Vector3f& cameraForward, float time);
    Vector3f WorldPosition(const TreeInstance& instance) const;

    TreeDatabase* m_Database = nullptr;
    Vector3f m_TerrainSize = Vector3f(0, 0, 0);
    Vector3f m_TerrainPosition = Vector3f(0, 0, 0);
    int m_Layer = -1;
    bool m_Rebuild = false;
    std::unique_ptr<TreeBinaryTreeNode> m_Root;
    std::vector<int> m_MeshList;
    std::vector<TreeBinaryTreeNode*> m_BatchList;
    std::vector<int> m_FirstRenderer;  // per instance: its entry, or -1
    std::vector<MeshTreeEntry> m_MeshTrees;
    std::vector<TreePrototypeRenderData> m_RenderData;
    std::vector<LODTreeEntry> m_LODEntries;
    std::vector<int> m_FirstLODEntry;  // per instance: its first LOD entry, or -1
    std::vector<TreeWindEntry> m_WindEntries;
    std::unique_ptr<LODGroupManager> m_LODGroups;
    int m_LODSourceIndex = -1;
    TreeFadeDistances m_Distances = {0, 0, 0, 0};

    std::unique_ptr<ImposterRenderTexture> m_Imposters;
    Material* m_BillboardMaterial = nullptr;
    std::unique_ptr<ShaderPropertySheet> m_BillboardProperties;
    std::vector<Mesh*> m_IndividualMeshes;
    std::vector<int> m_IndividualList;
    int m_ColorSpace = -1;  // the colour space the billboard meshes were built in
};
