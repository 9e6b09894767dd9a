/*
 * Draws the trees placed on a terrain: near ones as meshes, distant ones as textured quads, and
 * those whose prefab has a LOD group through a LODGroupManager kept here. Construction builds a
 * binary tree over the mesh-prototype instances and creates the renderers. Render must run before
 * CollectRenderers: it walks that tree by horizontal distance, fills the list of near meshes,
 * updates their properties and draws the quads. CollectRenderers then hands out the scene nodes
 * and starts a new wind frame, after which PrepareVisibleRenderers gives visible LOD trees their
 * wind. ReloadTrees rebuilds the binary tree at once but leaves the renderers to the next Render.
 */
#include "Terrain/TreeRenderer.h"

#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Input/TimeManager.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Math/PerlinNoise.h"
#include "Math/Quaternion.h"
#include "Math/Rotations.h"
#include "Meshes/Mesh.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/BillboardAsset.h"
#include "Renderers/BillboardRenderer.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/LODGroup.h"
#include "Renderers/LODGroupManager.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/MeshRenderingData.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Terrain/ImposterRenderTexture.h"
#include "Terrain/TerrainData.h"
#include "Terrain/Tree.h"
#include "Terrain/WindZone.h"
#include "Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const float kTreePi = 3.14159265358979323846f;
// The index compared with the result of FlattenToRenderQueue to detect failure, and returned by
// AddAsRenderNode when a tree queues nothing.
const uint32_t kNoTreeRenderNode = 0xFFFFFFFFu;

// Decides which instances enter the binary tree and get a mesh renderer. LOD group prototypes fail
// this test, so the billboard batches built here hold mesh prototypes only.
bool IsLiveMeshPrototype(const TreeDatabase& database, int index)
{
    const auto& prototypes = database.GetPrototypes();
    return index >= 0 && size_t(index) < prototypes.size() && prototypes[size_t(index)].kind == kTreeKindMesh;
}

Vector3f Mul(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }

// An AABB is built from its centre and half size: corners at 2 and 6 on one axis give centre 4 and
// extent 2.
AABB BoxFromMinMax(const Vector3f& lo, const Vector3f& hi) { return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f); }

const int kBillboardHideFlags = 61;

// The LOD sources of the tree renderers (slot 0, the global manager's, stays empty).
std::vector<LODGroupManager*, stl_allocator<LODGroupManager*, kMemTerrain> > gTreeLODSources;

// Puts the manager in the first free slot from 1 up and returns the slot number, which the LOD
// trees' scene nodes carry as lodDataIndex. With slots (null, A, null, C) the next manager gets 2;
// A and C keep their numbers.
int AcquireTreeLODSource(LODGroupManager* manager)
{
    if (gTreeLODSources.empty())
        gTreeLODSources.push_back(nullptr);
    for (size_t i = 1; i < gTreeLODSources.size(); ++i)
        if (gTreeLODSources[i] == nullptr)
        {
            gTreeLODSources[i] = manager;
            return int(i);
        }
    gTreeLODSources.push_back(manager);
    return int(gTreeLODSources.size() - 1);
}

// Frees a slot without moving the others, since living nodes refer to managers by slot number.
// Only empty slots at the end are trimmed: from (null, A, B, C), releasing B leaves a hole, and
// releasing C then shrinks the list to (null, A). An index of zero or below is ignored, which
// covers the slot reserved for the global manager.
void ReleaseTreeLODSource(int index)
{
    if (index <= 0 || size_t(index) >= gTreeLODSources.size())
        return;
    gTreeLODSources[size_t(index)] = nullptr;
    while (gTreeLODSources.size() > 1 && gTreeLODSources.back() == nullptr)
        gTreeLODSources.pop_back();
    if (gTreeLODSources.size() == 1)
    {
        gTreeLODSources.clear();
        gTreeLODSources.shrink_to_fit();  // nothing left for the static destructor to free
    }
}

// Null when the renderer has no game object, when that object has no mesh filter, or when the
// filter's mesh reference does not resolve. Callers must handle all three the same way.
Mesh* RendererMesh(const Renderer& renderer)
{
    if (renderer.GetGameObjectPtr() == nullptr)
        return nullptr;
    const MeshFilter* filter = static_cast<const MeshFilter*>(renderer.GetGameObject().QueryComponentImplementation(kClassIDMeshFilter));
    return filter != nullptr ? filter->GetSharedMesh().Dereference() : nullptr;
}

// Takes the renderer's own local position, rotation and scale; those of its parents do not enter.
// The result is later multiplied onto each tree's instance matrix, and identity stands in when
// there is no transform.
Matrix4x4f LocalTRS(const Renderer& renderer)
{
    Matrix4x4f m = Matrix4x4f::identity;
    if (renderer.GetGameObjectPtr() != nullptr)
        if (Transform* transform = renderer.GetGameObject().QueryComponentTransform())
            m.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(), transform->GetLocalScale());
    return m;
}

// The larger of the vertical and the horizontal scale, used to size a tree's LOD group. With
// prototype scale (1, 2, 1), height scale 1.5 and width scale 2 it is max(3, 2) = 3.
float GetMaxTreeScale(const TreeDatabase::Prototype& p, const TreeInstance& tree)
{
    return std::max(p.scale.y * tree.heightScale, std::max(p.scale.x, p.scale.z) * tree.widthScale);
}
const char kBillboardShaderName[] = "Hidden/TerrainEngine/BillboardTree";

// The sort direction of each view cell (cell 4, above the leaf, does not sort).
const float kViewCellDirections[9][3] = {{-1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {-1, 0, 0}, {0, 0, 0},
                                         {1, 0, 0},  {-1, 0, -1}, {0, 0, -1}, {1, 0, -1}};

// Billboard vertices: position, colour, the atlas coordinates and the corner offsets (32 bytes).
struct BillboardVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
};
static_assert(sizeof(BillboardVertex) == 32, "billboard vertices are 32 bytes");

// Computes the node's bounds from the trees' boxes, then splits its instances by their foot
// positions and recurses. Two sets of limits are kept because a wide crown may reach past the
// feet: the boxes serve culling, the feet choose the splitting plane. A node that is not split
// keeps its instance list and is a leaf.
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
    // Half the spread of the feet on each horizontal axis; height plays no part in the split.
    const float hx = (qhi.x - qlo.x) / 2, hz = (qhi.z - qlo.z) / 2;
    // Trees standing on one spot cannot be separated by a vertical plane, so they stay together in
    // a leaf even when they are more than leafSize.
    if (std::fabs(hx) <= 1e-6f && std::fabs(hz) <= 1e-6f)
        return;
    // The plane cuts across the wider axis; equal spreads go to z.
    node.planeNormal = hx > hz ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
    const Vector3f centre = (qlo + qhi) * 0.5f;
    // The plane passes through the middle of the feet. With normal (1, 0, 0) and centre x = 50 the
    // distance is -50, so normal dot p plus distance is x - 50.
    node.planeDistance = -(node.planeNormal.x * centre.x + node.planeNormal.y * centre.y + node.planeNormal.z * centre.z);
    auto left = std::make_unique<TreeBinaryTreeNode>(), right = std::make_unique<TreeBinaryTreeNode>();
    for (int64_t index : node.instances)
    {
        const Vector3f p = Mul(instances[size_t(index)].position, size) + position;
        (node.IsOnLeftSide(p) ? left : right)->instances.push_back(index);
    }
    // Recursing with one empty side would pass the same set down again without end. The node's own
    // list is still untouched here, so returning leaves a complete leaf.
    if (left->instances.empty() || right->instances.empty())
        return;
    // From here on the indices live in the children; an inner node keeps its bounds and plane but
    // no instances.
    node.instances.clear();
    node.instances.shrink_to_fit();
    BuildNode(*left, database, position, size, leafSize);
    BuildNode(*right, database, position, size, leafSize);
    node.left = std::move(left);
    node.right = std::move(right);
}

// Squared distance on the ground plane from k to the node's box, 0 when k is above, below or
// inside it. For a box spanning x 10 to 20 and k.x = 4, with k.z within the box, it is 6 * 6 = 36.
float HorizontalDistance2(const TreeBinaryTreeNode& node, const Vector3f& k)
{
    const float dx = k.x < node.boundsMin.x ? node.boundsMin.x - k.x : (k.x > node.boundsMax.x ? k.x - node.boundsMax.x : 0.0f);
    const float dz = k.z < node.boundsMin.z ? node.boundsMin.z - k.z : (k.z > node.boundsMax.z ? k.z - node.boundsMax.z : 0.0f);
    return dx * dx + dz * dz;
}
}  // namespace

// World box of one tree, used for the node bounds and the view test. The prototype's centre and
// extents already include the prefab's scale, so just the instance's scales are applied; the
// rotation is not. At x = 0.5 on a terrain 200 wide starting at 10 the foot is at 110, and a
// centred extent of 2 with width scale 1.5 spans 107 to 113. An instance with an unknown prototype
// gets an empty box at its foot.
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

// Nodes store positions in the database's instance array, so the tree is stale once instances are
// added, removed or reordered. Returns null when no instance uses a mesh prototype, a case Render
// handles with an early return.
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

// Turns the wind at a tree's box into a rotation made of two parts: a lean along the horizontal
// wind and a small sway that changes with time. Both scale with bendAmount, so 0 gives no rotation
// at all. The raw wind vector is passed back for the shader.
void ComputeTreeBend(const AABB& box, float bendAmount, float time, Matrix4x4f& bend, Vector4f& wind)
{
    wind = GetWindManager().ComputeWindForce(box);
    float h = std::sqrt(wind.z * wind.z + wind.x * wind.x);
    Vector3f axis(0, 0, 1);
    // The axis is horizontal and at right angles to the wind: wind along +x gives (0, 0, -1),
    // about which a positive turn tips the top towards +x. In near calm the division would blow
    // up, so the default axis is kept and a strength of 0 makes the lean vanish.
    if (h > 1e-5f)
        axis = Vector3f(wind.z, 0, -wind.x) / h;
    else
        h = 0.0f;
    const Vector3f c = box.GetCenter();
    // The noise depends on the tree's place, so neighbours do not move in step. The shift and
    // divisor map -0.69 to 0 and 0.793 to 1. The two axes advance at different speeds, so they
    // drift apart over time.
    const float nz = (PerlinNoise2D(c.z * 0.22f - time * 4.3f, c.z * 9.005f) + 0.69f) / 1.483f;
    const float nx = (PerlinNoise2D(c.x * 0.22f - time * 4.7f, c.x * 9.005f) + 0.69f) / 1.483f;
    const float r = bendAmount * (kTreePi / 180.0f) * wind.w;
    const Quaternionf sway = EulerToQuaternion(Vector3f(0.7f * nx * r, 0.0f, 0.5f * nz * r), math::kOrderZXY);
    // The lean grows linearly with wind strength: bendAmount 1 in a horizontal wind of strength 1
    // gives 7 degrees.
    const float angle = bendAmount * 7.0f * (kTreePi / 180.0f) * h;
    // A rotation quaternion holds the sine and cosine of half the angle.
    const float s = std::sin(angle * 0.5f);
    const Quaternionf lean(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    bend.SetTRS(Vector3f(0, 0, 0), lean * sway, Vector3f(1, 1, 1));
}

// Clamps the settings so that billboardStart <= fadeEnd <= treeDistance. Tree distance 2000,
// billboard distance 50 and fade 5 give a fade from 50 to 55; tree distance 102, billboard
// distance 100 and fade 5 shorten the fade to 2.
TreeFadeDistances ComputeTreeFadeDistances(float treeDistance, float billboardDistance, float crossFadeLength, bool billboards)
{
    if (!billboards)
    {
        // With no billboards to take over, trees end at the billboard distance and there is no
        // fade.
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

// How much of a mesh tree is left at distance d: 1 up to billboardStart, 0 from fadeEnd on, with a
// smooth curve between. For a fade from 50 to 60, d = 52.5 gives u = 0.75 and a result of 1.6875 -
// 0.84375 = 0.84375.
float TreeFade(const TreeFadeDistances& distances, float d)
{
    // Avoids dividing by zero. Without a fade the mesh stays whole until culling drops it.
    if (std::fabs(distances.fadeLength) <= 1e-6f)
        return 1.0f;
    const float u = std::min(std::max((distances.fadeEnd - d) / distances.fadeLength, 0.0f), 1.0f);
    return 3.0f * u * u - 2.0f * u * u * u;
}

// --- TreeIntermediateRenderer ---

TreeIntermediateRenderer::TreeIntermediateRenderer(TreeRenderer& owner, int instance, Mesh* mesh, const TreeDatabase::Prototype& prototype,
                                                   const Renderer& source, int windIndex)
    : m_Owner(owner), m_Instance(instance), m_Mesh(mesh), m_Prototype(&prototype), m_Kind(kTreeRendererLODMesh), m_WindIndex(windIndex)
{
    // Material references are taken over in the source's order, since GetMaterial answers by the
    // same index.
    for (int i = 0; i < source.GetMaterialCount(); ++i)
        m_SharedMaterials.push_back(source.GetMaterial(i));
    // Decided once for a mesh renderer; a billboard tests its material again at every wind
    // assignment.
    m_WindDisabled = !MaterialHasWindQuality(source);
}

TreeIntermediateRenderer::TreeIntermediateRenderer(TreeRenderer& owner, int instance, const TreeDatabase::Prototype& prototype,
                                                   BillboardAsset* billboard, float width, float height, float rotation, int windIndex)
    : m_Owner(owner), m_Instance(instance), m_Mesh(nullptr), m_Prototype(&prototype), m_Kind(kTreeRendererLODBillboard),
      m_WindIndex(windIndex), m_Billboard(billboard), m_Width(width), m_Height(height), m_Rotation(rotation)
{
}

int TreeIntermediateRenderer::GetLayer() const { return std::max(m_Owner.GetLayer(), 0); }

// A plain mesh tree reads the database prototype's own material copies through m_Prototype. That
// is a pointer into the database's array, so the array must not move or shrink while renderers are
// in use. A billboard reports one material even when its asset is null.
int TreeIntermediateRenderer::GetMaterialCount() const
{
    if (m_Kind == kTreeRendererLODBillboard)
        return 1;
    return m_Kind == kTreeRendererMesh ? static_cast<int>(m_Prototype->materials.size()) : static_cast<int>(m_SharedMaterials.size());
}

// An index outside the list gives an empty reference for all three kinds, as does a billboard
// without an asset.
PPtr<Material> TreeIntermediateRenderer::GetMaterial(int index) const
{
    if (m_Kind == kTreeRendererLODBillboard)
        return index == 0 && m_Billboard != nullptr ? m_Billboard->GetMaterial() : PPtr<Material>();
    if (m_Kind != kTreeRendererMesh)
        return index >= 0 && size_t(index) < m_SharedMaterials.size() ? m_SharedMaterials[size_t(index)] : PPtr<Material>();
    return index >= 0 && size_t(index) < m_Prototype->materials.size() ? PPtr<Material>(m_Prototype->materials[size_t(index)])
                                                                        : PPtr<Material>();
}

namespace
{
// The renderer draws with the sheet (one reference held) or without custom properties.
void UseSheet(ShaderPropertySheet*& current, ShaderPropertySheet* sheet)
{
    // Releasing and re-adding the same sheet could drop its last reference in between.
    if (current == sheet)
        return;
    if (current != nullptr)
        current->Release();
    if (sheet != nullptr)
        sheet->AddRef();
    current = sheet;
}
}  // namespace

// Index -1 stands for a material without wind; the owner then returns no sheet, and the renderer
// drops any sheet it held. The active flag is kept because AddAsRenderNode decides from it whether
// the tree may batch.
void TreeIntermediateRenderer::AssignLODMeshWind()
{
    bool active = false;
    float windValue = 0.0f;
    UseSheet(m_RendererData.m_CustomProperties, m_Owner.GetWindProperties(m_WindDisabled ? -1 : m_WindIndex, false, active, windValue));
    m_WindActive = active;
}

void TreeIntermediateRenderer::AssignBillboardWind()
{
    // The billboard's material decides, as it may change after creation.
    m_WindDisabled = !MaterialHasWindQuality(m_Billboard != nullptr ? m_Billboard->GetMaterial().Dereference() : nullptr);
    bool active = false;
    float windValue = 0.0f;
    // The active flag is not kept here: billboard nodes stay batchable, and the wind's clock
    // travels as a number in each node's payload.
    UseSheet(m_RendererData.m_CustomProperties, m_Owner.GetWindProperties(m_WindDisabled ? -1 : m_WindIndex, true, active, windValue));
    m_WindValue = windValue;
}

// Moves or resizes the renderer without creating it anew and returns the world box, which callers
// store in their entry. A caller passes worldBounds when the box must not follow the matrix, as
// for a billboard whose local box is already scaled by the instance.
AABB TreeIntermediateRenderer::SetTransform(const Matrix4x4f& matrix, const AABB& localBounds, const AABB* worldBounds)
{
    TransformInfo& info = m_RendererData.m_TransformInfo;
    info.worldMatrix = matrix;
    // The previous matrix is set as well, so a changed tree carries no movement from its old
    // place.
    info.prevWorldMatrix = matrix;
    info.transformType = uint32_t(ClassifyMatrixScale(matrix, 1e-5f));
    info.localAABB = localBounds;
    if (worldBounds != nullptr)
        info.worldAABB = *worldBounds;
    else
        TransformAABB(localBounds, matrix, info.worldAABB);
    return info.worldAABB;
}

// Returns a sheet that belongs to this renderer alone. A sheet somebody else still references is
// copied first, so values already handed out do not change under their holder; with a single
// reference it is rewritten in place.
ShaderPropertySheet& TreeIntermediateRenderer::GetWritableProperties()
{
    ShaderPropertySheet* sheet = m_RendererData.m_CustomProperties;
    if (sheet == nullptr)
        sheet = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    else if (sheet->GetRefCount() != 1)
    {
        ShaderPropertySheet* copy = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader, *sheet);
        // Gives up just this renderer's reference; the other holders keep the old sheet alive.
        sheet->Release();
        sheet = copy;
    }
    m_RendererData.m_CustomProperties = sheet;
    return *sheet;
}

// Adds this tree to the queue and returns its node index, or kNoTreeRenderNode when there is
// nothing to draw or an allocation fails.
uint32_t TreeIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    if (m_Kind == kTreeRendererLODBillboard)
    {
        // The billboard renderers' node: their drawing callbacks and payload, with this tree's
        // width, height, rotation and wind value.
        if (m_Billboard == nullptr)
            return kNoTreeRenderNode;
        const uint32_t index = FlattenToRenderQueue(queue, source);
        if (index == kNoTreeRenderNode)
            return kNoTreeRenderNode;
        auto* payload = static_cast<BillboardRenderNodeData*>(source.AllocateAligned8(sizeof(BillboardRenderNodeData)));
        if (payload == nullptr)
        {
            // The node is already in the queue but has no payload to draw from, so it is given
            // back. The billboard's data is acquired after this check, so this path has no
            // reference to return.
            ReleaseRenderNode(queue, index);
            return kNoTreeRenderNode;
        }
        *payload = BillboardRenderNodeData{m_Billboard->AcquireData(), m_Width, m_Height, m_Rotation, m_WindValue, 0};
        RenderNode& node = queue.GetNode(index);
        node.drawData = payload;
        node.drawSingle = BillboardRenderer::DrawBillboardNode;
        node.drawMultiple = BillboardRenderer::DrawBillboardNodes;
        // The payload holds the acquired billboard data, so the node needs this cleanup callback
        // to let it go.
        node.cleanup = BillboardRenderer::ReleaseBillboardNode;
        node.batchFlags = kRenderNodeBatchable;
        return index;
    }
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr)
        return kNoTreeRenderNode;
    mesh->CreateMeshIfNeeded();
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoTreeRenderNode)
        return kNoTreeRenderNode;
    if (!DrawUtil::SetMeshNodePayload(queue, index, source, *mesh))
        return kNoTreeRenderNode;
    RenderNode& node = queue.GetNode(index);
    // A tree whose wind is active draws with its own wind values, never batched with others.
    node.batchFlags = (m_WindActive ? 0u : uint32_t(kRenderNodeBatchable)) | uint32_t(kRenderNodeNoExtraStream);
    return index;
}

// --- billboards ---

TreeBinaryTreeNode::~TreeBinaryTreeNode() { DestroyBatchMesh(); }

// Clears the pointer after destroying the mesh, so it may be called repeatedly, as happens when
// the destructor follows an explicit call.
void TreeBinaryTreeNode::DestroyBatchMesh()
{
    if (batchMesh != nullptr)
        DestroySingleObject(batchMesh);
    batchMesh = nullptr;
}

// Places k in a 3 by 3 grid around the box: columns by x, rows from high z to low z. For a box of
// 0 to 10 on both axes, k at x = -5, z = 20 is column 0, row 0, cell 0; x = 5, z = -3 is column 1,
// row 2, cell 7. Cell 4 is over the box. The matching row of kViewCellDirections points from the
// box towards k.
int GetTreeViewCell(const Vector3f& lo, const Vector3f& hi, const Vector3f& k)
{
    const int column = k.x <= lo.x ? 0 : (k.x <= hi.x ? 1 : 2);
    const int row = k.z > hi.z ? 0 : (k.z > lo.z ? 1 : 2);
    return column + 3 * row;
}

// Writes four vertices per tree, in the order of the given indices. All four sit at the tree's
// foot in world space, and the quad's size is carried in the second texture coordinates. Without
// withIndices the mesh cannot be drawn until SortBillboards has written its triangles, which rely
// on this vertex order.
void TreeRenderer::GenerateBillboardMesh(Mesh& mesh, const int64_t* indices, size_t count, bool withIndices) const
{
    const auto& instances = m_Database->GetInstances();
    const auto& prototypes = m_Database->GetPrototypes();
    const std::vector<RectT<float> >* areas = m_Imposters != nullptr ? &m_Imposters->GetAreas() : nullptr;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const bool swizzle = mesh.GetVertexColorsSwizzled();
    dynamic_array<BillboardVertex> vertices(count * 4, kMemTempAlloc);
    Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    for (size_t t = 0; t < count; ++t)
    {
        const TreeInstance& tree = instances[size_t(indices[t])];
        const TreeDatabase::Prototype& p = prototypes[size_t(tree.index)];
        const Vector3f P = WorldPosition(tree);
        const float w = tree.widthScale, h = tree.heightScale;
        const float hw = 0.5f * w * p.scale.x * p.treeWidth;
        // The quad is as tall as the larger of width and height, and a wider tree is padded
        // equally above and below. Width 8, height 6 and visible height 5 at scale 1 give pad 1,
        // bottom -2 and top 6, a span of 8. With width 4 the pad is 0 and the quad spans -1 to 5.
        const float big = std::max(p.treeWidth, p.treeHeight);
        const float X = 0.5f * w * p.scale.x * big;
        const float pad = (big - p.treeHeight) / 2;
        const float bottom = (p.treeVisibleHeight - p.treeHeight - pad) * p.scale.y * h;
        const float top = (p.treeVisibleHeight + pad) * p.scale.y * h;
        float u0 = 0, du = 0;
        // Without an atlas area for the prototype both coordinates stay 0, so the lookup never
        // reads past the list.
        if (areas != nullptr && size_t(tree.index) < areas->size())
        {
            u0 = (*areas)[size_t(tree.index)].x;
            du = (*areas)[size_t(tree.index)].width;
        }
        ColorRGBAf colour(tree.color.r / 255.0f * (tree.lightmapColor.r / 255.0f), tree.color.g / 255.0f * (tree.lightmapColor.g / 255.0f),
                          tree.color.b / 255.0f * (tree.lightmapColor.b / 255.0f), tree.color.a / 255.0f * (tree.lightmapColor.a / 255.0f));
        // Converted while still in floating point, before the rounding to 8 bits. The colour space
        // is thereby baked into the vertices, which is why Render discards the batches when it
        // changes.
        if (linear)
            colour = GammaToLinearSpace(colour);
        ColorRGBA32 packed;
        packed.FromColorRGBAf(colour);
        // Some meshes expect red and blue exchanged in their vertex colours.
        if (swizzle)
            std::swap(packed.r, packed.b);
        BillboardVertex* v = &vertices[t * 4];
        // The first pair holds the horizontal atlas position and half the padded width; the second
        // holds the offset of the corner from the foot.
        const Vector2f uvs[4] = {Vector2f(u0, -X), Vector2f(u0 + du, -X), Vector2f(u0, X), Vector2f(u0 + du, X)};
        const Vector2f corners[4] = {Vector2f(-hw, bottom), Vector2f(hw, bottom), Vector2f(-hw, top), Vector2f(hw, top)};
        for (int k = 0; k < 4; ++k)
            v[k] = BillboardVertex{P, packed, uvs[k], corners[k]};
        // The box is gathered by hand because the vertex positions are just the feet. Height 6
        // with visible height 5 gives a centre 2 above the foot and a half height of 3, so -1 to
        // 5.
        const Vector3f centre(P.x, P.y + (p.treeVisibleHeight - p.treeHeight / 2) * p.scale.y * h, P.z);
        const Vector3f extent(hw, p.treeHeight * p.scale.y * h / 2, hw);
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], centre[k] - extent[k]);
            hi[k] = std::max(hi[k], centre[k] + extent[k]);
        }
    }
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
                              (1u << kShaderChannelTexCoord1);
    mesh.ResizeVertices(count * 4, channels);
    // The mesh setters take one array per channel, so the vertex records are split up.
    dynamic_array<Vector3f> positions(count * 4, kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(count * 4, kMemTempAlloc);
    dynamic_array<Vector2f> uv0(count * 4, kMemTempAlloc), uv1(count * 4, kMemTempAlloc);
    for (size_t i = 0; i < count * 4; ++i)
    {
        positions[i] = vertices[i].position;
        colors[i] = vertices[i].color;
        uv0[i] = vertices[i].uv0;
        uv1[i] = vertices[i].uv1;
    }
    mesh.SetVertices(positions.data(), count * 4);
    mesh.SetColors(colors.data(), count * 4);
    mesh.SetUv(0, reinterpret_cast<const float*>(uv0.data()), 2, count * 4);
    mesh.SetUv(1, reinterpret_cast<const float*>(uv1.data()), 2, count * 4);
    if (withIndices)
    {
        dynamic_array<uint16_t> triangles(count * 6, kMemTempAlloc);
        for (size_t t = 0; t < count; ++t)
        {
            const uint16_t b = uint16_t(t * 4);
            // Two triangles sharing the edge between corners 1 and 2. The tree at position 2
            // starts at vertex 8 and gets 8, 9, 10 and 10, 9, 11.
            const uint16_t six[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
            std::copy(six, six + 6, &triangles[t * 6]);
        }
        mesh.SetIndicesComplex(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles,
                               Mesh::kIndices16Bit | Mesh::kIndicesDontRecalculateBounds);
    }
    // With no trees lo and hi are still infinite and their sum would not be a number, so an empty
    // box at the terrain's position is used instead.
    mesh.SetBounds(count > 0 ? BoxFromMinMax(lo, hi) : AABB(m_TerrainPosition, Vector3f(0, 0, 0)));
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), withIndices);
}

// Rewrites just the triangle list of a leaf's batch; vertices and bounds stay as they are. It is
// needed when the viewer enters another cell around the leaf, not at every movement of the camera.
void TreeRenderer::SortBillboards(TreeBinaryTreeNode& leaf, int cell) const
{
    if (leaf.batchMesh == nullptr)
        return;
    std::vector<size_t> order(leaf.instances.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Over the leaf no direction fits all trees, so the order of the instance list is kept.
    if (cell != 4 && cell >= 0 && cell < 9)
    {
        const float* d = kViewCellDirections[cell];
        // The keys are worked out once per tree before sorting, as the comparison runs many times.
        // Both keys and order count positions within the leaf, not indices into the database.
        std::vector<float> keys(order.size());
        const auto& instances = m_Database->GetInstances();
        for (size_t i = 0; i < order.size(); ++i)
        {
            const Vector3f n = Normalize(instances[size_t(leaf.instances[i])].position);
            keys[i] = n.x * d[0] + n.y * d[1] + n.z * d[2];
        }
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    }
    dynamic_array<uint16_t> triangles(order.size() * 6, kMemTempAlloc);
    for (size_t t = 0; t < order.size(); ++t)
    {
        // The tree's position in the leaf selects its vertices, while t selects its turn. Order
        // (2, 0, 1) draws vertices 8 to 11 first, then 0 to 3, then 4 to 7.
        const uint16_t b = uint16_t(order[t] * 4);
        const uint16_t six[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)};
        std::copy(six, six + 6, &triangles[t * 6]);
    }
    // The bounds set by GenerateBillboardMesh must survive: recomputing them from the vertices
    // would cover no more than the feet.
    leaf.batchMesh->SetIndicesComplex(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles,
                                      Mesh::kIndices16Bit | Mesh::kIndicesDontRecalculateBounds);
}

// Puts the leaf on this pass's list. Its inBatch is 1 when batched in this pass, -1 when batched
// in the last pass and not yet in this one, and 0 when it has no batch. A leaf at -1 keeps its
// mesh, so a resting camera causes no rebuild.
void TreeRenderer::AddBillboardBatch(TreeBinaryTreeNode& leaf)
{
    if (leaf.inBatch == 0 || leaf.batchMesh == nullptr)
    {
        leaf.DestroyBatchMesh();
        leaf.batchMesh = NewObject<Mesh>(kMemBaseObject);
        leaf.batchMesh->SetHideFlags(kBillboardHideFlags);
        leaf.batchMesh->SetName("tree billboard");
        GenerateBillboardMesh(*leaf.batchMesh, leaf.instances.data(), leaf.instances.size(), false);
        // The new mesh has no triangles yet. A cell number that matches no real cell makes
        // CullTrees sort the leaf right after this call.
        leaf.cachedViewCell = -1;
    }
    leaf.inBatch = 1;
    m_BatchList.push_back(&leaf);
}

// The batch list holds plain pointers to leaves, so this must run before the binary tree is
// replaced or freed. The flags go back to 0 so that the next pass builds new meshes.
void TreeRenderer::DestroyBillboardBatches()
{
    for (TreeBinaryTreeNode* leaf : m_BatchList)
    {
        leaf->DestroyBatchMesh();
        leaf->inBatch = 0;
    }
    m_BatchList.clear();
    for (Mesh* mesh : m_IndividualMeshes)
        DestroySingleObject(mesh);
    m_IndividualMeshes.clear();
}

// Checked throughout a pass: it sets the fade distances and decides whether quads are drawn at
// all.
bool TreeRenderer::AreBillboardsAvailable() const
{
    return m_Imposters != nullptr && m_Imposters->IsSupported() && m_Imposters->GetTexture() != nullptr;
}

// Replaces the atlas, at construction and whenever render-to-texture support no longer matches it.
// The billboard material must then be pointed at the new texture.
void TreeRenderer::CreateImposters()
{
    m_Imposters = std::make_unique<ImposterRenderTexture>(*m_Database);
    static const Tinctor::FastPropertyName mainTex("_MainTex");
    if (m_BillboardMaterial != nullptr && m_BillboardMaterial->HasProperty(mainTex))
        m_BillboardMaterial->SetTexture(mainTex, m_Imposters->GetTexture());
}

// Fills the sheet shared by all billboard draws of the pass. The axes come from the atlas's camera
// matrix, so the atlas should be updated first. The spare fourth components carry further values:
// the vertical fade with the up axis and the pitch term with the camera position. The parameter
// tree2 is the squared tree distance.
void TreeRenderer::SetBillboardCameraProperties(const Vector3f& cameraPosition, float tree2)
{
    if (!AreBillboardsAvailable())
        return;
    static const Tinctor::FastPropertyName right("_TreeBillboardCameraRight"), up("_TreeBillboardCameraUp"),
        front("_TreeBillboardCameraFront"), position("_TreeBillboardCameraPos"), distances("_TreeBillboardDistances");
    float fade = 1, pitch = 0.1f;
    m_Imposters->GetBillboardParams(fade, pitch);
    const Matrix4x4f& m = m_Imposters->GetCameraMatrix();
    ShaderPropertySheet& sheet = *m_BillboardProperties;
    sheet.Clear(true);
    sheet.SetVector(right, Vector4f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), 0));
    sheet.SetVector(up, Vector4f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1), fade));
    sheet.SetVector(front, Vector4f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), 0));
    sheet.SetVector(position, Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, pitch));
    sheet.SetVector(distances, Vector4f(tree2, 0, 0, 0));
    // Computed after the last value is set, so that the hash covers all of them.
    sheet.ComputeHash();
}

void TreeRenderer::DrawBillboards(Camera& camera)
{
    const PPtr<Material> material(m_BillboardMaterial);
    for (TreeBinaryTreeNode* leaf : m_BatchList)
    {
        if (leaf->batchMesh == nullptr)
            continue;
        // The vertices are already in world space, hence the identity matrix. Each draw gets its
        // own copy of the properties, and a null renderer is skipped.
        if (MeshIntermediateRenderer* renderer =
                DrawMeshIntermediate(Matrix4x4f::identity, leaf->batchMesh, material, m_Layer, kShadowCastingOn, true, 0, &camera))
            renderer->CopyCustomPropertiesFrom(*m_BillboardProperties);
    }
    if (!AreBillboardsAvailable() || m_IndividualList.empty())
        return;
    for (size_t i = 0, count = BuildIndividualBillboardMeshes(); i < count; ++i)
        if (MeshIntermediateRenderer* renderer =
                DrawMeshIntermediate(Matrix4x4f::identity, m_IndividualMeshes[i], material, m_Layer, kShadowCastingOn, true, 0, &camera))
            renderer->CopyCustomPropertiesFrom(*m_BillboardProperties);
}

size_t TreeRenderer::BuildIndividualBillboardMeshes()
{
    // A mesh holds at most 65,535 vertices (16,383 trees of four): a longer list takes several,
    // drawn in the list's order (farthest first); meshes a longer pass made before stay for the next.
    const size_t count = (m_IndividualList.size() + kIndividualBillboardsPerMesh - 1) / kIndividualBillboardsPerMesh;
    // The pool grows but does not shrink here. For 20,000 trees the count is 2: one mesh of 16,383
    // trees and one of 3,617.
    while (m_IndividualMeshes.size() < count)
    {
        Mesh* mesh = NewObject<Mesh>(kMemBaseObject);
        mesh->SetHideFlags(kBillboardHideFlags);
        // These meshes are refilled at every pass that draws them, unlike the leaf batches.
        mesh->MarkDynamic();
        m_IndividualMeshes.push_back(mesh);
    }
    for (size_t i = 0; i < count; ++i)
    {
        const size_t first = i * kIndividualBillboardsPerMesh;
        const size_t last = std::min(m_IndividualList.size(), first + kIndividualBillboardsPerMesh);
        const std::vector<int64_t> part(m_IndividualList.begin() + std::ptrdiff_t(first), m_IndividualList.begin() + std::ptrdiff_t(last));
        // Triangles are written straight away because the list is already sorted by distance.
        GenerateBillboardMesh(*m_IndividualMeshes[i], part.data(), part.size(), true);
    }
    return count;
}

// --- TreeRenderer ---

TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition)
{
    bool usable = false;
    // With no drawable prototype the constructor stops before setting m_Database. Render,
    // ReloadTrees and CreateRenderers test it for null, so such an object does nothing.
    for (const TreeDatabase::Prototype& prototype : database.GetPrototypes())
        usable |= prototype.kind != kTreeKindNone;
    if (!usable)
        return;
    m_Database = &database;
    // Without terrain data the size is 1, so normalized positions are used as they are.
    m_TerrainSize = database.GetTerrainData() != nullptr ? database.GetTerrainData()->GetHeightmap().GetSize() : Vector3f(1, 1, 1);
    m_TerrainPosition = terrainPosition;
    m_BillboardProperties = std::make_unique<ShaderPropertySheet>(kMemTerrain);
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kBillboardShaderName) : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
        // A plain shader takes over so that a material still exists; when that is not found
        // either, the material pointer stays null.
        shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
    }
    if (shader != nullptr)
        m_BillboardMaterial = Material::CreateMaterial(*shader, kBillboardHideFlags);
    // The order matters: the atlas puts its texture into the material made above, and the binary
    // tree and renderers need the size and position already set.
    CreateImposters();
    m_Root = BuildTreeBinaryTree(database, m_TerrainPosition, m_TerrainSize, kLeafSize);
    CreateRenderers();
}

TreeRenderer::~TreeRenderer()
{
    CleanupRenderers();
    // The slot is freed before the manager is destroyed, so CollectTreeLODSources cannot hand out
    // a dead pointer.
    ReleaseTreeLODSource(m_LODSourceIndex);
    m_LODGroups.reset();
    // Must come before the binary tree is freed, because the batch list points into its leaves.
    DestroyBillboardBatches();
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
    m_Imposters.reset();
    m_Root.reset();
}

Vector3f TreeRenderer::WorldPosition(const TreeInstance& instance) const { return Mul(instance.position, m_TerrainSize) + m_TerrainPosition; }

// The prototype data comes first because the LOD renderers are built from it. Each instance is
// offered to both creators, but a prototype has one kind, so at most one of them accepts. An entry
// of -1 means the instance has no renderer of that sort.
void TreeRenderer::CreateRenderers()
{
    if (m_Database == nullptr)
        return;
    BuildPrototypeRenderData();
    const auto& instances = m_Database->GetInstances();
    m_FirstRenderer.assign(instances.size(), -1);
    m_FirstLODEntry.assign(instances.size(), -1);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        CreateMeshTreeRenderer(int(i));
        CreateLODTreeRenderers(int(i));
    }
    for (TreeWindEntry& entry : m_WindEntries)
        InitWindEntry(entry);
}

// Lays out a sheet just when it is empty, so values already present are not reset.
void TreeRenderer::InitWindEntry(TreeWindEntry& entry)
{
    if (entry.meshSheet != nullptr && entry.meshSheet->IsEmpty())
        SetupWindPropertyLayout(*entry.meshSheet, false);
    if (entry.billboardSheet != nullptr && entry.billboardSheet->IsEmpty())
        SetupWindPropertyLayout(*entry.billboardSheet, true);
}

// Also checks that the LOD group object still exists, so callers may dereference it without a
// further test.
bool TreeRenderer::IsLiveLODPrototype(int index) const
{
    const auto& prototypes = m_Database->GetPrototypes();
    return index >= 0 && size_t(index) < prototypes.size() && prototypes[size_t(index)].kind == kTreeKindLODGroup &&
           PPtr<LODGroup>::FromInstanceID(prototypes[size_t(index)].lodGroup).Dereference() != nullptr;
}

// Gathers once per prototype what its trees share, at the same index as in the database. This
// saves walking the prefab's LOD levels again for every placed tree.
void TreeRenderer::BuildPrototypeRenderData()
{
    const auto& prototypes = m_Database->GetPrototypes();
    m_RenderData.assign(prototypes.size(), TreePrototypeRenderData());
    for (size_t p = 0; p < prototypes.size(); ++p)
    {
        TreePrototypeRenderData& data = m_RenderData[p];
        if (!IsLiveLODPrototype(int(p)))
        {
            if (prototypes[p].kind == kTreeKindMesh)
                data.mesh = prototypes[p].mesh;
            continue;
        }
        const LODGroup& group = *PPtr<LODGroup>::FromInstanceID(prototypes[p].lodGroup).Dereference();
        for (int k = 0; k < group.GetLODCount(); ++k)
            for (const LODRenderer& slot : group.GetLOD(k).renderers)
            {
                Renderer* renderer = slot.renderer.Dereference();
                if (renderer == nullptr || !renderer->IsDerivedFrom(kClassIDMeshRenderer))
                    continue;
                auto known = std::find_if(data.lodRenderers.begin(), data.lodRenderers.end(),
                                          [&](const TreeLODRendererInfo& info) { return info.renderer == renderer->GetInstanceID(); });
                if (known != data.lodRenderers.end())
                {
                    // A renderer used by several levels is stored once, with one bit per level:
                    // use in levels 0 and 1 gives mask 1 | 2 = 3. A second record would draw it
                    // twice.
                    known->lodMask |= 1u << k;
                    continue;
                }
                TreeLODRendererInfo info;
                info.renderer = renderer->GetInstanceID();
                info.localMatrix = LocalTRS(*renderer);
                info.lodMask = 1u << k;
                data.lodRenderers.push_back(info);
            }
        // The wind asset: per level the first renderer with a Tree decides; none sends the walk on.
        for (int k = 0; k < group.GetLODCount() && data.windAsset == 0; ++k)
            for (const LODRenderer& slot : group.GetLOD(k).renderers)
            {
                Renderer* renderer = slot.renderer.Dereference();
                if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                    continue;
                const Tree* tree = static_cast<const Tree*>(renderer->GetGameObject().QueryComponentImplementation(kClassIDTree));
                if (tree == nullptr)
                    continue;
                data.windAsset = tree->GetSpeedTreeWindAsset().GetInstanceID();
                // Ends the search in this level even when the component has no asset; the outer
                // loop then goes on to the next level.
                break;
            }
        data.windAssetObject = PPtr<SpeedTreeWindAsset>::FromInstanceID(data.windAsset).Dereference();
        if (const auto* billboard = PPtr<BillboardRenderer>::FromInstanceID(prototypes[p].billboardRenderer).Dereference())
        {
            data.billboardAsset = billboard->GetBillboard().GetInstanceID();
            data.billboardAssetObject = billboard->GetBillboard().Dereference();
        }
    }
}

// Creates one renderer per distinct prefab renderer, plus one for the billboard if there is one,
// and files them under a new LOD group. The entries of one tree lie next to each other in
// m_LODEntries, which InvalidateLODTree relies on.
void TreeRenderer::CreateLODTreeRenderers(int i)
{
    const TreeInstance& tree = m_Database->GetInstances()[size_t(i)];
    if (!IsLiveLODPrototype(tree.index))
        return;
    const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[size_t(tree.index)];
    const TreePrototypeRenderData& data = m_RenderData[size_t(tree.index)];
    LODGroup& group = *PPtr<LODGroup>::FromInstanceID(p.lodGroup).Dereference();
    // One manager serves all trees of this object and is made when the first LOD tree needs it.
    if (m_LODGroups == nullptr)
    {
        m_LODGroups = std::make_unique<LODGroupManager>(0);
        m_LODSourceIndex = AcquireTreeLODSource(m_LODGroups.get());
    }
    m_FirstLODEntry[size_t(i)] = int(m_LODEntries.size());
    const Vector3f P = WorldPosition(tree);
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    const Vector3f localCenter = Mul(p.center, s), localExtents = Mul(p.extents, s);
    // A tree scaled to zero still gets its entries; they are just not handed out, so a later
    // change of scale can bring it back.
    const bool disabled = tree.widthScale == 0.0f || tree.heightScale == 0.0f;
    const BillboardRenderer* billboardSource = PPtr<BillboardRenderer>::FromInstanceID(p.billboardRenderer).Dereference();
    const bool hasBillboard = billboardSource != nullptr && data.billboardAssetObject != nullptr;
    int windIndex = -1;
    if (data.windAsset != 0)
    {
        windIndex = int(m_WindEntries.size());
        TreeWindEntry entry;
        entry.prototype = uint16_t(tree.index);
        entry.bounds = AABB(localCenter + P, localExtents);
        entry.asset = data.windAssetObject;
        // A mesh sheet is needed when a level other than the billboard's exists: 4 levels with a
        // billboard leave 3. The entry owns both sheets until CleanupRenderers releases them.
        if (group.GetLODCount() - (hasBillboard ? 1 : 0) > 0)
            entry.meshSheet = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        if (hasBillboard)
            entry.billboardSheet = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        m_WindEntries.push_back(entry);
    }
    const int lodGroupIndex = m_LODGroups->AddLODGroup(group, P, group.GetSize() * GetMaxTreeScale(p, tree));
    Matrix4x4f instanceMatrix;
    p.GetInstanceMatrix(instanceMatrix, P, tree, false);
    for (size_t k = 0; k < data.lodRenderers.size(); ++k)
    {
        const TreeLODRendererInfo& info = data.lodRenderers[k];
        Renderer* source = PPtr<Renderer>::FromInstanceID(info.renderer).Dereference();
        if (source == nullptr || !source->IsDerivedFrom(kClassIDMeshRenderer))
            continue;
        Mesh* mesh = RendererMesh(*source);
        TreeIntermediateRenderer* renderer = new TreeIntermediateRenderer(*this, i, mesh, p, *source, windIndex);
        Matrix4x4f matrix;
        // The prefab renderer's local matrix is applied first, then the tree's placement.
        MultiplyMatrices4x4(instanceMatrix, info.localMatrix, matrix);
        // A renderer without a mesh gets an empty box and later queues no node, but it keeps its
        // entry.
        renderer->Initialize(matrix, mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), PPtr<Material>(), 0,
                             source->GetShadowCastingMode(), source->GetReceiveShadows());
        // The source's reflection probes; blended light probes unless the source has them off.
        renderer->SetReflectionProbeUsage(source->GetReflectionProbeUsage());
        renderer->SetLightProbeUsage(source->GetLightProbeUsage() != 0 ? 1 : 0);
        LODTreeEntry entry = {};
        entry.node.renderer = renderer;
        entry.node.layer = std::max(m_Layer, 0);
        entry.node.occlusionIndex = -1;
        entry.node.lodDataIndex = uint16_t(m_LODSourceIndex);
        entry.node.lodGroupIndex = uint16_t(lodGroupIndex);
        entry.node.lodIndexMask = info.lodMask;
        entry.disabled = disabled;
        entry.instance = i;
        // Position of the renderer in the prototype's list, from which InvalidateLODTree fetches
        // the local matrix again; the billboard's entry has -1.
        entry.info = int(k);
        entry.bounds = renderer->GetTransformInfoDoNotUpdate().worldAABB;
        m_LODEntries.push_back(entry);
    }
    if (hasBillboard)
    {
        // The last level: the billboard at the tree's foot, unturned (the shader turns it), with
        // the tree's box at its place as its bounds.
        auto* renderer = new TreeIntermediateRenderer(*this, i, p, data.billboardAssetObject, p.scale.x * tree.widthScale,
                                                      p.scale.y * tree.heightScale, tree.rotation, windIndex);
        Matrix4x4f matrix;
        p.GetInstanceMatrix(matrix, P, tree, true);
        renderer->Initialize(matrix, AABB(localCenter, localExtents), PPtr<Material>(), 0, billboardSource->GetShadowCastingMode(),
                             billboardSource->GetReceiveShadows());
        renderer->SetLightProbeUsage(billboardSource->GetLightProbeUsage() == 1 ? 1 : 0);
        const AABB world(localCenter + P, localExtents);
        LODTreeEntry entry = {};
        entry.node.renderer = renderer;
        entry.node.layer = std::max(m_Layer, 0);
        entry.node.occlusionIndex = -1;
        entry.node.lodDataIndex = uint16_t(m_LODSourceIndex);
        entry.node.lodGroupIndex = uint16_t(lodGroupIndex);
        // Visible in the last level alone: with 4 levels the mask is 1 << 3 = 8.
        entry.node.lodIndexMask = 1u << (group.GetLODCount() - 1);
        entry.disabled = disabled;
        entry.instance = i;
        entry.info = -1;
        // Replaces the world box derived from the matrix, whose scale would otherwise be applied
        // to a box that is already scaled.
        entry.bounds = renderer->SetTransform(matrix, AABB(localCenter, localExtents), &world);
        m_LODEntries.push_back(entry);
    }
}

// Updates a LOD tree in place after its instance changed: LOD group, wind box, matrices and
// bounds. The number of renderers does not change.
void TreeRenderer::InvalidateLODTree(int i)
{
    if (size_t(i) >= m_FirstLODEntry.size() || m_FirstLODEntry[size_t(i)] < 0)
        return;
    const TreeInstance& tree = m_Database->GetInstances()[size_t(i)];
    if (!IsLiveLODPrototype(tree.index))
        return;
    const size_t first = size_t(m_FirstLODEntry[size_t(i)]);
    // A tree that produced no entries still has a first index, which then belongs to the next tree
    // or lies past the end.
    if (first >= m_LODEntries.size() || m_LODEntries[first].instance != i)
        return;
    const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[size_t(tree.index)];
    const TreePrototypeRenderData& data = m_RenderData[size_t(tree.index)];
    LODGroup& group = *PPtr<LODGroup>::FromInstanceID(p.lodGroup).Dereference();
    const bool disabled = tree.widthScale == 0.0f || tree.heightScale == 0.0f;
    const Vector3f P = WorldPosition(tree);
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    auto* firstRenderer = static_cast<TreeIntermediateRenderer*>(m_LODEntries[first].node.renderer);
    const int wind = firstRenderer->GetWindIndex();
    // The wind is computed over this box, so it must follow the tree.
    if (wind >= 0 && size_t(wind) < m_WindEntries.size())
        m_WindEntries[size_t(wind)].bounds = AABB(Mul(p.center, s) + P, Mul(p.extents, s));
    const int groupIndex = m_LODEntries[first].node.lodGroupIndex;
    m_LODGroups->UpdateLODGroupParameters(groupIndex, group, P, group.GetSize() * GetMaxTreeScale(p, tree));
    Matrix4x4f instanceMatrix;
    p.GetInstanceMatrix(instanceMatrix, P, tree, false);
    for (size_t e = first; e < m_LODEntries.size() && m_LODEntries[e].instance == i; ++e)
    {
        LODTreeEntry& entry = m_LODEntries[e];
        entry.disabled = disabled;
        auto* renderer = static_cast<TreeIntermediateRenderer*>(entry.node.renderer);
        if (renderer->GetKind() == TreeIntermediateRenderer::kTreeRendererLODBillboard)
        {
            // Its matrix, width, height and rotation stay; the box follows the tree.
            const AABB local(Mul(p.center, s), Mul(p.extents, s)), world(local.GetCenter() + P, local.GetExtent());
            entry.bounds = renderer->SetTransform(renderer->GetTransformInfoDoNotUpdate().worldMatrix, local, &world);
            // A billboard whose material is gone is left out even when its scales are not zero.
            if (renderer->GetMaterial(0).Dereference() == nullptr)
                entry.disabled = true;
            continue;
        }
        Matrix4x4f matrix;
        MultiplyMatrices4x4(instanceMatrix, data.lodRenderers[size_t(entry.info)].localMatrix, matrix);
        entry.bounds = renderer->SetTransform(matrix, renderer->GetTransformInfoDoNotUpdate().localAABB);
    }
}

// Returns the sheet with a tree's wind values, or null for an index without an entry or asset. The
// wind is computed on the first request after CollectRenderers cleared the flags, and the tree's
// other renderers share that result.
ShaderPropertySheet* TreeRenderer::GetWindProperties(int index, bool billboard, bool& active, float& windValue)
{
    active = false;
    windValue = 0.0f;
    if (index < 0 || size_t(index) >= m_WindEntries.size() || m_WindEntries[size_t(index)].asset == nullptr)
        return nullptr;
    TreeWindEntry& entry = m_WindEntries[size_t(index)];
    if ((entry.flags & TreeWindEntry::kUpdatedThisFrame) == 0)
    {
        SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
        const SpeedTreeWind* wind =
            manager != nullptr ? manager->UpdateWindInstance(entry.instance, entry.localWind, entry.bounds, *entry.asset) : nullptr;
        if (wind != nullptr)
            entry.flags |= TreeWindEntry::kWindActive;
        // Set even when no wind came back, so the manager is asked once per entry and frame.
        entry.flags |= TreeWindEntry::kUpdatedThisFrame;
        // Both sheets are filled together, because a later request for the other one finds the
        // flag set and skips this step.
        if (entry.meshSheet != nullptr)
            SetWindShaderProperties(*entry.meshSheet, false, wind, entry.instance);
        if (entry.billboardSheet != nullptr)
            SetWindShaderProperties(*entry.billboardSheet, true, wind, entry.instance);
    }
    active = (entry.flags & TreeWindEntry::kWindActive) != 0;
    // The billboard's own clock: the global one, which its sheet leaves out so billboards batch.
    windValue = entry.instance.clocks[0];
    return billboard ? entry.billboardSheet : entry.meshSheet;
}

// Assigns wind to LOD trees that passed culling, so hidden ones cost nothing. The processed array
// has one byte per node and lets a node that is visible in several lists be handled once. Plain
// mesh trees are passed over, as UpdateMeshTree has already set their wind.
void TreeRenderer::PrepareVisibleRenderers(const int* visible, int count, const SceneNode* nodes, uint8_t* processed)
{
    for (int k = 0; k < count; ++k)
    {
        const int index = visible[k];
        if (processed[index] != 0)
            continue;
        processed[index] = 1;
        auto* renderer = static_cast<TreeIntermediateRenderer*>(nodes[index].renderer);
        if (renderer == nullptr)
            continue;
        if (renderer->GetKind() == TreeIntermediateRenderer::kTreeRendererLODMesh)
            renderer->AssignLODMeshWind();
        else if (renderer->GetKind() == TreeIntermediateRenderer::kTreeRendererLODBillboard)
            renderer->AssignBillboardWind();
    }
}

// Copies the live managers into the slots their nodes refer to and leaves slot 0 alone. The array
// is enlarged when needed but not cut. Returns the number of slots including slot 0, or 0 when no
// manager is registered.
int CollectTreeLODSources(dynamic_array<LODGroupManager*>& out)
{
    if (out.size() < gTreeLODSources.size())
        out.resize_initialized(gTreeLODSources.size(), nullptr);
    for (size_t i = 1; i < gTreeLODSources.size(); ++i)
        if (gTreeLODSources[i] != nullptr)
            out[i] = gTreeLODSources[i];
    return int(gTreeLODSources.size());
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
    // The matrix carries the position alone. The instance's scale goes into the box here and
    // reaches the shader as a property in UpdateMeshTree.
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

// Deletes the renderers and gives back their wind state and sheets. The LOD manager is emptied but
// kept, so its slot number stays valid for the renderers created next.
void TreeRenderer::CleanupRenderers()
{
    m_FirstRenderer.clear();
    for (MeshTreeEntry& entry : m_MeshTrees)
        delete static_cast<TreeIntermediateRenderer*>(entry.node.renderer);
    m_MeshTrees.clear();
    // Its entries are looked up through m_FirstRenderer, which has just been emptied.
    m_MeshList.clear();
    m_FirstLODEntry.clear();
    for (LODTreeEntry& entry : m_LODEntries)
        delete static_cast<TreeIntermediateRenderer*>(entry.node.renderer);
    m_LODEntries.clear();
    SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
    for (TreeWindEntry& entry : m_WindEntries)
    {
        if (manager != nullptr)
            manager->ReleaseLocalWind(entry.localWind);
        if (entry.meshSheet != nullptr)
            entry.meshSheet->Release();
        if (entry.billboardSheet != nullptr)
            entry.billboardSheet->Release();
    }
    m_WindEntries.clear();
    if (m_LODGroups != nullptr)
        m_LODGroups->ClearGroups();
}

// Finds the renderers of plain mesh trees; a LOD tree, an index out of range or a tree without a
// mesh gives null.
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
    // Comes first because the batch list points into the tree replaced on the next line.
    DestroyBillboardBatches();
    m_Root = BuildTreeBinaryTree(*m_Database, m_TerrainPosition, m_TerrainSize, kLeafSize);
    // The collected indices may no longer fit the instances, so CollectRenderers must not use them
    // before the next Render.
    m_MeshList.clear();
    m_Rebuild = true;
}

void TreeRenderer::InjectTree(int)
{
    // The spatial tree and the renderers are rebuilt by the next pass.
    ReloadTrees();
}

// Refreshes one tree after a change without a full rebuild. For a plain mesh tree the matrix
// stays, while the box and the disabled state are renewed; its scale and tint are read from the
// instance at each pass.
void TreeRenderer::InvalidateTree(int index)
{
    InvalidateLODTree(index);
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

// Appends nodes and boxes in step, so equal positions belong together. LOD trees are all handed
// out, since their level is chosen later, while mesh trees are limited to those the last Render
// kept.
void TreeRenderer::CollectRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    // Clearing the flags starts a new wind frame: the next request recomputes each entry.
    for (TreeWindEntry& entry : m_WindEntries)
        entry.flags = 0;
    for (const LODTreeEntry& entry : m_LODEntries)
        if (!entry.disabled)
        {
            nodes.push_back(entry.node);
            bounds.push_back(entry.bounds);
        }
    for (int instance : m_MeshList)
    {
        const MeshTreeEntry& entry = m_MeshTrees[size_t(m_FirstRenderer[size_t(instance)])];
        if (entry.disabled)
            continue;
        nodes.push_back(entry.node);
        bounds.push_back(entry.bounds);
    }
}

// Sorts the mesh trees by horizontal distance into near meshes, single billboards and whole-leaf
// batches. The limits fadeEnd2 and tree2 are squared, and k is the camera position.
void TreeRenderer::CullTrees(TreeBinaryTreeNode& node, const Plane planes[6], const Vector3f& k, float fadeEnd2, float tree2)
{
    const float g = HorizontalDistance2(node, k);
    if (g > tree2)
        return;
    if (!node.IsLeaf())
    {
        // The side away from the camera is visited first, so the leaf batches are listed from far
        // to near.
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
            node.currentViewCell = GetTreeViewCell(node.boundsMin, node.boundsMax, k);
            AddBillboardBatch(node);
            // A new mesh has cell -1 and is therefore sorted here; a kept one is sorted again just
            // when the camera has changed cells.
            if (node.currentViewCell != node.cachedViewCell)
            {
                node.cachedViewCell = node.currentViewCell;
                SortBillboards(node, node.currentViewCell);
            }
        }
        return;
    }
    // This leaf reaches inside the fade end, so its trees are judged one by one. With a fade end
    // of 55 and a tree distance of 2000, a tree at 40 becomes a mesh and one at 60 a billboard.
    for (int64_t index : node.instances)
    {
        TreeInstance& tree = instances[size_t(index)];
        const Vector3f p = WorldPosition(tree);
        const float dist2 = (p.x - k.x) * (p.x - k.x) + (p.z - k.z) * (p.z - k.z);
        // The squared distance, stored in the instance for the sort and for UpdateMeshTree, which
        // takes its root.
        tree.temporaryDistance = dist2;
        if (dist2 >= tree2)
            continue;
        // Near trees are listed without a view test; their boxes are handed out by
        // CollectRenderers.
        if (dist2 < fadeEnd2)
            m_MeshList.push_back(int(index));
        else if (IntersectAABBFrustum(TreeInstanceBounds(*m_Database, tree, m_TerrainPosition, m_TerrainSize), planes))
            m_IndividualList.push_back(int(index));
    }
}

void TreeRenderer::Render(Camera& camera, float treeDistance, float billboardDistance, float crossFadeLength, int layer)
{
    Transform* transform = camera.GetGameObject().QueryComponentTransform();
    const Matrix4x4f toWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    // The third column of the matrix is the camera's forward axis in world space.
    const Vector3f forward = Vector3f(toWorld.Get(0, 2), toWorld.Get(1, 2), toWorld.Get(2, 2));
    Render(camera.GetPosition(), Normalize(forward), camera.GetWorldToClipMatrix(), treeDistance, billboardDistance, crossFadeLength,
           layer, &camera);
}

void TreeRenderer::Render(const Vector3f& cameraPosition, const Vector3f& cameraForward, const Matrix4x4f& worldToClip, float treeDistance,
                          float billboardDistance, float crossFadeLength, int layer, Camera* camera)
{
    if (m_Database == nullptr)
        return;
    // Creates the atlas anew when the device's support for render textures has changed since it
    // was made.
    if (GetGraphicsCapabilities().hasRenderToTexture != (m_Imposters != nullptr && m_Imposters->IsSupported()))
        CreateImposters();
    // Pending since ReloadTrees; this must happen before the lists below refer to renderers.
    if (m_Rebuild)
    {
        CleanupRenderers();
        CreateRenderers();
        m_Rebuild = false;
    }
    // The nodes hold their own copy of the layer, so a change has to be written to each of them.
    if (layer != m_Layer)
    {
        for (MeshTreeEntry& entry : m_MeshTrees)
            entry.node.layer = layer;
        for (LODTreeEntry& entry : m_LODEntries)
            entry.node.layer = layer;
    }
    m_Layer = layer;
    if (m_LODGroups != nullptr)
        if (const LODGroupManager* global = GetLODGroupManagerPtr())
        {
            // The manager kept here follows the global quality settings at each pass.
            m_LODGroups->SetLODBias(global->GetLODBias());
            m_LODGroups->SetMaximumLODLevel(global->GetMaximumLODLevel());
        }
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    // Null when no tree uses a mesh prototype. LOD trees do not need the rest of the pass.
    if (m_Root == nullptr)
    {
        m_MeshList.clear();
        return;
    }
    m_Distances = ComputeTreeFadeDistances(treeDistance, billboardDistance, crossFadeLength, AreBillboardsAvailable());
    const int colorSpace = GetActiveColorSpace();
    if (colorSpace != m_ColorSpace)
    {
        m_ColorSpace = colorSpace;
        DestroyBillboardBatches();
    }
    std::vector<TreeBinaryTreeNode*> previous;
    // The old list is set aside and its leaves marked -1; those culling picks again turn to 1, and
    // the rest are cleaned up after the walk.
    previous.swap(m_BatchList);
    for (TreeBinaryTreeNode* leaf : previous)
        leaf->inBatch = -1;
    m_MeshList.clear();
    m_IndividualList.clear();
    const float fadeEnd2 = m_Distances.fadeEnd * m_Distances.fadeEnd, tree2 = m_Distances.treeDistance * m_Distances.treeDistance;
    CullTrees(*m_Root, planes, cameraPosition, fadeEnd2, tree2);
    // Leaves batched last pass and not this one lose their batch mesh.
    for (TreeBinaryTreeNode* leaf : previous)
        if (leaf->inBatch == -1)
        {
            leaf->DestroyBatchMesh();
            leaf->inBatch = 0;
        }
    if (!AreBillboardsAvailable())
        m_IndividualList.clear();
    auto& all = m_Database->GetInstances();
    // Farthest first, so nearer quads are drawn over those behind them. Trees at equal distance
    // keep the order of the walk.
    std::stable_sort(m_IndividualList.begin(), m_IndividualList.end(),
                     [&](int a, int b) { return all[size_t(a)].temporaryDistance > all[size_t(b)].temporaryDistance; });
    const auto& instances = m_Database->GetInstances();
    size_t kept = 0;
    // Compacts the list in place. Trees without a renderer drop out, so CollectRenderers can index
    // by m_FirstRenderer without a check.
    for (int instance : m_MeshList)
        if (GetInstanceRenderer(instance) != nullptr && instances[size_t(instance)].temporaryDistance < fadeEnd2)
            m_MeshList[kept++] = instance;
    m_MeshList.resize(kept);
    TimeManager* time = GetTimeManagerPtr();
    const float t = time != nullptr ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f;
    for (int instance : m_MeshList)
        UpdateMeshTree(instance, cameraForward, t);
    if (AreBillboardsAvailable() && camera != nullptr)
        m_Imposters->UpdateImposters(*camera);
    // After the atlas update, whose camera matrix it reads, and before the draws that copy the
    // sheet.
    SetBillboardCameraProperties(cameraPosition, tree2);
    if (camera != nullptr && AreBillboardsAvailable())
        DrawBillboards(*camera);
}

namespace
{
// The six per-pass values of a near mesh tree, in its sheet's layout.
struct MeshTreeValues
{
    Matrix4x4f bend;
    Vector4f colour, scale, squashNormal, wind;
    float squash;
};

struct MeshTreeNames
{
    Tinctor::FastPropertyName bend{"_TerrainEngineBendTree"}, colour{"_TreeInstanceColor"}, scale{"_TreeInstanceScale"},
        squashNormal{"_SquashPlaneNormal"}, squash{"_SquashAmount"}, wind{"_Wind"};
};

const MeshTreeNames& GetMeshTreeNames()
{
    // Built at first use, so the names are looked up once instead of for every tree.
    static const MeshTreeNames names;
    return names;
}

// Lays the sheet out anew with the values (the layout is the same every time).
void LayOutMeshTreeValues(ShaderPropertySheet& sheet, const MeshTreeValues& v)
{
    const MeshTreeNames& n = GetMeshTreeNames();
    sheet.Clear(true);
    sheet.SetMatrix(n.bend, v.bend);
    sheet.SetVector(n.colour, v.colour, kShaderPropFlagColor);
    sheet.SetVector(n.scale, v.scale);
    sheet.SetVector(n.squashNormal, v.squashNormal);
    sheet.SetFloat(n.squash, v.squash);
    sheet.SetVector(n.wind, v.wind);
}

// Where LayOutMeshTreeValues puts each value, and the layout's hash. A sheet it laid out carries
// this as its checked-layout tag until its layout changes; such a sheet's values are rewritten in
// place (the same bytes the setters store) and hashed only when the hash is asked for.
struct MeshTreeLayout
{
    uint32_t layoutHash = 0;
    uint32_t bend = 0, colour = 0, scale = 0, squashNormal = 0, squash = 0, wind = 0;
};

const MeshTreeLayout& GetMeshTreeLayout()
{
    // The offsets are measured on a sample sheet filled by the same function, so they follow that
    // function if its properties change.
    static const MeshTreeLayout layout = [] {
        ShaderPropertySheet sheet(kMemTempAlloc);
        MeshTreeValues zero;
        zero.bend.SetIdentity();
        zero.colour = zero.scale = zero.squashNormal = zero.wind = Vector4f(0, 0, 0, 0);
        zero.squash = 0.0f;
        LayOutMeshTreeValues(sheet, zero);
        const MeshTreeNames& n = GetMeshTreeNames();
        auto offset = [&](Tinctor::FastPropertyName name, ShaderPropertyType type) {
            return sheet.GetDataOffset(sheet.FindProperty(name, type));
        };
        MeshTreeLayout made;
        made.layoutHash = sheet.ComputeLayoutHash();
        made.bend = offset(n.bend, kShaderPropMatrix);
        // The colour is stored as a vector; the colour flag does not give it a type of its own.
        made.colour = offset(n.colour, kShaderPropVector);
        made.scale = offset(n.scale, kShaderPropVector);
        made.squashNormal = offset(n.squashNormal, kShaderPropVector);
        made.squash = offset(n.squash, kShaderPropFloat);
        made.wind = offset(n.wind, kShaderPropVector);
        return made;
    }();
    return layout;
}

// Sets one tree's values. A sheet of unknown layout is laid out by the setters and then tagged; a
// tagged one takes the short path of copying to known offsets.
void WriteMeshTreeValues(ShaderPropertySheet& sheet, const MeshTreeValues& v)
{
    const MeshTreeLayout& layout = GetMeshTreeLayout();
    if (sheet.GetCheckedLayout() != &layout)
    {
        LayOutMeshTreeValues(sheet, v);
        sheet.ComputeHash();
        sheet.SetCheckedLayout(&layout);
        return;
    }
    uint8_t* data = sheet.GetValuesForRewrite();
    ColorRGBAf colour(v.colour.x, v.colour.y, v.colour.z, v.colour.w);
    // The direct copy bypasses the setter, so the conversion for a value flagged as a colour is
    // done here.
    if (GetActiveColorSpace() == kLinearColorSpace)
        colour = GammaToLinearSpace(colour);
    // The sizes are those of the stored types: 64 bytes for 16 floats, 16 for a vector and 4 for a
    // float.
    std::memcpy(data + layout.bend, v.bend.GetPtr(), 64);
    std::memcpy(data + layout.colour, &colour, 16);
    std::memcpy(data + layout.scale, &v.scale, 16);
    std::memcpy(data + layout.squashNormal, &v.squashNormal, 16);
    std::memcpy(data + layout.squash, &v.squash, 4);
    std::memcpy(data + layout.wind, &v.wind, 16);
    sheet.ComputeHashWithLayout(layout.layoutHash);
}
}  // namespace

// Computes a near tree's shader values for this pass. The tree must have a renderer and a distance
// from CullTrees, which the filtering in Render ensures.
void TreeRenderer::UpdateMeshTree(int instance, const Vector3f& cameraForward, float time)
{
    const TreeInstance& tree = m_Database->GetInstances()[size_t(instance)];
    const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[size_t(tree.index)];
    TreeIntermediateRenderer* renderer = GetInstanceRenderer(instance);
    const float d = std::sqrt(tree.temporaryDistance);
    const float s = TreeFade(m_Distances, d);
    MeshTreeValues values;
    // Goes from 1 for a full mesh down to 0.04 at the end of the fade; s = 0.5 gives 0.52.
    values.squash = s + (1.0f - s) * 0.04f;
    const Vector3f extents(tree.widthScale * p.extents.x, tree.heightScale * p.extents.y, tree.widthScale * p.extents.z);
    // The bend is scaled by the fade, so the tree stands still by the time a billboard takes its
    // place.
    ComputeTreeBend(AABB(WorldPosition(tree), extents), s * p.bendFactor, time, values.bend, values.wind);
    const uint8_t c[4] = {tree.color.r, tree.color.g, tree.color.b, tree.color.a};
    const uint8_t l[4] = {tree.lightmapColor.r, tree.lightmapColor.g, tree.lightmapColor.b, tree.lightmapColor.a};
    float colour[4];
    // Integer product of tint and lightmap colour. Adding 1 keeps full white neutral: 255 * 256 >>
    // 8 = 255, while 128 with 127 gives 128 * 128 >> 8 = 64, and a lightmap value of 0 gives 0.
    for (int k = 0; k < 4; ++k)
        colour[k] = float((uint32_t(c[k]) * (uint32_t(l[k]) + 1)) >> 8) / 255.0f;
    float fadeFactor = 1.0f, pitchTerm = 0.0f;  // the atlas's vertical fade factor; 1 without billboards
    if (AreBillboardsAvailable())
        m_Imposters->GetBillboardParams(fadeFactor, pitchTerm);
    values.colour = Vector4f(colour[0], colour[1], colour[2], colour[3]);
    values.scale = Vector4f(tree.widthScale * p.scale.x, tree.heightScale * p.scale.y, tree.widthScale * p.scale.z, 1.0f);
    // The plane faces along the camera's view, and its fourth component is half the tree's width
    // times the vertical fade factor.
    values.squashNormal = Vector4f(cameraForward.x, cameraForward.y, cameraForward.z, tree.widthScale * p.treeWidth * 0.5f * fadeFactor);
    WriteMeshTreeValues(renderer->GetWritableProperties(), values);
    // A tree casts and receives shadows while it is a full mesh; once it begins to flatten, both
    // are switched off.
    renderer->SetShadowCastingMode(s >= 1.0f ? kShadowCastingOn : kShadowCastingOff);
    renderer->SetReceiveShadows(s >= 1.0f);
    m_MeshTrees[size_t(m_FirstRenderer[size_t(instance)])].node.layer = m_Layer;
}
