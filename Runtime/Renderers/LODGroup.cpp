/*
 * Ties the renderers of a LOD group to a record in the LODGroupManager. m_LODGroupIndex holds the
 * state: -1 is unregistered, 0 is a disabled group, and other values are the index the manager
 * returned. Registering links each accepted renderer to the group and writes the index and a mask
 * of its levels into its scene node; unregistering clears those before the record goes. Changes to
 * levels, size or reference point register the group again, while fade settings and transform
 * changes update the record in place.
 */
#include "Renderers/LODGroup.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/Geometry/Intersection.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Transform/Transform.h"
#include "Objects/Transform/TransformHierarchy.h"
#include "Rendering/Culling/RendererScene.h"
#include "Renderers/LODGroupManager.h"
#include "Serialization/SafeBinaryRead.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(LODGroup, "LODGroup", false, false)

namespace
{
// Gives null when there is no scene or the renderer is not in it, so callers have to test the
// result.
SceneNode* SceneNodeOf(const Renderer& renderer)
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr || !renderer.IsInScene())
        return nullptr;
    return &scene->GetRendererNode(renderer.GetSceneHandle());
}

const char* NameOf(const Object& object) { return object.GetName(); }
}  // namespace

LODGroup::LODGroup(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_LocalReferencePoint(0, 0, 0), m_Size(1.0f), m_FadeMode(kLODFadeModeNone),
      m_AnimateCrossFading(false), m_LODGroupIndex(-1), m_Enabled(true), m_CachedRenderers(kMemDynamicArray)
{
}

LODGroup::~LODGroup() {}

void LODGroup::Reset()
{
    Super::Reset();
    m_LocalReferencePoint = Vector3f(0, 0, 0);
    m_Size = 1.0f;
    m_LODs.clear();
}

// Appends three levels without renderers, for relative screen heights of 0.6, 0.3 and 0.1.
void LODGroup::SmartReset()
{
    Super::SmartReset();
    for (float height : {0.6f, 0.3f, 0.1f})
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Levels are used as bit positions in the masks, and the registration loop stops at the same
    // limit.
    if (m_LODs.size() > kMaximumLODLevels)
        m_LODs.resize(kMaximumLODLevels);
}

// (A game object without a transform places the group at its local values.)
Vector3f LODGroup::GetWorldReferencePoint()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

float LODGroup::GetWorldSpaceSize()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return m_Size;
    const Vector3f scale = transform->GetLossyScale();
    // The largest axis counts, whatever its sign: a scale of (-3, 1, 2) with m_Size 2 gives 3 * 2
    // = 6.
    const float largest = std::fmax(std::fabs(scale.x), std::fmax(std::fabs(scale.y), std::fabs(scale.z)));
    return largest * m_Size;
}

// The index has to be settled before RegisterCachedRenderers, which copies it into the scene
// nodes. Without a manager nothing is registered and the index stays as it was.
void LODGroup::RegisterWithManager()
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (manager == nullptr)
        return;
    if (m_Enabled)
        m_LODGroupIndex = manager->AddLODGroup(*this, GetWorldReferencePoint(), GetWorldSpaceSize());
    else
        m_LODGroupIndex = 0;  // record 0's mask is always 0: every renderer of the group is culled
    RegisterCachedRenderers();
}

// Walks the levels in order and gives each renderer one cache entry, however many levels list it.
// A renderer that already belongs to another group stays with that group and is skipped with a
// warning. The cache must have been cleared first, otherwise renderers still linked to this group
// would only gain bits and keep those of their old levels.
void LODGroup::RegisterCachedRenderers()
{
    for (size_t level = 0; level < m_LODs.size() && level < kMaximumLODLevels; ++level)
    {
        for (const LODRenderer& entry : m_LODs[level].renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr)
                continue;
            LODGroup* other = renderer->GetLODGroup();
            if (other != nullptr && other != this)
            {
                WarningStringObject(Format("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').", NameOf(*renderer),
                                           NameOf(*this), NameOf(*other)),
                                    renderer);
                continue;
            }
            SceneNode* node = SceneNodeOf(*renderer);
            // The link was made earlier in this walk, so only the level's bit is added: a renderer
            // in levels 0 and 2 ends with 1 | 4 = 5. A repeat within one level changes nothing.
            if (other == this)
            {
                // In several levels of this group.
                if (node != nullptr)
                    node->lodIndexMask |= 1u << level;
                continue;
            }
            renderer->SetLODGroup(this);
            // A renderer without a scene node is still linked and cached; only the node's fields
            // are skipped.
            if (node != nullptr)
            {
                node->lodDataIndex = 0;
                node->lodGroupIndex = (uint16_t)m_LODGroupIndex;
                node->lodIndexMask = 1u << level;
            }
            m_CachedRenderers.push_back(renderer);
        }
    }
}

// Undoes RegisterCachedRenderers from the cache, not from m_LODs, so it works even after the
// levels were replaced. The cache holds plain pointers, so a renderer must be taken out with
// RemoveFromCachedRenderers before it is destroyed.
void LODGroup::ClearCachedRenderers()
{
    for (Renderer* renderer : m_CachedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (SceneNode* node = SceneNodeOf(*renderer))
        {
            node->lodDataIndex = 0;
            node->lodGroupIndex = 0;
            // The mask is cleared along with the index, because index 0 with a nonzero mask is
            // what the renderers of a disabled group carry.
            node->lodIndexMask = 0;
        }
    }
    m_CachedRenderers.clear();
}

// Nodes are cleared before the record is removed, so none is left naming a record that is gone. A
// second call returns at once, since the index is then -1.
void LODGroup::UnregisterFromManager()
{
    if (m_LODGroupIndex == -1)
        return;
    ClearCachedRenderers();
    // Record 0 does not belong to this group, so it is not removed.
    if (m_LODGroupIndex != 0)
        if (LODGroupManager* manager = GetLODGroupManagerPtr())
            manager->RemoveLODGroup(m_LODGroupIndex);
    m_LODGroupIndex = -1;
}

void LODGroup::Reregister()
{
    if (!IsRegistered())
        return;
    UnregisterFromManager();
    RegisterWithManager();
}

// Moves the group to another record index and repeats it in the cached renderers' nodes. Their
// masks stay, as the levels have not changed.
void LODGroup::SetLODGroupIndex(int index)
{
    m_LODGroupIndex = index;
    for (Renderer* renderer : m_CachedRenderers)
        if (SceneNode* node = SceneNodeOf(*renderer))
        {
            node->lodDataIndex = 0;
            node->lodGroupIndex = (uint16_t)index;
        }
}

// Works the mask out from the level lists rather than from the scene node, comparing instance IDs.
// The break leaves only the current level, so later levels still count: a renderer in levels 1 and
// 2 gets 2 | 4 = 6. An unregistered group reports index 0.
void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& index, uint32_t& mask) const
{
    mask = 0;
    const int id = renderer.GetInstanceID();
    for (size_t level = 0; level < m_LODs.size() && level < kMaximumLODLevels; ++level)
        for (const LODRenderer& entry : m_LODs[level].renderers)
            if (entry.renderer.GetInstanceID() == id)
            {
                mask |= 1u << level;
                break;
            }
    index = m_LODGroupIndex < 0 ? 0u : (uint32_t)m_LODGroupIndex;
}

void LODGroup::RemoveFromCachedRenderers(Renderer& renderer)
{
    for (size_t i = 0; i < m_CachedRenderers.size(); ++i)
        if (m_CachedRenderers[i] == &renderer)
        {
            // The last entry fills the gap, so the order of the cache is not kept. The renderer's
            // group link and node fields are left to the caller.
            m_CachedRenderers[i] = m_CachedRenderers.back();
            m_CachedRenderers.pop_back();
            return;
        }
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    Reregister();
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    Reregister();
}

void LODGroup::SetLODs(const std::vector<LOD>& lods)
{
    // The old renderers can still be released after this assignment, because unregistering walks
    // m_CachedRenderers.
    m_LODs = lods;
    Reregister();
}

void LODGroup::SetFadeMode(int mode)
{
    if (mode == m_FadeMode)
        return;
    m_FadeMode = mode;
    // Fade settings do not affect the renderers' masks, so the record is updated without
    // registering again. An unregistered or disabled group just keeps the value, and AddLODGroup
    // receives the whole group later.
    if (IsRegistered() && m_LODGroupIndex != 0)
        GetLODGroupManager().UpdateLODGroupParameters(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSpaceSize());
}

void LODGroup::SetAnimateCrossFading(bool animate)
{
    if (animate == m_AnimateCrossFading)
        return;
    m_AnimateCrossFading = animate;
    if (IsRegistered() && m_LODGroupIndex != 0)
        GetLODGroupManager().UpdateLODGroupParameters(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSpaceSize());
}

void LODGroup::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Set before registering, since RegisterWithManager reads it to choose between a record of its
    // own and index 0. Unregistering goes by the old index and does not read the flag.
    m_Enabled = enabled;
    if (IsRegistered())
        UnregisterFromManager();
    if (IsActive())
        RegisterWithManager();
}

void LODGroup::ForceLOD(int index)
{
    if (index >= GetLODCount())
    {
        WarningStringObject("SetLODs: Attempting to force a LOD outside the number available LODs", this);
        return;
    }
    // Index 2 gives mask 4; a negative index gives mask 0.
    const uint32_t mask = index < 0 ? 0u : 1u << index;
    if (m_LODGroupIndex == -1)
    {
        WarningStringObject("SetLODs: Attempting to force a LOD outside the number available LODs", this);
        return;
    }
    // A disabled group has no record of its own: forcing it does nothing.
    if (m_LODGroupIndex != 0)
        GetLODGroupManager().SetForcedMask(m_LODGroupIndex, mask);
}

// Fits the reference point and size to the renderers of all levels, measured in the group's local
// space. Entries without a renderer or game object are skipped. The size stays local because
// GetWorldSpaceSize applies the scale later.
void LODGroup::RecalculateBounds()
{
    MinMaxAABB bounds;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    for (const LOD& lod : m_LODs)
        for (const LODRenderer& entry : lod.renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            // The renderer's own (local) bounds, placed in this group's space.
            const AABB local = renderer->GetLocalAABB();
            Matrix4x4f toGroup;
            // Takes the renderer's local space to world space and from there into the group's
            // space.
            MultiplyMatrices4x4(worldToLocal, renderer->GetTransform().GetLocalToWorldMatrix(), toGroup);
            AABB placed;
            TransformAABBByCorners(local, toGroup, placed);
            bounds.Encapsulate(placed.GetMin());
            bounds.Encapsulate(placed.GetMax());
        }
    if (bounds.IsValid())
    {
        const Vector3f size = bounds.GetMax() - bounds.GetMin();
        // A box from (0, 0, 0) to (4, 2, 1) gives the point (2, 1, 0.5) and size 4, its longest
        // edge.
        SetLocalReferencePoint((bounds.GetMax() + bounds.GetMin()) * 0.5f);
        SetSize(std::fmax(size.x, std::fmax(size.y, size.z)));
    }
    else
    {
        // No renderer contributed a box, so the group returns to the values that Reset sets.
        SetLocalReferencePoint(Vector3f(0, 0, 0));
        SetSize(1.0f);
    }
}

void LODGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading may have changed the levels, size or enabled flag, so an existing registration is
    // dropped and built again from the current values.
    if (IsRegistered())
        UnregisterFromManager();
    if (IsActive())
        RegisterWithManager();
}

void LODGroup::Deactivate(DeactivateOperation operation)
{
    // Runs before the base class deactivates, and does nothing if the group is not registered.
    UnregisterFromManager();
    Super::Deactivate(operation);
}

void LODGroup::MainThreadCleanup()
{
    // A destroyed group leaves no renderer pointing at it.
    UnregisterFromManager();
    Super::MainThreadCleanup();
}

// A scale change alters the world size, so the record's parameters are all passed again; any other
// change only moves the reference point. Disabled groups are skipped because index 0 is not a
// record of their own.
void LODGroup::OnTransformChanged(void* receiver, int, MessageData& data)
{
    LODGroup& group = *static_cast<LODGroup*>(receiver);
    if (!group.IsRegistered() || group.m_LODGroupIndex == 0)
        return;
    LODGroupManager& manager = GetLODGroupManager();
    if ((data.intValue & kChangeScale) != 0)
        manager.UpdateLODGroupParameters(group.m_LODGroupIndex, group, group.GetWorldReferencePoint(), group.GetWorldSpaceSize());
    else
        manager.SetWorldReferencePoint(group.m_LODGroupIndex, group.GetWorldReferencePoint());
}

void LODGroup::InitializeClass()
{
    // The handler reads data.intValue, so it is registered with an int parameter.
    GameObject::RegisterMessageHandler(kClassIDLODGroup, kTransformChanged, &LODGroup::OnTransformChanged, kMessageParameterInt);
}
