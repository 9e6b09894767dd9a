/*
 * Keeps the renderers that culling scans in three parallel arrays indexed by one handle, so a node
 * that changes slot takes its bounds and visibility byte along and its renderer is told the new
 * handle. Changed bounds are flagged and queued, then re-read in one pass; removals asked for
 * under the lock are queued until ApplyPendingRemovals. Binding occlusion data reorders the table
 * so that the first slots match the data's static objects, and detaching gives that order up and
 * closes the holes. Visible lists set bits here, from which the visibility messages follow.
 */
#include "Rendering/Culling/RendererScene.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/Culling/OcclusionInterface.h"

#include <algorithm>

namespace
{
// Null before CreateRendererScene and after DestroyRendererScene. OnSceneCullingDone checks for
// that, while GetRendererScene needs the scene to exist.
RendererScene* gRendererScene = nullptr;

// A loaded renderer component carries the renderer base as a second base and keeps its handle.
BaseRenderer* LookUpPVSRendererInObjectMap(int instanceID, SceneHandle& handle)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(kClassIDRenderer))
        return nullptr;
    // The cast goes sideways from Object to a second base, which a static_cast cannot do without
    // naming the concrete class.
    BaseRenderer* renderer = dynamic_cast<BaseRenderer*>(object);
    if (renderer == nullptr)
        return nullptr;
    // This is the handle as the renderer holds it, which need not name a slot;
    // RebuildOcclusionBinding checks it against the table.
    handle = renderer->GetSceneHandle();
    return renderer;
}

// Never null, because SetPVSRendererLookup puts the default back for a null argument;
// RebuildOcclusionBinding calls it without a check.
RendererScene::PVSRendererLookup gPVSRendererLookup = LookUpPVSRendererInObjectMap;

SceneNode MakeSceneNode(BaseRenderer* renderer, int layer)
{
    SceneNode node = {};
    node.renderer = renderer;
    node.layer = layer;
    // 0 is a valid static object index, so -1 has to mark a node that no object has claimed.
    node.occlusionIndex = -1;
    return node;
}
}  // namespace

RendererScene::RendererScene()
    : m_PendingRemoval(kMemDynamicArray), m_RendererNodes(kMemDynamicArray), m_BoundingBoxes(kMemDynamicArray),
      m_VisibilityBits(kMemDynamicArray), m_PendingBoundsUpdates(kMemDynamicArray), m_PortalStates(nullptr),
      m_OcclusionData(nullptr), m_PreventAddRemoveRenderer(0), m_OcclusionRebuildNeeded(false), m_StaticRendererCount(0)
{
    // The callback is a static function and reaches the scene through the global pointer, not
    // through this instance.
    GlobalCallbacks::Get().cullingFinishedCallbacks.Register(OnSceneCullingDone);
}

RendererScene::~RendererScene()
{
    ClearIntermediateRenderers();
    // Frees the portal states. The occlusion data is only referenced here, so it is not unloaded.
    DetachOcclusionData();
    GlobalCallbacks::Get().cullingFinishedCallbacks.Unregister(OnSceneCullingDone);
}

void RendererScene::SetPVSRendererLookup(PVSRendererLookup lookup)
{
    gPVSRendererLookup = lookup ? lookup : LookUpPVSRendererInObjectMap;
}

// The lock is checked before the renderer is touched, and a refused renderer is not queued here:
// the caller has to add it again later.
SceneHandle RendererScene::AddRenderer(BaseRenderer* renderer)
{
    if (m_PreventAddRemoveRenderer > 0)
        return kInvalidSceneHandle;
    const AABB bounds = renderer->GetWorldAABB();
    renderer->UpdatePreviousFrameData();
    return AddNode(renderer, renderer->GetLayer(), bounds);
}

// Does not look at the lock or call the renderer, which may be null, so RebuildOcclusionBinding
// can use it for placeholders. The new node goes to the end and thus counts as dynamic.
SceneHandle RendererScene::AddNode(BaseRenderer* renderer, int layer, const AABB& bounds)
{
    const SceneHandle handle = (SceneHandle)m_RendererNodes.size();
    m_RendererNodes.push_back(MakeSceneNode(renderer, layer));
    m_BoundingBoxes.push_back(bounds);
    m_VisibilityBits.push_back(0);
    return handle;
}

// Node `from` takes slot `to` with its bounds and its whole visibility byte (dropping the
// previous-frame bit would lose the renderer's invisible message); pending work naming `from`
// follows it.
void RendererScene::MoveNode(SceneHandle from, SceneHandle to)
{
    SceneNode& node = m_RendererNodes[to];
    node = m_RendererNodes[from];
    m_BoundingBoxes[to] = m_BoundingBoxes[from];
    m_VisibilityBits[to] = m_VisibilityBits[from];
    // The dirty flag came along with the node, but the queue still names the old slot. The stale
    // entry does no harm, as ApplyPendingBoundsUpdates skips handles past the end and nodes that
    // are not dirty.
    if (node.dirtyBounds)
        m_PendingBoundsUpdates.push_back(to);
    if (node.pendingRemoval)
        std::replace(m_PendingRemoval.begin(), m_PendingRemoval.end(), (int)from, (int)to);
    if (node.renderer != nullptr)
        node.renderer->NotifySceneHandleChange(to);
}

// Has three outcomes: under the lock the node is only flagged, a static slot is emptied in place,
// and a dynamic slot is filled by the last node. With 10 nodes of which 4 are static, removing 2
// leaves 10 nodes with an empty slot 2, while removing 6 moves node 9 to 6 and leaves 9 nodes.
BaseRenderer* RendererScene::RemoveRenderer(SceneHandle handle)
{
    if (handle < 0 || handle >= (SceneHandle)m_RendererNodes.size())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    SceneNode& node = m_RendererNodes[handle];
    // Copied out now because MoveNode may overwrite this slot before the function returns.
    BaseRenderer* renderer = node.renderer;
    if (m_PreventAddRemoveRenderer > 0)
    {
        // Deferred once: culling skips the node until the removal is applied.
        if (!node.pendingRemoval)
        {
            m_PendingRemoval.push_back(handle);
            node.pendingRemoval = 1;
        }
        // The node keeps its pointer until the removal is applied; pendingRemoval is what the
        // culling tests and the visibility messages check before they use it.
        return renderer;
    }
    if (handle < m_StaticRendererCount)
    {
        // Static slots keep their index so that the occlusion data stays valid.
        m_VisibilityBits[handle] = 0;
        node.renderer = nullptr;
        // Turns a queue entry that still names this slot into one that ApplyPendingBoundsUpdates
        // skips.
        node.dirtyBounds = 0;
        node.pendingRemoval = 0;
        return renderer;
    }
    const SceneHandle last = (SceneHandle)m_RendererNodes.size() - 1;
    // The last node always fills the hole, with or without a renderer, so the freed node never
    // stays behind in the table.
    if (handle != last)
        MoveNode(last, handle);
    m_RendererNodes.resize_uninitialized(last);
    m_BoundingBoxes.resize_uninitialized(last);
    m_VisibilityBits.resize_uninitialized(last);
    return renderer;
}

// A counter, so locks nest and each call with true needs one with false. Unlocking does not apply
// the removals that have gathered.
void RendererScene::SetPreventAddRemoveRenderer(bool prevent) { m_PreventAddRemoveRenderer += prevent ? 1 : -1; }

void RendererScene::ApplyPendingRemovals()
{
    if (m_PendingRemoval.empty() || m_PreventAddRemoveRenderer > 0)
        return;
    dynamic_array<int> pending(kMemDynamicArray);
    // Taken out first, so that the loop walks a list which RemoveRenderer and MoveNode do not
    // edit.
    pending.swap(m_PendingRemoval);
    // With 10 dynamic nodes and 3 and 9 pending, 9 goes first and node 8 then fills slot 3. In the
    // other order node 9 would move into slot 3 and handle 9 would be out of range.
    std::sort(pending.begin(), pending.end());
    // Highest handle first, so that moves from the end never touch a handle still waiting.
    for (size_t i = pending.size(); i-- > 0;)
    {
        // Sorting puts duplicates side by side. A second removal of the same handle would take out
        // the node that has just moved into the slot.
        if (i + 1 < pending.size() && pending[i] == pending[i + 1])
            continue;
        RemoveRenderer(pending[i]);
    }
}

void RendererScene::SetDirtyBounds(SceneHandle handle)
{
    // An invalid handle is ignored without a message, so a renderer outside the scene may call
    // this with -1.
    if (handle < 0 || handle >= (SceneHandle)m_RendererNodes.size())
        return;
    SceneNode& node = m_RendererNodes[handle];
    if (node.dirtyBounds)
        return;
    node.dirtyBounds = 1;
    m_PendingBoundsUpdates.push_back(handle);
}

void RendererScene::SetRendererBounds(SceneHandle handle, const AABB& bounds)
{
    if (handle < 0 || handle >= (SceneHandle)m_RendererNodes.size())
        return;
    m_BoundingBoxes[handle] = bounds;
    // Without this a queued update would replace the given bounds with the renderer's own.
    m_RendererNodes[handle].dirtyBounds = 0;
}

void RendererScene::ApplyPendingBoundsUpdates()
{
    const size_t count = m_RendererNodes.size();
    for (int handle : m_PendingBoundsUpdates)
    {
        // The cast also makes a negative handle too large, so one comparison rejects both ends.
        if ((size_t)handle >= count)
            continue;
        SceneNode& node = m_RendererNodes[handle];
        // The entry is stale: the bounds were set directly, the slot was emptied or refilled, or a
        // duplicate entry was handled earlier.
        if (!node.dirtyBounds)
            continue;
        if (node.renderer != nullptr)
            m_BoundingBoxes[handle] = node.renderer->GetWorldAABB();
        node.dirtyBounds = 0;
    }
    m_PendingBoundsUpdates.clear();
}

RendererCullData RendererScene::GetStaticCullData() const
{
    RendererCullData data;
    data.nodes = m_RendererNodes.data();
    data.bounds = m_BoundingBoxes.data();
    data.count = (size_t)m_StaticRendererCount;
    return data;
}

// Indices into these arrays start at 0 for the first dynamic node; the static count must be added
// to get a scene handle, as NotifyVisible does. The pointers hold only until the table is changed.
RendererCullData RendererScene::GetDynamicCullData() const
{
    RendererCullData data;
    data.nodes = GetDynamicNodes();
    data.bounds = GetDynamicBounds();
    data.count = (size_t)GetDynamicRendererCount();
    return data;
}

void RendererScene::SetOcclusionPortalOpen(int portal, bool open)
{
    if (IUmbra* umbra = GetIUmbra())
        umbra->SetPortalOpen(m_OcclusionData, m_PortalStates, portal, open);
}

void RendererScene::MarkOcclusionDataChanged()
{
    // Detached at once, so that the scene keeps no pointer to the old data while the new binding
    // waits for ApplyPendingOcclusionData.
    DetachOcclusionData();
    m_OcclusionRebuildNeeded = true;
}

void RendererScene::ApplyPendingOcclusionData()
{
    if (!m_OcclusionRebuildNeeded)
        return;
    // Cleared even when no settings are found; the scene then stays without occlusion data until
    // it is marked again.
    m_OcclusionRebuildNeeded = false;
    // The active scene's settings provide the data once they carry it.
    const SceneVisibilityData* settings = dynamic_cast<const SceneVisibilityData*>(GetManagerFromContext(kSceneSettings));
    RebuildOcclusionBinding(settings);
}

void RendererScene::DetachOcclusionData()
{
    m_OcclusionData = nullptr;
    // The module creates these states but they are freed here, so its CreatePortalStates has to
    // allocate them under kMemCulling.
    if (m_PortalStates != nullptr)
        QORVA_FREE(kMemCulling, m_PortalStates);
    m_PortalStates = nullptr;
    // Must be 0 before the walk below: RemoveRenderer would otherwise treat an empty slot as
    // static and leave it there, and the walk would never get past it.
    m_StaticRendererCount = 0;
    for (SceneNode& node : m_RendererNodes)
        node.occlusionIndex = -1;
    // Empty slots were kept only for the occlusion data; every slot is dynamic now, so the last
    // node moves into a freed one and that handle is examined again. A removal deferred under the
    // lock leaves its node in place, so the walk steps past it.
    for (SceneHandle handle = 0; handle < (SceneHandle)m_RendererNodes.size();)
    {
        // For slots A, empty, B, empty, C the walk moves C into slot 1, steps over B and drops the
        // last empty slot, which leaves A, C, B.
        const SceneNode& node = m_RendererNodes[handle];
        if (node.renderer != nullptr || node.pendingRemoval)
        {
            ++handle;
            continue;
        }
        RemoveRenderer(handle);
        if (m_PreventAddRemoveRenderer > 0)
            ++handle;
    }
}

void RendererScene::SwapNodes(SceneHandle a, SceneHandle b)
{
    std::swap(m_RendererNodes[a], m_RendererNodes[b]);
    std::swap(m_BoundingBoxes[a], m_BoundingBoxes[b]);
    std::swap(m_VisibilityBits[a], m_VisibilityBits[b]);
    // Both handles are exchanged in one pass; two replacements in a row would turn both into the
    // same handle.
    if (m_RendererNodes[a].pendingRemoval || m_RendererNodes[b].pendingRemoval)
        for (int& pending : m_PendingRemoval)
            pending = pending == a ? b : (pending == b ? a : pending);
    for (SceneHandle h : {a, b})
    {
        const SceneNode& node = m_RendererNodes[h];
        if (node.dirtyBounds)
            m_PendingBoundsUpdates.push_back(h);
        if (node.renderer != nullptr)
            node.renderer->NotifySceneHandleChange(h);
    }
}

void RendererScene::RebuildOcclusionBinding(const SceneVisibilityData* settings)
{
    // Empties the update queue before nodes change places. The detach that follows also resets
    // each occlusionIndex to -1, which the claim test below relies on.
    ApplyPendingBoundsUpdates();
    DetachOcclusionData();
    IUmbra* umbra = GetIUmbra();
    if (settings == nullptr || umbra == nullptr || settings->GetOcclusionData() == nullptr)
        return;
    OcclusionData* data = settings->GetOcclusionData();
    const int objectCount = std::max(0, umbra->GetStaticObjectCount(data));
    const int* pvsObjects = settings->GetPVSObjectInstanceIDs();
    const int pvsCount = settings->GetPVSObjectCount();

    // Every static object gets a node of its own: its renderer's when that is in the scene and not
    // yet claimed by another object, else a placeholder. So the dynamic count never goes negative.
    const AABB empty(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    for (int object = 0; object < objectCount; ++object)
    {
        const int userIndex = umbra->GetStaticObjectUserIndex(data, object);
        SceneHandle handle = kInvalidSceneHandle;
        BaseRenderer* renderer = nullptr;
        if (userIndex >= 0 && userIndex < pvsCount)
            renderer = gPVSRendererLookup(pvsObjects[userIndex], handle);
        // The reported handle counts only if its slot really holds this renderer and is unclaimed.
        // When two objects name one renderer, the second gets a placeholder.
        const bool found = renderer != nullptr && handle >= 0 && handle < (SceneHandle)m_RendererNodes.size() &&
                           m_RendererNodes[handle].renderer == renderer && m_RendererNodes[handle].occlusionIndex == -1;
        if (!found)
            handle = AddNode(nullptr, 0, empty);
        m_RendererNodes[handle].occlusionIndex = object;
    }

    // Put every static object at the handle of its index; displaced nodes move behind them.
    for (SceneHandle i = 0; i < (SceneHandle)m_RendererNodes.size(); ++i)
    {
        // Each swap brings one node to its final slot, so the loop ends. Slots with the indices 1,
        // 2, 0 become 2, 1, 0 and then 0, 1, 2, all while i is 0. This needs each index to occur
        // once, which the claim test ensures.
        for (;;)
        {
            const int target = m_RendererNodes[i].occlusionIndex;
            if (target == -1 || target == i)
                break;
            SwapNodes(i, target);
        }
    }
    m_OcclusionData = data;
    // Set after the sorting; from here on RemoveRenderer keeps the slots below this count in
    // place.
    m_StaticRendererCount = objectCount;
    m_PortalStates = umbra->CreatePortalStates();
}

void RendererScene::OnSceneCullingDone(const IndexList* visible, const RendererCullData*)
{
    if (gRendererScene != nullptr)
        gRendererScene->NotifyVisible(visible);
}

void RendererScene::NotifyVisible(const IndexList* visible)
{
    const size_t nodeCount = m_VisibilityBits.size();
    uint8_t* bits = m_VisibilityBits.data();
    // Turns list indices into handles: with 100 static nodes, dynamic index 5 is handle 105. The
    // table must not have changed since the lists were made.
    const int offsets[2] = {0, m_StaticRendererCount};
    for (int array = kStaticRenderers; array <= kDynamicRenderers; ++array)
    {
        const IndexList& list = visible[array];
        for (int i = 0; i < list.size; ++i)
        {
            const size_t handle = (size_t)(list.indices[i] + offsets[array]);
            if (handle < nodeCount)
                bits[handle] |= kVisibleThisFrame;
        }
    }
    // Only nodes seen by this camera can be exactly "seen, not announced"; scripts run locked.
    SetPreventAddRemoveRenderer(true);
    for (int array = kStaticRenderers; array <= kDynamicRenderers; ++array)
    {
        const IndexList& list = visible[array];
        for (int i = 0; i < list.size; ++i)
        {
            const size_t handle = (size_t)(list.indices[i] + offsets[array]);
            // The byte is 1 only for a node newly seen: 3 means that it was also visible in the
            // previous frame, 5 that an earlier camera has already announced it.
            if (handle >= nodeCount || m_VisibilityBits[handle] != kVisibleThisFrame)
                continue;
            SceneNode& node = m_RendererNodes[handle];
            // Set before the call, so that a culling pass started from inside it would not
            // announce the renderer again.
            m_VisibilityBits[handle] |= kBecameVisibleSent;
            if (node.renderer != nullptr && !node.pendingRemoval)
                node.renderer->RendererBecameVisible();
        }
    }
    SetPreventAddRemoveRenderer(false);
}

// Meant to run once per frame. A node seen in frame 1 has byte 5, which becomes 2 here; if frame 2
// does not see it, the byte is still 2, the invisible message goes out and the byte drops to 0. If
// frame 2 sees it, the byte is 3 and no message is sent.
void RendererScene::EndFrameVisibility()
{
    SetPreventAddRemoveRenderer(true);
    for (size_t handle = 0; handle < m_RendererNodes.size(); ++handle)
    {
        const SceneNode& node = m_RendererNodes[handle];
        if (m_VisibilityBits[handle] == kVisiblePreviousFrame && node.renderer != nullptr && !node.pendingRemoval)
            node.renderer->RendererBecameInvisible();
    }
    for (uint8_t& bits : m_VisibilityBits)
        bits = (uint8_t)((bits & kVisibleThisFrame) << 1);
    SetPreventAddRemoveRenderer(false);
    // Runs after the unlock, since it does nothing under the lock, and after the messages, which
    // walk the table by handle.
    ApplyPendingRemovals();
}

void RendererScene::UpdateAllPreviousFrameData()
{
    for (const SceneNode& node : m_RendererNodes)
        if (node.renderer != nullptr && !node.pendingRemoval)
            node.renderer->UpdatePreviousFrameData();
}

RendererScene& GetRendererScene() { return *gRendererScene; }

RendererScene* GetRendererScenePtr() { return gRendererScene; }

void CreateRendererScene()
{
    // A second call keeps the existing scene and the handles in it.
    if (gRendererScene == nullptr)
        gRendererScene = QORVA_NEW(RendererScene, kMemRenderer)();
}

void DestroyRendererScene()
{
    QORVA_DELETE(gRendererScene, kMemRenderer);
    // Lets GetRendererScenePtr and the culling callback see that the scene is gone.
    gRendererScene = nullptr;
}
