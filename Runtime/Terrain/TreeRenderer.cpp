#include "Terrain/TreeRenderer.h"

#include "GfxDevice/ShaderPropertySheet.h"
#include "Input/TimeManager.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Math/PerlinNoise.h"
#include "Math/Quaternion.h"
#include "Math/Rotations.h"
#include "Meshes/Mesh.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/MeshRenderingData.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Shaders/Materials/Material.h"
#include "Terrain/TerrainData.h"
#include "Terrain/WindZone.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kTreePi = 3.14159265358979323846f;
const uint32_t kNoTreeRenderNode = 0xFFFFFFFFu;

bool IsLiveMeshPrototype(const TreeDatabase& database, int index)
{
    const auto& prototypes = database.GetPrototypes();
    return index >= 0 && size_t(index) < prototypes.size() && prototypes[size_t(index)].kind == kTreeKindMesh;
}

Vector3f Mul(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }

AABB BoxFromMinMax(const Vector3f& lo, const Vector3f& hi) { return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f); }

void BuildNode(TreeBinaryTreeNode& node, const TreeDatabase& database, const Vector3f& position, const Vector3f& size, int leafSize)
{
    const auto& instances = database.GetInstances();
    Vector3f qlo(INFINITY, INFINITY, INFINITY), qhi(-INFINITY, -INFINITY, -INFINITY);
    for (int64_t index : node.instances)
    {
        const TreeInstance& tree = instances[size_t(index)];
        const AABB box = TreeInstanceBounds(database, tree, position, size);
        const Vector3f lo = box.GetCenter() - box.GetExtent(), hi = box.GetCenter() + box.GetExtent();
        const Vector3f p = Mul(tree.position, size) + position;
        for (int k = 0; k < 3; ++k)
        {
            node.boundsMin[k] = std::min(node.boundsMin[k], lo[k]);
            node.boundsMax[k] = std::max(node.boundsMax[k], hi[k]);
            qlo[k] = std::min(qlo[k], p[k]);
            qhi[k] = std::max(qhi[k], p[k]);
        }
    }
    if (node.instances.size() <= size_t(leafSize))
        return;
    const float hx = (qhi.x - qlo.x) / 2, hz = (qhi.z - qlo.z) / 2;
    if (std::fabs(hx) <= 1e-6f && std::fabs(hz) <= 1e-6f)
        return;
    node.planeNormal = hx > hz ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
    const Vector3f centre = (qlo + qhi) * 0.5f;
    node.planeDistance = -(node.planeNormal.x * centre.x + node.planeNormal.y * centre.y + node.planeNormal.z * centre.z);
    auto left = std::make_unique<TreeBinaryTreeNode>(), right = std::make_unique<TreeBinaryTreeNode>();
    for (int64_t index : node.instances)
    {
        const Vector3f p = Mul(instances[size_t(index)].position, size) + position;
        (node.IsOnLeftSide(p) ? left : right)->instances.push_back(index);
    }
    if (left->instances.empty() || right->instances.empty())
        return;
    node.instances.clear();
    node.instances.shrink_to_fit();
    BuildNode(*left, database, position, size, leafSize);
    BuildNode(*right, database, position, size, leafSize);
    node.left = std::move(left);
    node.right = std::move(right);
}

float HorizontalDistance2(const TreeBinaryTreeNode& node, const Vector3f& k)
{
    const float dx = k.x < node.boundsMin.x ? node.boundsMin.x - k.x : (k.x > node.boundsMax.x ? k.x - node.boundsMax.x : 0.0f);
    const float dz = k.z < node.boundsMin.z ? node.boundsMin.z - k.z : (k.z > node.boundsMax.z ? k.z - node.boundsMax.z : 0.0f);
    return dx * dx + dz * dz;
}
}  // namespace

AABB TreeInstanceBounds(const TreeDatabase& database, const TreeInstance& instance, const Vector3f& terrainPosition,
                        const Vector3f& terrainSize)
{
    const Vector3f p = Mul(instance.position, terrainSize) + terrainPosition;
    const auto& prototypes = database.GetPrototypes();
    if (instance.index < 0 || size_t(instance.index) >= prototypes.size())
        return AABB(p, Vector3f(0, 0, 0));
    const TreeDatabase::Prototype& prototype = prototypes[size_t(instance.index)];
    const Vector3f s(instance.widthScale, instance.heightScale, instance.widthScale);
    return BoxFromMinMax(p + Mul(prototype.center - prototype.extents, s), p + Mul(prototype.center + prototype.extents, s));
}

std::unique_ptr<TreeBinaryTreeNode> BuildTreeBinaryTree(const TreeDatabase& database, const Vector3f& terrainPosition,
                                                        const Vector3f& terrainSize, int leafSize)
{
    auto root = std::make_unique<TreeBinaryTreeNode>();
    const auto& instances = database.GetInstances();
    for (size_t i = 0; i < instances.size(); ++i)
        if (IsLiveMeshPrototype(database, instances[i].index))
            root->instances.push_back(int64_t(i));
    if (root->instances.empty())
        return nullptr;
    BuildNode(*root, database, terrainPosition, terrainSize, leafSize);
    return root;
}

void ComputeTreeBend(const AABB& box, float bendAmount, float time, Matrix4x4f& bend, Vector4f& wind)
{
    wind = GetWindManager().ComputeWindForce(box);
    float h = std::sqrt(wind.z * wind.z + wind.x * wind.x);
    Vector3f axis(0, 0, 1);
    if (h > 1e-5f)
        axis = Vector3f(wind.z, 0, -wind.x) / h;
    else
        h = 0.0f;
    const Vector3f c = box.GetCenter();
    const float nz = (PerlinNoise2D(c.z * 0.22f - time * 4.3f, c.z * 9.005f) + 0.69f) / 1.483f;
    const float nx = (PerlinNoise2D(c.x * 0.22f - time * 4.7f, c.x * 9.005f) + 0.69f) / 1.483f;
    const float r = bendAmount * (kTreePi / 180.0f) * wind.w;
    const Quaternionf sway = EulerToQuaternion(Vector3f(0.7f * nx * r, 0.0f, 0.5f * nz * r), math::kOrderZXY);
    const float angle = bendAmount * 7.0f * (kTreePi / 180.0f) * h;
    const float s = std::sin(angle * 0.5f);
    const Quaternionf lean(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    bend.SetTRS(Vector3f(0, 0, 0), lean * sway, Vector3f(1, 1, 1));
}

TreeFadeDistances ComputeTreeFadeDistances(float treeDistance, float billboardDistance, float crossFadeLength, bool billboards)
{
    if (!billboards)
    {
        treeDistance = billboardDistance;
        crossFadeLength = 0.0f;
    }
    TreeFadeDistances d;
    d.treeDistance = treeDistance;
    d.billboardStart = std::min(billboardDistance, treeDistance);
    d.fadeLength = std::min(std::max(crossFadeLength, 0.0f), std::max(treeDistance - d.billboardStart, 0.0f));
    d.fadeEnd = d.billboardStart + d.fadeLength;
    return d;
}

float TreeFade(const TreeFadeDistances& distances, float d)
{
    if (std::fabs(distances.fadeLength) <= 1e-6f)
        return 1.0f;
    const float u = std::min(std::max((distances.fadeEnd - d) / distances.fadeLength, 0.0f), 1.0f);
    return 3.0f * u * u - 2.0f * u * u * u;
}

// --- TreeIntermediateRenderer ---

int TreeIntermediateRenderer::GetLayer() const { return std::max(m_Owner.GetLayer(), 0); }

PPtr<Material> TreeIntermediateRenderer::GetMaterial(int index) const
{
    return index >= 0 && size_t(index) < m_Prototype->materials.size() ? PPtr<Material>(m_Prototype->materials[size_t(index)])
                                                                        : PPtr<Material>();
}

AABB TreeIntermediateRenderer::SetTransform(const Matrix4x4f& matrix, const AABB& localBounds)
{
    TransformInfo& info = m_RendererData.m_TransformInfo;
    info.worldMatrix = matrix;
    info.prevWorldMatrix = matrix;
    info.transformType = uint32_t(ClassifyMatrixScale(matrix, 1e-5f));
    info.localAABB = localBounds;
    TransformAABB(localBounds, matrix, info.worldAABB);
    return info.worldAABB;
}

ShaderPropertySheet& TreeIntermediateRenderer::GetWritableProperties()
{
    ShaderPropertySheet* sheet = m_RendererData.m_CustomProperties;
    if (sheet == nullptr)
        sheet = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    else if (sheet->GetRefCount() != 1)
    {
        ShaderPropertySheet* copy = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader, *sheet);
        sheet->Release();
        sheet = copy;
    }
    m_RendererData.m_CustomProperties = sheet;
    return *sheet;
}

uint32_t TreeIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr)
        return kNoTreeRenderNode;
    mesh->CreateMeshIfNeeded();
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoTreeRenderNode)
        return kNoTreeRenderNode;
    void* payloadMemory = source.AllocateAligned8(sizeof(MeshRenderingData));
    if (payloadMemory == nullptr)
    {
        ReleaseRenderNode(queue, index);
        return kNoTreeRenderNode;
    }
    RenderNode& node = queue.GetNode(index);
    MeshRenderingData* payload = static_cast<MeshRenderingData*>(payloadMemory);
    payload->Init(*mesh, nullptr, mesh->GetInstanceID());
    node.meshID = mesh->GetInternalMeshID();
    node.staticBatchIndex = 0;
    node.drawData = payload;
    node.drawSingle = DrawUtil::DrawMeshRawFromNodeQueue;
    node.drawMultiple = DrawUtil::DrawMeshMultipleFromNodeQueue;
    node.cleanup = DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    node.batchFlags = uint32_t(kRenderNodeBatchable) | uint32_t(kRenderNodeNoExtraStream);
    return index;
}

// --- TreeRenderer ---

TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition)
{
    bool usable = false;
    for (const TreeDatabase::Prototype& prototype : database.GetPrototypes())
        usable |= prototype.kind != kTreeKindNone;
    if (!usable)
        return;
    m_Database = &database;
    m_TerrainSize = database.GetTerrainData() != nullptr ? database.GetTerrainData()->GetHeightmap().GetSize() : Vector3f(1, 1, 1);
    m_TerrainPosition = terrainPosition;
    m_Root = BuildTreeBinaryTree(database, m_TerrainPosition, m_TerrainSize, kLeafSize);
    CreateRenderers();
}

TreeRenderer::~TreeRenderer() { CleanupRenderers(); }

Vector3f TreeRenderer::WorldPosition(const TreeInstance& instance) const { return Mul(instance.position, m_TerrainSize) + m_TerrainPosition; }

void TreeRenderer::CreateRenderers()
{
    if (m_Database == nullptr)
        return;
    const auto& instances = m_Database->GetInstances();
    m_FirstRenderer.assign(instances.size(), -1);
    for (size_t i = 0; i < instances.size(); ++i)
        CreateMeshTreeRenderer(int(i));
}

void TreeRenderer::CreateMeshTreeRenderer(int i)
{
    const TreeInstance& tree = m_Database->GetInstances()[size_t(i)];
    if (!IsLiveMeshPrototype(*m_Database, tree.index))
        return;
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(tree.index)];
    Mesh* mesh = PPtr<Mesh>::FromInstanceID(prototype.mesh).Dereference();
    if (mesh == nullptr)
        return;
    Matrix4x4f matrix;
    matrix.SetTranslate(WorldPosition(tree));
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    TreeIntermediateRenderer* renderer = new TreeIntermediateRenderer(*this, i, mesh, prototype);
    renderer->Initialize(matrix, AABB(Mul(prototype.center, s), Mul(prototype.extents, s)), PPtr<Material>(), 0, kShadowCastingOn, true);
    MeshTreeEntry entry = {};
    entry.node.renderer = renderer;
    entry.node.layer = std::max(m_Layer, 0);
    entry.node.occlusionIndex = -1;
    entry.disabled = tree.widthScale == 0.0f || tree.heightScale == 0.0f;
    entry.bounds = renderer->GetTransformInfoDoNotUpdate().worldAABB;
    if (size_t(i) >= m_FirstRenderer.size())
        m_FirstRenderer.resize(size_t(i) + 1, -1);
    m_FirstRenderer[size_t(i)] = int(m_MeshTrees.size());
    m_MeshTrees.push_back(entry);
}

void TreeRenderer::CleanupRenderers()
{
    m_FirstRenderer.clear();
    for (MeshTreeEntry& entry : m_MeshTrees)
        delete static_cast<TreeIntermediateRenderer*>(entry.node.renderer);
    m_MeshTrees.clear();
    m_MeshList.clear();
}

TreeIntermediateRenderer* TreeRenderer::GetInstanceRenderer(int instance) const
{
    if (instance < 0 || size_t(instance) >= m_FirstRenderer.size() || m_FirstRenderer[size_t(instance)] < 0)
        return nullptr;
    return static_cast<TreeIntermediateRenderer*>(m_MeshTrees[size_t(m_FirstRenderer[size_t(instance)])].node.renderer);
}

void TreeRenderer::ReloadTrees()
{
    if (m_Database == nullptr)
        return;
    m_Root = BuildTreeBinaryTree(*m_Database, m_TerrainPosition, m_TerrainSize, kLeafSize);
    m_BatchList.clear();
    m_MeshList.clear();
    m_Rebuild = true;
}

void TreeRenderer::InjectTree(int)
{
    // The spatial tree and the renderers are rebuilt by the next pass.
    ReloadTrees();
}

void TreeRenderer::InvalidateTree(int index)
{
    TreeIntermediateRenderer* renderer = GetInstanceRenderer(index);
    if (renderer == nullptr)
        return;
    const TreeInstance& tree = m_Database->GetInstances()[size_t(index)];
    if (!IsLiveMeshPrototype(*m_Database, tree.index))
        return;
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[size_t(tree.index)];
    if (PPtr<Mesh>::FromInstanceID(prototype.mesh).Dereference() == nullptr)
        return;
    MeshTreeEntry& entry = m_MeshTrees[size_t(m_FirstRenderer[size_t(index)])];
    entry.disabled = tree.widthScale == 0.0f || tree.heightScale == 0.0f;
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    entry.bounds = renderer->SetTransform(renderer->GetTransformInfoDoNotUpdate().worldMatrix,
                                          AABB(Mul(prototype.center, s), Mul(prototype.extents, s)));
}

void TreeRenderer::CollectRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) const
{
    for (int instance : m_MeshList)
    {
        const MeshTreeEntry& entry = m_MeshTrees[size_t(m_FirstRenderer[size_t(instance)])];
        if (entry.disabled)
            continue;
        nodes.push_back(entry.node);
        bounds.push_back(entry.bounds);
    }
}

void TreeRenderer::CullTrees(TreeBinaryTreeNode& node, const Plane planes[6], const Vector3f& k, float fadeEnd2, float tree2)
{
    const float g = HorizontalDistance2(node, k);
    if (g > tree2)
        return;
    if (!node.IsLeaf())
    {
        if (node.IsOnLeftSide(k))
        {
            CullTrees(*node.right, planes, k, fadeEnd2, tree2);
            CullTrees(*node.left, planes, k, fadeEnd2, tree2);
        }
        else
        {
            CullTrees(*node.left, planes, k, fadeEnd2, tree2);
            CullTrees(*node.right, planes, k, fadeEnd2, tree2);
        }
        return;
    }
    auto& instances = m_Database->GetInstances();
    if (g > fadeEnd2)
    {
        // The whole leaf is beyond the fade end: one billboard batch, when it is in view.
        if (IntersectAABBFrustum(BoxFromMinMax(node.boundsMin, node.boundsMax), planes))
        {
            node.inBatch = 1;
            m_BatchList.push_back(&node);
        }
        return;
    }
    for (int64_t index : node.instances)
    {
        TreeInstance& tree = instances[size_t(index)];
        const Vector3f p = WorldPosition(tree);
        const float dist2 = (p.x - k.x) * (p.x - k.x) + (p.z - k.z) * (p.z - k.z);
        tree.temporaryDistance = dist2;
        if (dist2 >= tree2)
            continue;
        if (dist2 < fadeEnd2)
            m_MeshList.push_back(int(index));
        // Between the fade end and the tree distance a tree is an individual billboard; without
        // billboards that range is empty.
    }
}

void TreeRenderer::Render(Camera& camera, float treeDistance, float billboardDistance, float crossFadeLength, int layer)
{
    Transform* transform = camera.GetGameObject().QueryComponentTransform();
    const Matrix4x4f toWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    const Vector3f forward = Vector3f(toWorld.Get(0, 2), toWorld.Get(1, 2), toWorld.Get(2, 2));
    Render(camera.GetPosition(), Normalize(forward), camera.GetWorldToClipMatrix(), treeDistance, billboardDistance, crossFadeLength,
           layer);
}

void TreeRenderer::Render(const Vector3f& cameraPosition, const Vector3f& cameraForward, const Matrix4x4f& worldToClip, float treeDistance,
                          float billboardDistance, float crossFadeLength, int layer)
{
    if (m_Database == nullptr)
        return;
    if (m_Rebuild)
    {
        CleanupRenderers();
        CreateRenderers();
        m_Rebuild = false;
    }
    if (layer != m_Layer)
        for (MeshTreeEntry& entry : m_MeshTrees)
            entry.node.layer = layer;
    m_Layer = layer;
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    if (m_Root == nullptr)
    {
        m_MeshList.clear();
        return;
    }
    m_Distances = ComputeTreeFadeDistances(treeDistance, billboardDistance, crossFadeLength, AreBillboardsAvailable());
    for (TreeBinaryTreeNode* leaf : m_BatchList)
        leaf->inBatch = -1;
    m_BatchList.clear();
    m_MeshList.clear();
    const float fadeEnd2 = m_Distances.fadeEnd * m_Distances.fadeEnd, tree2 = m_Distances.treeDistance * m_Distances.treeDistance;
    CullTrees(*m_Root, planes, cameraPosition, fadeEnd2, tree2);
    const auto& instances = m_Database->GetInstances();
    size_t kept = 0;
    for (int instance : m_MeshList)
        if (GetInstanceRenderer(instance) != nullptr && instances[size_t(instance)].temporaryDistance < fadeEnd2)
            m_MeshList[kept++] = instance;
    m_MeshList.resize(kept);
    TimeManager* time = GetTimeManagerPtr();
    const float t = time != nullptr ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f;
    for (int instance : m_MeshList)
        UpdateMeshTree(instance, cameraForward, t);
}

void TreeRenderer::UpdateMeshTree(int instance, const Vector3f& cameraForward, float time)
{
    static const Tinctor::FastPropertyName bendTree("_TerrainEngineBendTree");
    static const Tinctor::FastPropertyName instanceColor("_TreeInstanceColor");
    static const Tinctor::FastPropertyName instanceScale("_TreeInstanceScale");
    static const Tinctor::FastPropertyName squashNormal("_SquashPlaneNormal");
    static const Tinctor::FastPropertyName squashAmount("_SquashAmount");
    static const Tinctor::FastPropertyName windName("_Wind");
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[size_t(tree.index)];
    TreeIntermediateRenderer* renderer = GetInstanceRenderer(instance);
    const float d = std::sqrt(tree.temporaryDistance);
    const float s = TreeFade(m_Distances, d);
    const float squash = s + (1.0f - s) * 0.04f;
    Matrix4x4f bend;
    Vector4f wind;
    const Vector3f extents(tree.widthScale * p.extents.x, tree.heightScale * p.extents.y, tree.widthScale * p.extents.z);
    ComputeTreeBend(AABB(WorldPosition(tree), extents), s * p.bendFactor, time, bend, wind);
    const uint8_t c[4] = {tree.color.r, tree.color.g, tree.color.b, tree.color.a};
    const uint8_t l[4] = {tree.lightmapColor.r, tree.lightmapColor.g, tree.lightmapColor.b, tree.lightmapColor.a};
    float colour[4];
    for (int k = 0; k < 4; ++k)
        colour[k] = float((uint32_t(c[k]) * (uint32_t(l[k]) + 1)) >> 8) / 255.0f;
    const float fadeFactor = 1.0f;  // the atlas's vertical fade factor; 1 without billboards
    ShaderPropertySheet& sheet = renderer->GetWritableProperties();
    sheet.Clear(true);
    sheet.SetMatrix(bendTree, bend);
    sheet.SetVector(instanceColor, Vector4f(colour[0], colour[1], colour[2], colour[3]), kShaderPropFlagColor);
    sheet.SetVector(instanceScale, Vector4f(tree.widthScale * p.scale.x, tree.heightScale * p.scale.y, tree.widthScale * p.scale.z, 1.0f));
    sheet.SetVector(squashNormal, Vector4f(cameraForward.x, cameraForward.y, cameraForward.z, tree.widthScale * p.treeWidth * 0.5f * fadeFactor));
    sheet.SetFloat(squashAmount, squash);
    sheet.SetVector(windName, wind);
    sheet.ComputeHash();
    renderer->SetShadowCastingMode(s >= 1.0f ? kShadowCastingOn : kShadowCastingOff);
    renderer->SetReceiveShadows(s >= 1.0f);
    m_MeshTrees[size_t(m_FirstRenderer[size_t(instance)])].node.layer = m_Layer;
}
