/*
 * A query copies the camera's planes into a FakeVisibility, and that same object then passes as
 * the occlusion buffer, so later index list culling tests boxes against the planes and hidden box
 * of that query. A visibility therefore has to be created, queried, used for culling and destroyed
 * in that order. FakeUmbraScope installs the module and a lookup over one static map of renderers,
 * which the tests fill by instance id. OnlyWorkerHold blocks a worker between its constructor and
 * destructor, so that a test decides when queued jobs may start.
 */
#include "Rendering/Tests/CullingTestSupport.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Math/Geometry/Intersection.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/Culling/CullingParameters.h"
#include "Rendering/Tests/RenderNodeTestSupport.h"

#include <algorithm>
#include <thread>

TestRenderer::TestRenderer(int layer, const AABB& bounds, RendererType type) : BaseRenderer(type), m_Layer(layer), m_Bounds(bounds)
{
    // The step of 2 is added before the assignment: the first renderer gets 1002, the next 1004,
    // and the numbers run on across tests.
    static int nextInstanceID = 1000;
    m_InstanceID = nextInstanceID += 2;
}

void TestRenderer::UpdateTransformInfo()
{
    // One box fills both spaces, so a test's bounds are world bounds and no transform applies.
    m_RendererData.m_TransformInfo.localAABB = m_Bounds;
    m_RendererData.m_TransformInfo.worldAABB = m_Bounds;
}

void TestRenderer::SetBounds(const AABB& bounds)
{
    m_Bounds = bounds;
    SetBoundsDirty();
}

void TestRenderer::NotifySceneHandleChange(SceneHandle handle)
{
    m_Handle = handle;
    ++m_HandleChanges;
}

TestRenderer::~TestRenderer() { DestroyOwner(); }

void TestRenderer::GiveOwner()
{
    // Dropping an earlier owner first means repeated calls leave one owner and one receiver.
    DestroyOwner();
    GameObject& go = CreateGameObject("Test Renderer Owner", "CameraMessageRecorder", nullptr);
    m_OwnerInstanceID = go.QueryComponentImplementation(kClassIDCameraMessageRecorder)->GetInstanceID();
    // The receiver captures the renderer's address, so it must be erased before the renderer goes,
    // which the destructor does through DestroyOwner. The count rises first, so the callback
    // already sees its own message counted.
    WillRenderObjectReceivers()[m_OwnerInstanceID] = [this] {
        ++m_CullingCallbacks;
        if (m_OnCullingCallback)
            m_OnCullingCallback(*this);
    };
}

void TestRenderer::DestroyOwner()
{
    // Id 0 means no owner, which lets GiveOwner and the destructor call this at any time.
    if (m_OwnerInstanceID == 0)
        return;
    WillRenderObjectReceivers().erase(m_OwnerInstanceID);
    // The owner is looked up by id because a test may have destroyed the game object already; then
    // just the receiver is removed.
    if (Object* owner = Object::IDToPointer(m_OwnerInstanceID))
        DestroyObjectHighLevel(static_cast<Qorva::Component*>(owner)->GetGameObjectPtr());
    m_OwnerInstanceID = 0;
}

void TestRenderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    ++m_BecameVisible;
}

void TestRenderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    ++m_BecameInvisible;
}

void TestRenderer::UpdatePreviousFrameData()
{
    BaseRenderer::UpdatePreviousFrameData();
    ++m_PreviousFrameUpdates;
}

// ---- Fake occlusion module ---------------------------------------------------------------------

namespace
{
struct FakeVisibility : OcclusionVisibility
{
    const FakeOcclusionData* data;
    bool ownsBuffer;
    // What the query saw: the planes and the hidden box stand for the occlusion buffer.
    Plane planes[kMaxCullingPlanes];
    int planeCount;
};

// Valid only for pointers made by AsOcclusionData, since OcclusionData is just an opaque name for
// the fake here.
const FakeOcclusionData& FakeData(const OcclusionData* data) { return *reinterpret_cast<const FakeOcclusionData*>(data); }

// An unknown id returns null and leaves the caller's handle as it was.
BaseRenderer* LookUpTestRenderer(int instanceID, SceneHandle& handle)
{
    std::map<int, TestRenderer*>& renderers = FakeUmbraScope::Renderers();
    auto it = renderers.find(instanceID);
    if (it == renderers.end())
        return nullptr;
    handle = it->second->m_Handle;
    return it->second;
}
}  // namespace

int FakeUmbra::GetStaticObjectCount(const OcclusionData* data) { return data ? (int)FakeData(data).userIndices.size() : 0; }

int FakeUmbra::GetStaticObjectUserIndex(const OcclusionData* data, int object) { return FakeData(data).userIndices[object]; }

const OcclusionBuffer* FakeUmbra::GetOcclusionBuffer(const OcclusionVisibility* visibility)
{
    return reinterpret_cast<const OcclusionBuffer*>(visibility);
}

OcclusionVisibility* FakeUmbra::CreateVisibility(const OcclusionData* data, int* objectBuffer, MemLabelIdentifier label)
{
    FakeVisibility* visibility = QORVA_NEW(FakeVisibility, label)();
    const int count = GetStaticObjectCount(data);
    visibility->data = &FakeData(data);
    visibility->ownsBuffer = objectBuffer == nullptr;
    // The list starts empty with room for one index per static object. At least one int is
    // allocated, so a scene without static objects still gets a real block; a caller's own buffer
    // needs the same room.
    visibility->visibleObjects = IndexList(objectBuffer ? objectBuffer : static_cast<int*>(QORVA_MALLOC(kMemTempJobAlloc, sizeof(int) * (size_t)std::max(count, 1))),
                                           0, count);
    visibility->planeCount = 0;
    __atomic_add_fetch(&m_LiveVisibilities, 1, __ATOMIC_RELAXED);
    return visibility;
}

void FakeUmbra::DestroyVisibility(OcclusionVisibility* visibility, bool freeObjectBuffer, MemLabelIdentifier label)
{
    FakeVisibility* fake = static_cast<FakeVisibility*>(visibility);
    // The indices go first because the list holding their pointer lies inside the object deleted
    // next.
    if (freeObjectBuffer)
        QORVA_FREE(kMemTempJobAlloc, fake->visibleObjects.indices);
    QORVA_DELETE(fake, label);
    __atomic_sub_fetch(&m_LiveVisibilities, 1, __ATOMIC_RELAXED);
}

void FakeUmbra::SetPortalOpen(const OcclusionData* data, OcclusionPortalStates* states, int portal, bool open)
{
    if (data == nullptr)
        return;
    // Counted before the range check: a call for a portal out of range counts but writes nothing,
    // while a call without data does neither.
    ++m_OpenPortalCalls;
    uint8_t* bits = reinterpret_cast<uint8_t*>(states);
    if (portal < 0 || portal >= FakeData(data).portalCount)
        return;
    bits[portal] = open ? 1 : 0;
}

OcclusionPortalStates* FakeUmbra::CreatePortalStates()
{
    // One byte per portal, 0 being closed, so portalCount must not exceed 16.
    void* states = QORVA_MALLOC(kMemCulling, 16);
    std::fill_n(static_cast<uint8_t*>(states), 16, 0);
    return static_cast<OcclusionPortalStates*>(states);
}

void FakeUmbra::MergeVisibility(OcclusionVisibility* result, const OcclusionData*, OcclusionVisibility* const* visibilities, int count)
{
    IndexList& target = result->visibleObjects;
    // One flag per static object drops duplicates and keeps the target within its buffer. With 0
    // and 2 in the result, merging 2 and 3 gives 0, 2, 3.
    std::vector<bool> seen((size_t)target.reservedSize, false);
    for (int i = 0; i < target.size; ++i)
        seen[(size_t)target[i]] = true;
    // Entry 0 is skipped, so its objects count only if the result already holds them.
    for (int v = 1; v < count; ++v)
    {
        const IndexList& other = visibilities[v]->visibleObjects;
        for (int i = 0; i < other.size; ++i)
            if (!seen[(size_t)other[i]])
            {
                seen[(size_t)other[i]] = true;
                target[target.size++] = other[i];
            }
    }
}

bool FakeUmbra::QueryPortalVisibility(OcclusionVisibility* visibility, const SceneCullingParameters& parameters, int, int jobIndex, int jobCount)
{
    FakeVisibility* fake = static_cast<FakeVisibility*>(visibility);
    const FakeOcclusionData& data = *fake->data;
    __atomic_add_fetch(&m_Queries, 1, __ATOMIC_RELAXED);
    int seenMax = __atomic_load_n(&m_MaxJobCount, __ATOMIC_RELAXED);
    // Raises the maximum without a lock: a failed exchange reloads seenMax, and the loop ends once
    // the stored value is at least jobCount.
    while (seenMax < jobCount && !__atomic_compare_exchange_n(&m_MaxJobCount, &seenMax, jobCount, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
    {
    }
    fake->planeCount = parameters.cullingPlaneCount;
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + parameters.cullingPlaneCount, fake->planes);
    // True means failure. The planes are already copied by then, but the visible list stays
    // untouched.
    if (data.failQuery)
        return true;
    const int count = (int)data.objectBounds.size();
    // Rounded up so that no object is left over: 5 objects over 4 jobs give 2, 2, 1 and an empty
    // range, since the last job would start at 6.
    const int per = (count + jobCount - 1) / jobCount;
    IndexList& out = fake->visibleObjects;
    out.size = 0;
    for (int i = jobIndex * per; i < std::min(count, (jobIndex + 1) * per); ++i)
    {
        const AABB& box = data.objectBounds[(size_t)i];
        // A box only partly inside the hidden box stays visible.
        if (data.cellVisible[(size_t)data.objectCells[(size_t)i]] && IntersectAABBPlanes(box, fake->planes, fake->planeCount) &&
            !IsAABBInsideAABB(box, data.hidden))
            out[out.size++] = i;
    }
    return false;
}

void FakeUmbra::CullIndexListWithOcclusion(const AABB* boxes, const OcclusionBuffer* buffer, IndexList& list)
{
    const FakeVisibility& fake = *reinterpret_cast<const FakeVisibility*>(buffer);
    int kept = 0;
    for (int i = 0; i < list.size; ++i)
    {
        const AABB& box = boxes[list[i]];
        // Compacts in place and keeps the order; kept never passes i, so no unread index is
        // overwritten.
        if (IntersectAABBPlanes(box, fake.planes, fake.planeCount) && !IsAABBInsideAABB(box, fake.data->hidden))
            list[kept++] = list[i];
    }
    list.size = kept;
}

FakeUmbraScope::FakeUmbraScope()
{
    SetIUmbra(&umbra);
    RendererScene::SetPVSRendererLookup(LookUpTestRenderer);
}

FakeUmbraScope::~FakeUmbraScope()
{
    RendererScene::SetPVSRendererLookup(nullptr);
    SetIUmbra(nullptr);
    // The map is static and would otherwise carry pointers to this test's renderers into the next
    // one.
    Renderers().clear();
}

std::map<int, TestRenderer*>& FakeUmbraScope::Renderers()
{
    static std::map<int, TestRenderer*> renderers;
    return renderers;
}

OnlyWorkerHold::OnlyWorkerHold()
{
    ScheduleJobIntoFence(fence, Run, this);
    // Without this wait the job could still be queued when the test waits on another fence, and
    // the waiting thread might pick it up and spin in Run itself.
    while (!started.load(std::memory_order_acquire))
        std::this_thread::yield();
}

OnlyWorkerHold::~OnlyWorkerHold()
{
    // Must precede SyncFence, or the wait would never end. The sync in turn keeps this object
    // alive until the job has stopped reading it.
    released.store(true, std::memory_order_release);
    SyncFence(fence);
}

void OnlyWorkerHold::Run(void* userData)
{
    OnlyWorkerHold& hold = *static_cast<OnlyWorkerHold*>(userData);
    hold.started.store(true, std::memory_order_release);
    while (!hold.released.load(std::memory_order_acquire))
        std::this_thread::yield();
}
