#pragma once
// Stand-ins for the culling tests: a renderer that counts what the scene and culling tell it, an
// occlusion module answering from a few boxes in cells, and the visibility settings of a scene.

#include "Foundation/Jobs/JobFence.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/Culling/OcclusionInterface.h"
#include "Rendering/Culling/RendererScene.h"

#include <atomic>
#include <functional>
#include <map>
#include <vector>

class TestRenderer : public BaseRenderer
{
public:
    explicit TestRenderer(int layer = 0, const AABB& bounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
                          RendererType type = kRendererMesh);

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override;
    SceneHandle GetSceneHandle() const override { return m_Handle; }
    void NotifySceneHandleChange(SceneHandle handle) override;
    int GetRendererInstanceID() const override { return m_OwnerInstanceID; }
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    void UpdatePreviousFrameData() override;

    ~TestRenderer() override;
    // Puts the renderer on a new game object with a message recorder, as a renderer component
    // sits on its game object: "OnWillRenderObject" sent to that game object counts in
    // m_CullingCallbacks and runs m_OnCullingCallback. The game object goes with the renderer.
    void GiveOwner();
    void DestroyOwner();

    void SetBounds(const AABB& bounds);
    void SetLayer(int layer) { m_Layer = layer; }
    void SetHandle(SceneHandle handle) { m_Handle = handle; }

    int m_Layer;
    AABB m_Bounds;
    SceneHandle m_Handle = kInvalidSceneHandle;
    int m_InstanceID = 0;
    int m_HandleChanges = 0;
    int m_BecameVisible = 0;
    int m_BecameInvisible = 0;
    int m_OwnerInstanceID = 0;
    int m_CullingCallbacks = 0;  // "OnWillRenderObject" messages heard by the owner
    int m_PreviousFrameUpdates = 0;
    std::function<void(TestRenderer&)> m_OnCullingCallback;
};

// The fake occlusion data: static objects with boxes, cells and user indices.
struct FakeOcclusionData
{
    std::vector<int> userIndices;
    std::vector<AABB> objectBounds;
    std::vector<int> objectCells;
    std::vector<bool> cellVisible;
    // Boxes wholly inside this box are hidden (behind an occluder).
    AABB hidden = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    bool failQuery = false;
    int portalCount = 2;
};

class FakeUmbra : public IUmbra
{
public:
    OcclusionData* LoadOcclusionData(const void*, size_t) override { return nullptr; }
    void UnloadOcclusionData(OcclusionData*) override {}
    size_t GetOcclusionDataSize(const OcclusionData*) override { return 0; }
    int GetStaticObjectCount(const OcclusionData* data) override;
    int GetStaticObjectUserIndex(const OcclusionData* data, int object) override;
    OcclusionShadowScratch* CreateShadowOcclusionScratch() override { return nullptr; }
    void DestroyShadowOcclusionScratch(OcclusionShadowScratch*) override {}
    const OcclusionBuffer* GetOcclusionBuffer(const OcclusionVisibility* visibility) override;
    OcclusionVisibility* CreateVisibility(const OcclusionData* data, int* objectBuffer, MemLabelIdentifier label) override;
    void DestroyVisibility(OcclusionVisibility* visibility, bool freeObjectBuffer, MemLabelIdentifier label) override;
    void SetPortalOpen(const OcclusionData* data, OcclusionPortalStates* states, int portal, bool open) override;
    OcclusionPortalStates* CreatePortalStates() override;
    void CullLightsWithOcclusion(OcclusionLightCullContext&, const BlockRange&) override {}
    int CullShadowCastersWithOcclusion(OcclusionShadowCasterCullContext&, const BlockRange&, int) override { return 0; }
    void MergeVisibility(OcclusionVisibility* result, const OcclusionData* data, OcclusionVisibility* const* visibilities, int count) override;
    bool QueryPortalVisibility(OcclusionVisibility* visibility, const SceneCullingParameters& parameters, int flags, int jobIndex,
                               int jobCount) override;
    int QueryShadowCasterOcclusion(OcclusionShadowScratch*, const OcclusionVisibility*, const OcclusionShadowQueryContext&, const Vector3f&,
                                   const Vector3f*, int) override
    {
        return 0;
    }
    void CullIndexListWithOcclusion(const AABB* boxes, const OcclusionBuffer* buffer, IndexList& list) override;
    void SetSphereVisibilityBits(const OcclusionBuffer*, const Sphere*, int, int, uint8_t*, uint8_t, bool) override {}

    int m_LiveVisibilities = 0;
    int m_Queries = 0;
    int m_MaxJobCount = 0;
    int m_OpenPortalCalls = 0;
};

// Installs a FakeUmbra and a lookup of test renderers by instance id while alive.
class FakeUmbraScope
{
public:
    FakeUmbraScope();
    ~FakeUmbraScope();
    FakeUmbra umbra;
    static std::map<int, TestRenderer*>& Renderers();
};

struct TestSceneSettings : SceneVisibilityData
{
    OcclusionData* data = nullptr;
    std::vector<int> instanceIDs;
    OcclusionData* GetOcclusionData() const override { return data; }
    const int* GetPVSObjectInstanceIDs() const override { return instanceIDs.data(); }
    int GetPVSObjectCount() const override { return (int)instanceIDs.size(); }
};

inline OcclusionData* AsOcclusionData(FakeOcclusionData& data) { return reinterpret_cast<OcclusionData*>(&data); }

// Creates the global renderer scene for one test and destroys it afterwards.
class RendererSceneScope
{
public:
    RendererSceneScope() { CreateRendererScene(); }
    ~RendererSceneScope() { DestroyRendererScene(); }
    RendererScene& scene() { return GetRendererScene(); }
};

// Holds the job system's only worker until released: jobs scheduled meanwhile stay queued until a
// thread waits for them, and that thread then runs them in their dependency order.
struct OnlyWorkerHold
{
    OnlyWorkerHold();
    ~OnlyWorkerHold();
    static void Run(void* userData);

    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
    JobFence fence;
};
