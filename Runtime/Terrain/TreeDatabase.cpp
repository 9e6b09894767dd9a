/*
 * Holds a terrain's tree instances and tree prototypes, and derives from each prototype a record
 * with the bounds, scale and material copies needed to draw it. Records and prototypes share their
 * index, and a prefab that cannot be used keeps its place with kind none, so the index in a tree
 * instance stays valid. Adding, removing and re-placing trees changes the list, then runs
 * ValidateTrees, then notifies the owner; replacing a single instance skips the validation. The
 * records own their material copies, so they have to be dropped through Cleanup, which
 * RefreshPrototypes calls before it rebuilds them.
 */
#include "Terrain/TreeDatabase.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/Geometry/AABB.h"
#include "Math/Quaternion.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/BillboardRenderer.h"
#include "Renderers/LODGroup.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/Renderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
const int kTreeMaterialHideFlags = 61;

// Takes the pointer by reference and clears it, so a second call on the same slot does nothing.
void DestroyTreeMaterial(Material*& material)
{
    if (material != nullptr)
        DestroySingleObject(material);
    material = nullptr;
}

// The material list of a tree renderer: not empty and every entry live.
bool CheckTreeMaterials(const Renderer& renderer, GameObject& prefab)
{
    if (renderer.GetMaterialCount() == 0)
    {
        WarningStringObject(Format("The tree %s couldn't be instanced because it has no material.", prefab.GetName()), &prefab);
        return false;
    }
    // One missing material rejects the whole prefab. The check stops at the first, so there is one
    // warning per renderer.
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        if (renderer.GetMaterial(i).Dereference() == nullptr)
        {
            WarningStringObject(Format("The tree %s couldn't be instanced because one of the materials is missing.", prefab.GetName()),
                                &prefab);
            return false;
        }
    return true;
}

// The union of the group's renderers' world boxes, in the group's own space.
AABB LODGroupLocalBounds(LODGroup& group)
{
    // Inverted limits, so the first corner sets both ends. A group without renderers leaves them
    // as they are, and the extents come out as minus infinity, which Set tests for.
    Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    Transform* transform = group.GetGameObject().QueryComponentTransform();
    const Matrix4x4f toLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    for (const LOD& lod : group.GetLODs())
        for (const LODRenderer& slot : lod.renderers)
        {
            Renderer* renderer = slot.renderer.Dereference();
            if (renderer == nullptr)
                continue;
            const AABB& world = renderer->GetWorldAABB();
            const Vector3f c = world.GetCenter(), e = world.GetExtent();
            // The bits of the counter choose the signs: corner 5 is +x, -y, +z. All eight corners
            // are needed, because after a rotation any of them can be the outermost on an axis.
            for (int corner = 0; corner < 8; ++corner)
            {
                const Vector3f p(c.x + ((corner & 1) ? e.x : -e.x), c.y + ((corner & 2) ? e.y : -e.y), c.z + ((corner & 4) ? e.z : -e.z));
                const Vector3f q = toLocal.MultiplyPoint3(p);
                for (int k = 0; k < 3; ++k)
                {
                    lo[k] = std::min(lo[k], q[k]);
                    hi[k] = std::max(hi[k], q[k]);
                }
            }
        }
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}
}  // namespace

// Clears the entries but keeps the arrays at their length.
void TreeDatabase::Prototype::DestroyMaterials()
{
    for (Material*& material : materials)
        DestroyTreeMaterial(material);
    for (Material*& material : billboardMaterials)
        DestroyTreeMaterial(material);
}

// Makes the two private copies for one material slot, one for the mesh and one for the billboard.
// False means only that the shader names no billboard shader; an index out of range or a null
// material returns true without any work, so the caller does not warn about it.
bool TreeDatabase::Prototype::SetupBillboardMaterial(int i, Material* material)
{
    static const Tinctor::FastPropertyName color("_Color");
    static const Tinctor::FastPropertyName cutoff("_Cutoff");
    static const Tinctor::FastPropertyName halfOverCutoffName("_HalfOverCutoff");
    static const Tinctor::FastPropertyName bendTree("_TerrainEngineBendTree");
    if (i < 0 || size_t(i) >= materials.size() || material == nullptr)
        return true;
    const size_t at = size_t(i);
    // A material without a colour counts as white.
    colors[at] = material->HasProperty(color) ? material->GetColor(color) : ColorRGBAf(1, 1, 1, 1);
    halfOverCutoff[at] = 1.0f;
    // A cutoff of 0.25 gives 2 and a cutoff of 0.5 gives 1, the same as the default for a material
    // without one.
    if (material->HasProperty(cutoff))
        halfOverCutoff[at] = 0.5f / material->GetFloat(cutoff);
    // Frees an earlier copy first, since overwriting the slot would lose the only pointer to it.
    DestroyTreeMaterial(materials[at]);
    // Copies are used so that the changes below do not reach the prefab's own material.
    materials[at] = Material::CreateMaterial(*material, kTreeMaterialHideFlags);
    DestroyTreeMaterial(billboardMaterials[at]);
    billboardMaterials[at] = Material::CreateMaterial(*material, kTreeMaterialHideFlags);
    Shader* shader = billboardMaterials[at]->GetShader();
    Shader* billboard = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    // The billboard copy then stays in its slot with the original shader.
    if (billboard == nullptr)
        return false;
    // The shader is switched first, so the values that follow are written to the material in its
    // final form.
    billboardMaterials[at]->SetShader(billboard);
    billboardMaterials[at]->SetColor(color, colors[at]);
    billboardMaterials[at]->SetFloat(halfOverCutoffName, halfOverCutoff[at]);
    billboardMaterials[at]->SetMatrix(bendTree, Matrix4x4f::identity);
    return true;
}

void TreeDatabase::Prototype::Set(GameObject& prefabObject, float bend, bool ignoreScale)
{
    // Stays none until every check has passed, so an early return leaves a record that is marked
    // as unusable.
    kind = kTreeKindNone;
    prefab = prefabObject.GetInstanceID();
    const char* name = prefabObject.GetName();
    // A LOD group takes precedence; a mesh on the same game object is then not looked at.
    if (LODGroup* group = static_cast<LODGroup*>(prefabObject.QueryComponentImplementation(kClassIDLODGroup)))
    {
        int billboard = 0;
        const int lodCount = group->GetLODCount();
        for (int k = 0; k < lodCount; ++k)
            for (const LODRenderer& slot : group->GetLOD(k).renderers)
            {
                Renderer* renderer = slot.renderer.Dereference();
                // An empty slot fails this test and the next, so it is rejected by the last branch
                // like a renderer of the wrong type.
                if (renderer != nullptr && renderer->IsDerivedFrom(kClassIDMeshRenderer))
                {
                    if (!CheckTreeMaterials(*renderer, prefabObject))
                        return;
                }
                else if (renderer != nullptr && renderer->GetClassID() == kClassIDBillboardRenderer)
                {
                    billboard = renderer->GetInstanceID();
                    // With four LODs a billboard is accepted only at k = 3.
                    if (k != lodCount - 1)
                    {
                        WarningStringObject(
                            Format("The tree %s couldn't be instanced because billboard can only appear as the last LOD.", name),
                            &prefabObject);
                        return;
                    }
                }
                else
                {
                    WarningStringObject(Format("The tree %s couldn't be instanced because one of its LODs contains renderer of type "
                                               "other than MeshRenderer and BillboardRenderer.",
                                               name),
                                        &prefabObject);
                    return;
                }
            }
        const AABB bounds = LODGroupLocalBounds(*group);
        const Vector3f e = bounds.GetExtent();
        // Catches a group whose LODs list no renderers, where the box was never filled.
        if (!std::isfinite(e.x) || !std::isfinite(e.y) || !std::isfinite(e.z))
        {
            WarningStringObject(Format("The tree %s couldn't be instanced because bounds could not be determined.", name), &prefabObject);
            return;
        }
        kind = kTreeKindLODGroup;
        center = bounds.GetCenter();
        extents = e;
        lodGroup = group->GetInstanceID();
        // Stays 0 when the group has no billboard.
        billboardRenderer = billboard;
    }
    else
    {
        MeshFilter* filter = static_cast<MeshFilter*>(prefabObject.QueryComponentImplementation(kClassIDMeshFilter));
        // Both the mesh and a renderer are required: one supplies the bounds, the other the
        // materials.
        Mesh* meshObject = filter != nullptr ? filter->GetSharedMesh().Dereference() : nullptr;
        Renderer* renderer = static_cast<Renderer*>(prefabObject.QueryComponentImplementation(kClassIDRenderer));
        if (meshObject == nullptr || renderer == nullptr)
        {
            WarningStringObject(Format("The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.", name),
                                &prefabObject);
            return;
        }
        if (!CheckTreeMaterials(*renderer, prefabObject))
            return;
        kind = kTreeKindMesh;
        mesh = meshObject->GetInstanceID();
        const size_t count = size_t(renderer->GetMaterialCount());
        // The four arrays share one length and are indexed by material slot. They must be sized
        // before the loop, because SetupBillboardMaterial checks its index against the length of
        // materials and writes to all four.
        halfOverCutoff.assign(count, 0.0f);
        materials.assign(count, nullptr);
        colors.assign(count, ColorRGBAf(0, 0, 0, 0));
        billboardMaterials.assign(count, nullptr);
        // A missing billboard shader only warns; the prototype stays usable.
        for (size_t i = 0; i < count; ++i)
            if (!SetupBillboardMaterial(int(i), renderer->GetMaterial(int(i)).Dereference()))
                WarningStringObject(Format("The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will "
                                           "not work correctly.",
                                           name),
                                    &prefabObject);
        const AABB& bounds = meshObject->GetLocalAABB();
        const Vector3f c = bounds.GetCenter(), e = bounds.GetExtent();
        center = c;
        extents = e;
        // The height is the full box, the visible height only the part above the pivot. A centre
        // at y 4 with extent 5 gives 10 and 9.
        treeHeight = e.y * 2.0f;
        treeVisibleHeight = c.y + e.y;
        // The farthest box side from the pivot in x or z, times 1.9. With centre x 1, extent x 2,
        // centre z 0 and extent z 2 the farthest side is 3, so the width is 5.7; at a height of 10
        // the aspect ratio is 0.57.
        treeWidth = std::max(std::max(std::fabs(c.x + e.x), std::fabs(c.x - e.x)), std::max(std::fabs(c.z + e.z), std::fabs(c.z - e.z))) * 1.9f;
        treeAspectRatio = treeWidth / treeHeight;
        bendFactor = bend;
    }
    Transform* transform = prefabObject.QueryComponentTransform();
    // Both kinds of prefab get here, but only center and extents take the scale; the height and
    // width values above stay in mesh units.
    scale = ignoreScale || transform == nullptr ? Vector3f(1, 1, 1) : transform->GetWorldScaleLossy();
    center = Vector3f(center.x * scale.x, center.y * scale.y, center.z * scale.z);
    extents = Vector3f(extents.x * scale.x, extents.y * scale.y, extents.z * scale.z);
}

// Builds an instance's world matrix. Only LOD group trees are turned, about the y axis by an angle
// in radians; for mesh trees the rotation is ignored. The width scale serves both x and z: width 2
// and height 3 on a prefab scale of (1, 2, 1) give (2, 6, 2).
void TreeDatabase::Prototype::GetInstanceMatrix(Matrix4x4f& out, const Vector3f& worldPosition, const TreeInstance& instance,
                                                bool noRotation) const
{
    Quaternionf rotation(0, 0, 0, 1);
    if (kind == kTreeKindLODGroup && !noRotation)
        rotation = Quaternionf(0.0f, std::sin(instance.rotation * 0.5f), 0.0f, std::cos(instance.rotation * 0.5f));
    out.SetTRS(worldPosition, rotation,
               Vector3f(instance.widthScale * scale.x, instance.heightScale * scale.y, instance.widthScale * scale.z));
}

void TreeDatabase::ValidateTrees() { ValidateTrees(m_Owner); }

void TreeDatabase::ValidateTrees(const Object* context)
{
    // Collects each bad index once, so many trees with the same bad prototype produce a single
    // error.
    std::set<int> removed;
    const int prototypes = static_cast<int>(m_TreePrototypes.size());
    // Compacts the list in place and keeps its order. The write position never passes the read
    // position, so no unread tree is overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < m_TreeInstances.size(); ++i)
    {
        TreeInstance tree = m_TreeInstances[i];
        if (tree.index < 0 || tree.index >= prototypes)
        {
            removed.insert(tree.index);
            continue;
        }
        // A coordinate of -0.2 becomes 0 and 1.5 becomes 1. NaN is not equal to itself, so it
        // fails the test and is left alone.
        for (int k = 0; k < 3; ++k)
            if (tree.position[k] == tree.position[k])
                tree.position[k] = std::min(std::max(tree.position[k], 0.0f), 1.0f);
        m_TreeInstances[kept++] = tree;
    }
    m_TreeInstances.resize(kept);
    // Reported only after the list has its final length.
    for (int index : removed)
        ErrorStringObject(Format("Tree removed: invalid prototype %d", index), context);
}

// A database without an owner has nobody to tell.
void TreeDatabase::Notify(int flags) const
{
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(static_cast<TerrainChangedFlags>(flags));
}

// Derives the normalised height from x and z, so a y given by the caller is replaced. A ground
// height of 30 on a terrain 600 high is stored as 0.05. Without an owner the position is left as
// given.
void TreeDatabase::PlaceOnTerrain(TreeInstance& instance) const
{
    if (m_Owner == nullptr)
        return;
    const Heightmap& heights = m_Owner->GetHeightmap();
    instance.position.y = heights.GetInterpolatedHeight(instance.position.x, instance.position.z) / heights.GetSize().y;
}

bool TreeDatabase::AddTree(const TreeInstance& instance)
{
    // Checked before the tree is stored; ValidateTrees would otherwise drop it again while the
    // call still returned true.
    if (instance.index < 0 || instance.index >= static_cast<int>(m_TreePrototypes.size()))
    {
        ErrorString(Format("Cannot add tree instance: invalid prototype index %d", instance.index));
        return false;
    }
    m_TreeInstances.push_back(instance);
    // Placed before validation, so the clamp sees the final height.
    PlaceOnTerrain(m_TreeInstances.back());
    ValidateTrees();
    Notify(kTerrainTreeInstances);
    return true;
}

// Removes the trees within a circle on the ground plane and returns how many. Position and radius
// are in the same normalised units as the trees, and the y of the position is compared with the
// tree's z. A prototype index of -1 matches every prototype.
int TreeDatabase::RemoveTrees(const Vector2f& position, float radius, int prototypeIndex)
{
    const size_t before = m_TreeInstances.size();
    size_t kept = 0;
    for (size_t i = 0; i < before; ++i)
    {
        const TreeInstance& tree = m_TreeInstances[i];
        const float dx = tree.position.x - position.x, dz = tree.position.z - position.y;
        const bool otherPrototype = tree.index != prototypeIndex && prototypeIndex != -1;
        // The comparison is strict, so a tree exactly on the circle is removed. With radius 0.1,
        // offsets of 0.05 and 0.05 give 0.005 against 0.01, and the tree goes.
        if (otherPrototype || radius * radius < dx * dx + dz * dz)
            m_TreeInstances[kept++] = tree;
    }
    // Nothing matched, so the owner is not notified.
    if (kept == before)
        return 0;
    m_TreeInstances.resize(kept);
    ValidateTrees();
    Notify(kTerrainTreeInstances);
    // Counts only the trees taken out by the circle, not those that ValidateTrees may have dropped
    // afterwards.
    return static_cast<int>(before - kept);
}

// Overwrites one tree and reports just that index. The index must lie within the list, and the new
// values are stored as given, without clamping or placing on the ground.
void TreeDatabase::SetTreeInstance(int index, const TreeInstance& instance)
{
    m_TreeInstances[size_t(index)] = instance;
    if (m_Owner != nullptr)
        m_Owner->NotifyUsersTreeChanged(index);
}

// Needed after the heights change, because each tree stores its own y.
void TreeDatabase::RecalculateTreePositions()
{
    for (TreeInstance& tree : m_TreeInstances)
        PlaceOnTerrain(tree);
    ValidateTrees();
    Notify(kTerrainTreeInstances);
}

void TreeDatabase::UpdateTreeInstances()
{
    ValidateTrees();
    Notify(kTerrainTreeInstances);
}

void TreeDatabase::SetTreePrototypes(const TreePrototype* prototypes, size_t count)
{
    m_TreePrototypes.assign(prototypes, prototypes + count);
    // Runs against the new list: going from five prototypes to three drops the trees with index 3
    // and 4. RefreshPrototypes then rebuilds the records and sends the notification.
    ValidateTrees();
    RefreshPrototypes();
}

void TreeDatabase::Cleanup()
{
    // The records hold raw pointers, so the materials have to be destroyed before the list is
    // cleared.
    for (Prototype& record : m_Prototypes)
        record.DestroyMaterials();
    m_Prototypes.clear();
}

void TreeDatabase::RefreshPrototypes()
{
    Cleanup();
    // One fresh record per prototype. Where the prefab is missing the record is left as
    // constructed, so later records keep their index.
    m_Prototypes.resize(m_TreePrototypes.size());
    for (size_t i = 0; i < m_TreePrototypes.size(); ++i)
    {
        GameObject* prefab = m_TreePrototypes[i].prefab.Dereference();
        if (prefab != nullptr)
            m_Prototypes[i].Set(*prefab, m_TreePrototypes[i].bendFactor, m_NeedUpgradeScaledPrototypes);
        else
            ErrorStringObject("A tree couldn't be loaded because the prefab is missing.", m_Owner);
    }
    // Sent even when some prefabs failed to load, because the old records are gone in either case.
    Notify(kTerrainTreeOrDetailPrototypes);
}

void TreeDatabase::RemoveTreePrototype(int) { ErrorString("only implemented in editor"); }

// Answers whether ignoring the prefab scale makes a difference: true as soon as one prefab is
// scaled, false when the flag is off. Missing prefabs and those without a transform are skipped.
bool TreeDatabase::NeedUpgradeScaledTreePrototypes() const
{
    if (!m_NeedUpgradeScaledPrototypes)
        return false;
    for (const TreePrototype& prototype : m_TreePrototypes)
    {
        GameObject* prefab = prototype.prefab.Dereference();
        Transform* transform = prefab != nullptr ? prefab->QueryComponentTransform() : nullptr;
        if (transform == nullptr)
            continue;
        const Vector3f d = transform->GetWorldScaleLossy() - Vector3f(1, 1, 1);
        // The squared distance from a scale of 1 leaves room for rounding up to about 1e-5. A
        // scale of 1.001 on one axis gives 1e-6 and counts as scaled.
        if (d.x * d.x + d.y * d.y + d.z * d.z > 1e-10f)
            return true;
    }
    return false;
}
