/*
 * Moves renderers into and out of the renderer scene and keeps their scene nodes current. Changes
 * of enabled, visible or active state queue a renderer; UpdateAllRenderersInternal drains the
 * queue, and UpdateRenderer then adds or removes the renderer and pushes its bounds, layer and LOD
 * data. While it is in the scene, change handlers mark bounds dirty or write the node directly.
 * The remaining code keeps materials and subset indices in step, packs the sorting key and gives
 * the renderer its own property sheet before edits.
 */
#include "Renderers/Renderer.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "Math/Geometry/Intersection.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Culling/RendererScene.h"
#include "Renderers/LODGroup.h"
#include "Renderers/RendererPropertyBinding.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <cmath>
#include <limits>

IMPLEMENT_OBJECT_CLASS(Renderer, "Renderer", true, false)

namespace
{
// Renderers waiting for UpdateRenderer, and those queued again while the queue was processed.
List<Renderer>* gUpdateList = nullptr;
List<Renderer>* gPendingList = nullptr;
// Places statically batched renderers whose batch root is missing.
PPtr<Transform> gIdentityTransform;

// Made on first use and deleted by CleanupClass, so a call after the cleanup starts a new, empty
// list.
List<Renderer>& UpdateList()
{
    if (gUpdateList == nullptr)
        gUpdateList = new List<Renderer>();
    return *gUpdateList;
}

List<Renderer>& PendingList()
{
    if (gPendingList == nullptr)
        gPendingList = new List<Renderer>();
    return *gPendingList;
}

// Links a node at the front of a list.
void InsertAtFront(List<Renderer>& list, ListNode<Renderer>& node)
{
    node.InsertBefore(list.First());
}

TagManager* GetTagManagerIfLoaded() { return static_cast<TagManager*>(GetManagerFromContext(kTagManager)); }

Transform& IdentityTransform()
{
    // Looked up on each call: when the stored pointer no longer resolves, a new object is made.
    Transform* transform = gIdentityTransform;
    if (transform == nullptr)
    {
        // Hidden and never saved (61: hide in hierarchy and inspector, don't save, not editable).
        GameObject& go = CreateGameObjectWithHideFlags("Static Batch Identity", true, 61, "Transform", nullptr);
        transform = go.QueryComponentTransform();
        gIdentityTransform = transform;
    }
    return *transform;
}
}  // namespace

Renderer::Renderer(RendererType type, MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode),
      BaseRenderer(type),
      m_UpdateNode(this),
      m_Materials(label),
      m_SubsetIndices(label),
      m_SceneHandle(kInvalidSceneHandle),
      m_LODGroup(nullptr),
      m_Enabled(true),
      m_Visible(true),
      m_SortingLayerID(0),
      m_SortingOrder(0),
      m_CachedSortingLayer(0)
{
    // Reflection probes and light probes blend by default (usage 1 each).
    SetReflectionProbeUsage(1);
    SetLightProbeUsage(1);
    // Layer 0 and order 0 pack to 0x80008000 and not to 0, so the key has to be set explicitly.
    SetSortingKey(0, 0);
}

Renderer::~Renderer()
{
    // Gives up this renderer's reference only; a sheet that others still hold lives on.
    ClearCustomProperties();
}

// ---------------------------------------------------------------------------------------------
// Scene membership

bool Renderer::ShouldBeInScene() const
{
    return m_Enabled && m_Visible && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

void Renderer::SetVisible(bool visible)
{
    m_Visible = visible;
    // Compares the wanted state with the actual one, not with the old flag. A renderer shown and
    // hidden again before the queue runs returns here and stays queued; that does no harm, because
    // UpdateRenderer asks ShouldBeInScene again.
    const bool should = ShouldBeInScene();
    if (should == IsInScene())
        return;
    if (!should)
    {
        RemoveFromScene();
        m_UpdateNode.RemoveFromList();
        InvokeEvent(1);
        return;
    }
    // Each renderer has one link, shared by the update and pending lists, so it can wait in just
    // one of them.
    if (!m_UpdateNode.IsInList())
        InsertAtFront(UpdateList(), m_UpdateNode);
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    // Passing the unchanged visible flag makes SetVisible evaluate membership again with the new
    // enabled state.
    SetVisible(m_Visible);
}

// Changes the queue alone and never the scene. An active renderer is queued even when it is
// already in the scene, which refreshes its node at the next processing.
void Renderer::UpdateManagerState(bool active)
{
    if (active == m_UpdateNode.IsInList())
        return;
    if (active)
        InsertAtFront(UpdateList(), m_UpdateNode);
    else
        m_UpdateNode.RemoveFromList();
}

void Renderer::UpdateAllRenderersInternal(bool includePending)
{
    List<Renderer>& updates = UpdateList();
    List<Renderer>& pending = PendingList();
    if (includePending && !pending.empty())
        updates.Append(pending);
    // The walk processes the renderers queued before it; a renderer queued again during the walk
    // lands at the front, before the walk's position, and waits for the next processing.
    List<Renderer> walked;
    // Moving the queue to a local list separates this round from renderers queued during it. With
    // A and B queued, if updating A queues C, then B is still processed now while C ends up in the
    // pending list, until a call with includePending.
    walked.Append(updates);
    // Takes the first node each time and holds no iterator, because an update may unlink other
    // renderers from this list.
    while (!walked.empty())
    {
        ListNode<Renderer>* node = walked.First();
        // Unlinked before the update, so that the renderer counts as not queued and can queue
        // itself again.
        node->RemoveFromList();
        node->GetData()->UpdateRenderer();
    }
    pending.Append(updates);
}

void Renderer::UpdateRenderer()
{
    if (ShouldBeInScene())
    {
        // Does nothing for a renderer already in the scene, so a queued member just has its node
        // refreshed by the next call.
        AddToScene();
        UpdateSceneHandle();
    }
    else
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    if (m_SceneHandle != kInvalidSceneHandle)
        return;
    // Without a scene the handle stays invalid, and the renderer still counts as outside.
    if (RendererScene* scene = GetRendererScenePtr())
        m_SceneHandle = scene->AddRenderer(this);
}

void Renderer::UpdateSceneHandle()
{
    RendererScene* scene = GetRendererScenePtr();
    if (m_SceneHandle == kInvalidSceneHandle || scene == nullptr)
        return;
    scene->SetRendererBounds(m_SceneHandle, GetWorldAABB());
    SceneNode& node = scene->GetRendererNode(m_SceneHandle);
    // Has to test the same bit as SupportedMessagesDidChange, 1 << 4 = 16, or the flag would
    // change meaning between entering the scene and a later message change.
    node.needsCullCallback = (GetGameObject().GetSupportedMessages() & (1u << 4)) != 0 ? 1 : 0;
    node.layer = GetLayer();
    UpdateLODGroup();
}

void Renderer::UpdateLODGroup()
{
    RendererScene* scene = GetRendererScenePtr();
    if (m_SceneHandle == kInvalidSceneHandle || scene == nullptr)
        return;
    // The zeros are written when there is no group, which clears the index and mask of a group the
    // renderer has left. SetLODGroup stores just the pointer, so the node changes when this method
    // runs.
    uint32_t index = 0, mask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODGroupIndexAndMask(*this, index, mask);
    SceneNode& node = scene->GetRendererNode(m_SceneHandle);
    node.lodDataIndex = 0;
    node.lodGroupIndex = (uint16_t)index;
    node.lodIndexMask = mask;
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    // Read while the renderer is still in the scene. The callback below runs after the handle is
    // cleared, so its receivers already see IsInScene() return false.
    const bool wasVisible = IsVisibleInScene();
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RemoveRenderer(m_SceneHandle);
    m_SceneHandle = kInvalidSceneHandle;
    if (wasVisible)
        RendererBecameInvisible();
}

void Renderer::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Both steps are needed: a renderer can be queued without being in the scene yet, or be in the
    // scene without being queued.
    RemoveFromScene();
    m_UpdateNode.RemoveFromList();
}

void Renderer::MainThreadCleanup()
{
    // Takes the renderer out of the structures that point to it, the update queue and the LOD
    // group's cache, before the base class cleans up.
    m_UpdateNode.RemoveFromList();
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveFromCachedRenderers(*this);
    m_LODGroup = nullptr;
    Super::MainThreadCleanup();
}

// ---------------------------------------------------------------------------------------------
// Cached data

void Renderer::MarkBoundsDirtyAndQueue()
{
    // The first mark concerns the renderer's own cached box, the second the scene's copy. Outside
    // the scene the first is enough, because UpdateSceneHandle pushes the bounds on entry. The
    // update list is not involved.
    SetBoundsDirty();
    if (m_SceneHandle != kInvalidSceneHandle)
        if (RendererScene* scene = GetRendererScenePtr())
            scene->SetDirtyBounds(m_SceneHandle);
}

void Renderer::TransformChanged(int)
{
    // The world box depends on the matrix, so a moved renderer needs both marks.
    SetTransformDirty();
    MarkBoundsDirtyAndQueue();
}

void Renderer::BoundsChanged() { MarkBoundsDirtyAndQueue(); }

void Renderer::LayerChanged()
{
    // Nothing is lost outside the scene: UpdateSceneHandle copies the layer when the renderer
    // enters.
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    if (RendererScene* scene = GetRendererScenePtr())
        scene->GetRendererNode(m_SceneHandle).layer = GetLayer();
}

void Renderer::SupportedMessagesDidChange(int supported)
{
    Super::SupportedMessagesDidChange(supported);
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    if (RendererScene* scene = GetRendererScenePtr())
        scene->GetRendererNode(m_SceneHandle).needsCullCallback = (supported & (1 << 4)) != 0 ? 1 : 0;
}

void Renderer::OnTransformChanged(void* receiver, int, MessageData& data)
{
    // A cast from void* adjusts no address, so the receiver must be the address of the Renderer
    // itself and not of its BaseRenderer part.
    static_cast<Renderer*>(receiver)->TransformChanged(data.intValue);
}

void Renderer::OnLayerChanged(void* receiver, int, MessageData&) { static_cast<Renderer*>(receiver)->LayerChanged(); }

// Subset indices mark a statically batched renderer, which is placed by its batch root and ignores
// its own transform. Otherwise the renderer must have a game object, as the result is dereferenced
// unchecked.
Transform& Renderer::GetTransform()
{
    if (!m_SubsetIndices.empty())
    {
        Transform* root = m_StaticBatchRoot;
        return root != nullptr ? *root : IdentityTransform();
    }
    return *GetGameObject().QueryComponentTransform();
}

void Renderer::UpdateTransformInfo()
{
    TransformInfo& info = m_RendererData.m_TransformInfo;
    if (m_TransformDirty)
    {
        Transform& transform = GetTransform();
        info.transformType = static_cast<uint32_t>(transform.GetTransformType());
        info.worldMatrix = transform.GetLocalToWorldMatrix();
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Runs last and on every call, since it combines the matrix and the local box that the steps
    // above may just have renewed.
    TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
}

Vector3f Renderer::GetLightProbeInterpolationPosition()
{
    if (Transform* anchor = m_ProbeAnchor)
        return anchor->GetPosition();
    const AABB& bounds = GetWorldAABB();
    // Infinite or NaN bounds have no usable centre, so the origin stands in and the caller gets a
    // finite position.
    if (!IsFinite(bounds.GetCenter()) || !IsFinite(bounds.GetExtent()))
        return Vector3f(0.0f, 0.0f, 0.0f);
    return bounds.GetCenter();
}

int Renderer::GetLayer() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().GetLayer() : 0;
}

// ---------------------------------------------------------------------------------------------
// Visibility

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    InvokeEvent(0);
    if (GetGameObjectPtr() != nullptr)
        SendMessageA(kBecameVisible);
}

// The message goes out before event 1 here, whereas RendererBecameVisible raises event 0 before
// its message.
void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    if (GetGameObjectPtr() != nullptr)
        SendMessageA(kBecameInvisible);
    InvokeEvent(1);
}

// ---------------------------------------------------------------------------------------------
// Materials and subset indices

void Renderer::HealSubsetIndices()
{
    // An empty array stays empty, because that is how a renderer outside a static batch is
    // recognised.
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t oldSize = m_SubsetIndices.size();
    m_SubsetIndices.resize_uninitialized(m_Materials.size());
    // Added slots draw the submesh of their own number: with four materials, {5, 6} becomes {5, 6,
    // 2, 3}. With fewer materials the array is just cut, and at zero materials it becomes empty,
    // which ends the batch membership.
    for (size_t i = oldSize; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = static_cast<uint32_t>(i);
    MarkBoundsDirtyAndQueue();
}

void Renderer::SetMaterial(PPtr<Material> material, int index)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= m_Materials.size())
        SetMaterialCount(index + 1);
    m_Materials[static_cast<size_t>(index)] = material;
}

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || static_cast<size_t>(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(static_cast<size_t>(count), PPtr<Material>());
    // Must follow the resize, as it reads the new material count. It returns early for unbatched
    // renderers, hence the separate bounds mark after it.
    HealSubsetIndices();
    MarkBoundsDirtyAndQueue();
}

void Renderer::SetSubsetIndex(int slot, int submesh)
{
    if (m_SubsetIndices.empty())
    {
        // The first call builds an identity map so that other slots keep their submesh: with three
        // materials, SetSubsetIndex(1, 7) gives {0, 7, 2}. From then on the renderer counts as
        // statically batched, even if the slot was out of range and nothing else was written.
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = static_cast<uint32_t>(i);
    }
    if (slot >= 0 && static_cast<size_t>(slot) < m_SubsetIndices.size())
        m_SubsetIndices[static_cast<size_t>(slot)] = static_cast<uint32_t>(submesh);
    MarkBoundsDirtyAndQueue();
}

void Renderer::ClearSubsetIndices()
{
    // With the map gone, GetSubsetIndex returns the slot itself and GetTransform the renderer's
    // own transform.
    m_SubsetIndices.clear_dealloc();
    MarkBoundsDirtyAndQueue();
}

void Renderer::SetMaterialArray(const MaterialArray& materials, const IndexArray& subsetIndices)
{
    // GetMaterialArray and GetSubsetIndices return references to the members, so a caller can pass
    // them back in; the address tests avoid assigning an array from its own range. The lengths are
    // not matched here, so the caller has to pass arrays that agree.
    if (&materials != &m_Materials)
        m_Materials.assign(materials.begin(), materials.end());
    if (&subsetIndices != &m_SubsetIndices)
        m_SubsetIndices.assign(subsetIndices.begin(), subsetIndices.end());
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    HealSubsetIndices();
}

void Renderer::SmartReset()
{
    Super::SmartReset();
    // Keeps slot 0 if there were more materials and adds one empty slot if there were none.
    SetMaterialCount(1);
}

// ---------------------------------------------------------------------------------------------
// Sorting

void Renderer::SetSortingKey(int layerValue, int order)
{
    // Adding 32768 maps the signed 16-bit range to 0..65535 without changing its order, and the
    // layer in the high half outranks the order. Layer 0 with order -1 gives 0x80007FFF, just
    // below 0x80008000 for order 0; layer 1 with order -32768 gives 0x80010000, above both.
    const uint32_t layer = static_cast<uint32_t>(static_cast<int16_t>(layerValue) + 32768) & 0xFFFFu;
    const uint32_t within = static_cast<uint32_t>(static_cast<int16_t>(order) + 32768) & 0xFFFFu;
    SetGlobalLayeringData((layer << 16) | within);
}

void Renderer::SetupSortingOverride() { SetSortingKey(m_CachedSortingLayer, m_SortingOrder); }

void Renderer::SetSortingLayerID(int id)
{
    if (id == m_SortingLayerID)
        return;
    TagManager* tags = GetTagManagerIfLoaded();
    if (tags == nullptr || !tags->IsSortingLayerIDValid(id))
    {
        ErrorString("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).");
        return;
    }
    m_SortingLayerID = id;
    // Sorting uses the layer's value and not its ID, so the value is cached here and must be set
    // before the key is rebuilt.
    m_CachedSortingLayer = static_cast<int16_t>(tags->SortingLayerIDToValue(id));
    SetupSortingOverride();
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    SetupSortingOverride();
}

QorvaStr Renderer::GetSortingLayerName() const
{
    TagManager* tags = GetTagManagerIfLoaded();
    return tags != nullptr ? tags->SortingLayerIDToName(m_SortingLayerID) : QorvaStr();
}

void Renderer::SetSortingLayerName(const QorvaStr& name)
{
    TagManager* tags = GetTagManagerIfLoaded();
    // Without a TagManager the ID is 0, which SetSortingLayerID takes silently only if it is
    // already set.
    SetSortingLayerID(tags != nullptr ? tags->SortingLayerNameToID(name) : 0);
}

// ---------------------------------------------------------------------------------------------
// Lightmaps

void Renderer::SetLightmapIndexInt(int index, LightmapType type)
{
    if (index > 0xFFFF)
    {
        ErrorString(Format("Lightmap index must be less than %d", 65535));
        index = -1;
    }
    // Negative input means no lightmap: -5 is stored as kLightmapIndexNone without a message,
    // while 70000 logs an error first and ends the same way.
    SetLightmapIndexIntNoDirty(index < 0 ? kLightmapIndexNone : index, type);
}

void Renderer::SetLightmapST(const Vector4f& st, LightmapType type)
{
    const Vector4f& current = GetLightmapST(type);
    if (current.x == st.x && current.y == st.y && current.z == st.z && current.w == st.w)
        return;
    SetLightmapSTNoDirty(st, type);
}

// ---------------------------------------------------------------------------------------------
// Custom properties

ShaderPropertySheet& Renderer::GetCustomPropertiesRememberToUpdateHash()
{
    // Sheets free themselves on the shader label when their count reaches 0, so they live there.
    ShaderPropertySheet* sheet = m_RendererData.m_CustomProperties;
    if (sheet == nullptr)
    {
        sheet = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    }
    else if (sheet->GetRefCount() != 1)
    {
        // A count other than 1 means someone else also holds the sheet, so edits go to a copy. The
        // copy is made before Release, which may free the original.
        ShaderPropertySheet* copy = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader, *sheet);
        sheet->Release();
        sheet = copy;
    }
    m_RendererData.m_CustomProperties = sheet;
    return *sheet;
}

void Renderer::CopyCustomPropertiesFrom(const ShaderPropertySheet& sheet)
{
    const ShaderPropertySheet* current = m_RendererData.m_CustomProperties;
    // Equal hashes are taken as equal contents, so both sheets need up-to-date hashes; that is why
    // a caller who edits a sheet has to recompute its hash.
    if (current != nullptr && current->GetHash() == sheet.GetHash())
        return;
    GetCustomPropertiesRememberToUpdateHash().CopyFrom(sheet);
}

void Renderer::ClearCustomProperties()
{
    if (m_RendererData.m_CustomProperties != nullptr)
        m_RendererData.m_CustomProperties->Release();
    // Cleared so that a second call, such as the one in the destructor, does not release the
    // reference again.
    m_RendererData.m_CustomProperties = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // After a load from disk this is skipped, and UpdateManagerState below queues an active
    // renderer instead.
    if ((mode & kDidLoadFromDisk) == 0)
        SetVisible(m_Visible);
    if ((mode & (kDidLoadFromDisk | 4 | 8)) != 0)
    {
        TagManager* tags = GetTagManagerIfLoaded();
        // Transfer stores the layer ID but not this value, so it is derived again after loading,
        // with 0 when there is no TagManager. SetupSortingOverride at the end depends on it.
        m_CachedSortingLayer = static_cast<int16_t>(tags != nullptr ? tags->SortingLayerIDToValue(m_SortingLayerID) : 0);
    }
    UpdateManagerState(GetGameObjectPtr() != nullptr && GetGameObject().IsActive());
    SetupSortingOverride();
}

void Renderer::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDRenderer, kTransformChanged, &Renderer::OnTransformChanged, kMessageParameterInt);
    GameObject::RegisterMessageHandler(kClassIDRenderer, kLayerChanged, &Renderer::OnLayerChanged, kMessageParameterNone);
    InitializeRendererAnimationBindings();
}

void Renderer::PostInitializeClass() {}

void Renderer::CleanupClass()
{
    // Dropping the reference makes IdentityTransform create a new object if it is called after the
    // cleanup.
    gIdentityTransform = PPtr<Transform>();
    CleanupRendererAnimationBindings();
    delete gUpdateList;
    gUpdateList = nullptr;
    delete gPendingList;
    gPendingList = nullptr;
}
