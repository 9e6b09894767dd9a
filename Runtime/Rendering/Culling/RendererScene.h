#pragma once
// The renderer scene: the one engine-wide table of the renderers that take part in camera culling.
// Each renderer owns a node addressed by its scene handle; nodes, world bounds and a visibility
// byte sit in three parallel flat arrays that culling jobs scan. Baked static renderers of the
// bound occlusion data occupy handles 0 .. static count - 1 in the data's order; dynamic renderers
// follow without gaps. The table changes on the main thread only; while it is locked (scripts run
// during culling and rendering) additions are refused and removals deferred.

#include "Foundation/Containers/DynamicArray.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/Culling/CullingTypes.h"

#include <cstdint>

class BaseRenderer;
struct OcclusionData;
struct OcclusionPortalStates;

// What the scene reads of the active scene's visibility settings: the loaded occlusion data and
// the instance ids of the baked renderers (the static objects' user indices point into them).
class SceneVisibilityData
{
public:
    virtual ~SceneVisibilityData() {}
    virtual OcclusionData* GetOcclusionData() const = 0;
    virtual const int* GetPVSObjectInstanceIDs() const = 0;
    virtual int GetPVSObjectCount() const = 0;
};

class RendererScene
{
public:
    // Visibility byte bits.
    enum
    {
        kVisibleThisFrame = 1,
        kVisiblePreviousFrame = 2,
        kBecameVisibleSent = 4
    };

    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // -1 while the scene is locked.
    SceneHandle AddRenderer(BaseRenderer* renderer);
    SceneHandle AddNode(BaseRenderer* renderer, int layer, const AABB& bounds);
    // The renderer that was in the slot; null with "Invalid SceneHandle" for a bad handle.
    BaseRenderer* RemoveRenderer(SceneHandle handle);
    void SetPreventAddRemoveRenderer(bool prevent);
    bool IsPreventAddRemoveRenderer() const { return m_PreventAddRemoveRenderer > 0; }
    void ApplyPendingRemovals();
    const dynamic_array<int>& GetPendingRemovals() const { return m_PendingRemoval; }

    // The renderer side queues a node whose bounds changed; the bounds are re-read before culling.
    void SetDirtyBounds(SceneHandle handle);
    // The node's bounds become these at once (its pending bounds update, if any, is done).
    void SetRendererBounds(SceneHandle handle, const AABB& bounds);
    void ApplyPendingBoundsUpdates();

    size_t GetRendererNodeCount() const { return m_RendererNodes.size(); }
    int GetStaticRendererCount() const { return m_StaticRendererCount; }
    int GetDynamicRendererCount() const { return (int)m_RendererNodes.size() - m_StaticRendererCount; }
    SceneNode& GetRendererNode(SceneHandle handle) { return m_RendererNodes[handle]; }
    const SceneNode* GetNodes() const { return m_RendererNodes.data(); }
    const AABB* GetBounds() const { return m_BoundingBoxes.data(); }
    const AABB* GetDynamicBounds() const { return m_BoundingBoxes.data() + m_StaticRendererCount; }
    const SceneNode* GetDynamicNodes() const { return m_RendererNodes.data() + m_StaticRendererCount; }
    const uint8_t* GetVisibilityBytes() const { return m_VisibilityBits.data(); }
    RendererCullData GetStaticCullData() const;
    RendererCullData GetDynamicCullData() const;

    // Occlusion binding.
    OcclusionData* GetOcclusionData() const { return m_OcclusionData; }
    OcclusionPortalStates* GetPortalStates() const { return m_PortalStates; }
    void SetOcclusionPortalOpen(int portal, bool open);
    void MarkOcclusionDataChanged();
    void ApplyPendingOcclusionData();
    void RebuildOcclusionBinding(const SceneVisibilityData* settings);
    void DetachOcclusionData();

    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Clear(0); }

    // Visibility messages.
    static void OnSceneCullingDone(const IndexList* visible, const RendererCullData* arrays);
    void NotifyVisible(const IndexList* visible);
    void EndFrameVisibility();
    void UpdateAllPreviousFrameData();

    // How a baked renderer is found from its instance id: the renderer and its scene handle, or
    // null. By default the object map (without loading) and the renderer's own handle.
    typedef BaseRenderer* (*PVSRendererLookup)(int instanceID, SceneHandle& handle);
    static void SetPVSRendererLookup(PVSRendererLookup lookup);

private:
    void MoveNode(SceneHandle from, SceneHandle to);
    void SwapNodes(SceneHandle a, SceneHandle b);

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<int> m_PendingRemoval;
    dynamic_array<SceneNode> m_RendererNodes;
    dynamic_array<AABB> m_BoundingBoxes;
    dynamic_array<uint8_t> m_VisibilityBits;
    dynamic_array<int> m_PendingBoundsUpdates;
    OcclusionPortalStates* m_PortalStates;
    OcclusionData* m_OcclusionData;
    int m_PreventAddRemoveRenderer;
    bool m_OcclusionRebuildNeeded;
    int m_StaticRendererCount;
};

// The global scene, created at engine start-up and destroyed at shutdown.
RendererScene& GetRendererScene();
RendererScene* GetRendererScenePtr();
void CreateRendererScene();
void DestroyRendererScene();
