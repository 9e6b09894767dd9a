/*
 * Records the positions of a moving object in a ring of timed points and turns them into a strip
 * for each camera. A transform message marks the trail as moved; the next UpdateRenderer drops
 * expired points, may add one, grows the bounds and handles autodestruct. For drawing,
 * PrepareTrailGeometry copies the trail's state into job records, while AddAsRenderNode queues a
 * node with the matching vertex count. Jobs share the point list by reference count, so the list's
 * contents are changed only after MakePointsUnique.
 */
#include "Renderers/TrailRenderer.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/CloneObject.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/TimeManager.h"
#include "Math/Geometry/Intersection.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Renderers/LODGroupManager.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/LineRenderer.h"

#include <algorithm>
#include <new>
#include <vector>

IMPLEMENT_OBJECT_CLASS(TrailRenderer, "TrailRenderer", false, false)

namespace
{
// Marks "no node"; 0 cannot serve, because it is the index of the first node in a queue.
const uint32_t kNoTrailNode = 0xFFFFFFFFu;

double GameTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}
double (*gTrailClock)() = GameTime;

// Aligned raw memory plus placement new, which Release undoes with an explicit destructor call and
// a free under the same label.
TrailPointList* NewPointList(MemLabelIdentifier label)
{
    void* memory = QORVA_MALLOC_ALIGNED(label, sizeof(TrailPointList), alignof(TrailPointList));
    return new (memory) TrailPointList(label);
}

// One trail's strip for one camera, built on a job thread.
struct TrailGeometryJob
{
    // The cast in BuildTrailGeometryJob relies on this member staying at offset zero.
    GeometryJobOutput output;  // first: the instruction's output finds the record
    TrailPointList* points;
    // Tail, count and position are copies, since the renderer may expire or add points before the
    // job runs.
    int tail;
    int count;
    Vector3f current;
    LineParameters parameters;
};

// Owns the record and one reference to the points, and gives both up at the end even when there is
// no vertex memory to fill.
void BuildTrailGeometryJob(const GeometryJobInstruction& instruction)
{
    TrailGeometryJob* job = reinterpret_cast<TrailGeometryJob*>(instruction.output);
    if (job->output.vertexPointer != nullptr)
    {
        const dynamic_array<TrailPoint>& ring = job->points->points;
        const int capacity = static_cast<int>(ring.size());
        // The object's current position is one point more than the ring holds. With two points the
        // path is object, newest, oldest.
        const int n = job->count + 1;
        std::vector<Vector3f> path(static_cast<size_t>(n));
        path[0] = job->current;
        // From the oldest (the tail, last in the path) to the newest (first after the object).
        for (int k = 0; k < job->count; ++k)
            path[static_cast<size_t>(job->count - k)] = ring[static_cast<size_t>((job->tail + k) % capacity)].position;
        MinMaxAABB bounds;
        job->parameters.outVertices = static_cast<LineVertex*>(job->output.vertexPointer);
        job->parameters.bounds = &bounds;
        BuildLineStrip(job->parameters, path.data(), n);
    }
    job->points->Release();
    QORVA_DELETE(job, kMemTempJobAlloc);
}
}  // namespace

void SetTrailClock(double (*clock)()) { gTrailClock = clock != nullptr ? clock : GameTime; }

// Drops one reference; the last holder, on whichever thread, frees the list. Callers must not
// touch the list afterwards.
void TrailPointList::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Read before the destructor runs, because the label lives in the object being destroyed
        // but is still needed to free it.
        const MemLabelIdentifier label = m_Label;
        this->~TrailPointList();
        QORVA_FREE(label, this);
    }
}

TrailRenderer::TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererTrail, label, mode), m_Moved(false), m_Armed(false), m_Points(NewPointList(label)), m_Head(0), m_Tail(0),
      m_Count(0), m_Bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m_Time(0.0f), m_MinVertexDistance(0.0f), m_Autodestruct(false)
{
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
}

TrailRenderer::~TrailRenderer()
{
    if (m_Points != nullptr)
        m_Points->Release();
}

// Copy on write: a count of 1 means no job is reading the list. Otherwise the trail moves to its
// own copy and the job keeps the old one until it releases it. Slots keep their places, so head
// and tail stay valid.
void TrailRenderer::MakePointsUnique()
{
    if (m_Points->GetRefCount() == 1)
        return;
    TrailPointList* copy = NewPointList(m_Points->GetLabel());
    copy->points.assign(m_Points->points.begin(), m_Points->points.end());
    m_Points->Release();
    m_Points = copy;
}

void TrailRenderer::Reset()
{
    Super::Reset();
    for (int i = 0; i < kLineGradientKeys - 1; ++i)
        m_Colors.keys[i] = ColorRGBA32(255, 255, 255, 255);
    m_Colors.keys[kLineGradientKeys - 1] = ColorRGBA32(255, 255, 255, 0);
    m_Time = 5.0f;
    // Lets the first update take a point even if the object never moves.
    m_Moved = true;
    m_MinVertexDistance = 0.1f;
    MakePointsUnique();
    m_Points->points.clear_dealloc();
    m_Head = 0;
    // The tail needs no reset: with the ring empty, count equals capacity, so the next AddPoint
    // takes its growing branch and sets the tail to 0.
    m_Count = 0;
}

void TrailRenderer::Clear()
{
    MakePointsUnique();
    m_Points->points.clear_dealloc();
    m_Head = 0;
    m_Count = 0;
}

// Valid for i from 0 to m_Count - 1. Adding the capacity keeps the index from going negative: head
// 1, i 3, capacity 4 gives slot 2.
const TrailPoint& TrailRenderer::GetPointFromNewest(int i) const
{
    const int capacity = static_cast<int>(m_Points->points.size());
    return m_Points->points[static_cast<size_t>((m_Head - i + capacity) % capacity)];
}

// Expects expired points to be gone already, since a slot freed by expiry is reused before the
// ring grows.
void TrailRenderer::AddPoint(const Vector3f& position, float now)
{
    MakePointsUnique();
    dynamic_array<TrailPoint>& ring = m_Points->points;
    const int capacity = static_cast<int>(ring.size());
    if (m_Count == capacity)
    {
        // Full: one more slot, the points in order from the oldest at the start.
        std::vector<TrailPoint> ordered(static_cast<size_t>(m_Count));
        // With capacity 4 and tail 2, slots 2, 3, 0, 1 move to 0 to 3; the new point then goes to
        // slot 4. Without the reordering, the added slot would split the sequence at the wrap.
        for (int k = 0; k < m_Count; ++k)
            ordered[static_cast<size_t>(k)] = ring[static_cast<size_t>((m_Tail + k) % capacity)];
        ring.push_back(TrailPoint{});
        std::copy(ordered.begin(), ordered.end(), ring.begin());
        m_Tail = 0;
        m_Head = m_Count;
    }
    else
        m_Head = (m_Head + 1) % capacity;
    ++m_Count;
    ring[static_cast<size_t>(m_Head)] = TrailPoint{position, now};
}

void TrailRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    const float now = static_cast<float>(gTrailClock());
    const int capacity = static_cast<int>(m_Points->points.size());
    // The comparison is strict: with a time of 5, a point taken at 10 is still there at 15. Expiry
    // only moves the tail and leaves the list untouched, so no private copy is needed here. A
    // count above zero also means the capacity is not zero for the modulo.
    while (m_Count > 0 && now > m_Points->points[static_cast<size_t>(m_Tail)].time + m_Time)
    {
        --m_Count;
        m_Tail = (m_Tail + 1) % capacity;
    }
    if (m_Moved && GetGameObjectPtr() != nullptr)
    {
        const Vector3f p = GetGameObject().QueryComponentTransform()->GetPosition();
        // Squared lengths avoid a root. An empty trail takes a point at any distance, which also
        // guarantees that a newest point exists for the bounds below.
        if (m_Count == 0 || SqrMagnitude(p - GetPointFromNewest(0).position) > m_MinVertexDistance * m_MinVertexDistance)
            AddPoint(p, now);
        // Half the larger width on every axis covers the strip whichever way it faces: widths 1
        // and 3 give 1.5. The box is never shrunk when points expire.
        const float h = std::max(m_Parameters.startWidth, m_Parameters.endWidth) * 0.5f;
        const Vector3f head = GetPointFromNewest(0).position;
        m_Bounds.Encapsulate(head - Vector3f(h, h, h));
        m_Bounds.Encapsulate(head + Vector3f(h, h, h));
        BoundsChanged();
    }
    // Arming needs two points, so a new trail with a single point is not destroyed before it has
    // been visible as a trail.
    if (m_Count >= 2)
        m_Armed = true;
    else if (m_Autodestruct && m_Armed && IsWorldPlaying() && GetGameObjectPtr() != nullptr)
        DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
    // Every update pass runs the trail again.
    UpdateManagerState(true);
    // Cleared last, so an object at rest adds no points and its trail runs out until the next
    // transform message.
    m_Moved = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_RendererData.m_TransformInfo;
    if (GetGameObjectPtr() != nullptr)
    {
        Transform& transform = *GetGameObject().QueryComponentTransform();
        info.transformType = static_cast<uint32_t>(transform.GetTransformType());
        info.worldMatrix = transform.GetLocalToWorldMatrix();
    }
    // The bounds are gathered in world space, so the world box comes straight from them as centre
    // and half size, and the local box is derived through the inverse matrix. A minimum of 0 and
    // maximum of 102.5 give centre 51.25 and extent 51.25.
    info.worldAABB = AABB((m_Bounds.m_Max + m_Bounds.m_Min) * 0.5f, (m_Bounds.m_Max - m_Bounds.m_Min) * 0.5f);
    Matrix4x4f worldToLocal;
    Matrix4x4f::Invert_General3D(info.worldMatrix, worldToLocal);
    TransformAABBByCorners(info.worldAABB, worldToLocal, info.localAABB);
}

uint32_t TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    if (m_Count <= 0)
        return kNoTrailNode;
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoTrailNode)
        return kNoTrailNode;
    LineNodeData* data = static_cast<LineNodeData*>(source.AllocateAligned8(sizeof(LineNodeData)));
    if (data == nullptr)
    {
        // The node is already in the queue at this point and has to be taken back, or it would
        // stay there without draw data.
        ReleaseRenderNode(queue, index);
        return kNoTrailNode;
    }
    new (data) LineNodeData();
    data->state = m_GeometryState;
    // Must agree with the count passed to batch.Add in PrepareTrailGeometry: two vertices per path
    // point, so one stored point gives 4 and two give 6.
    data->vertexCount = 2u * static_cast<uint32_t>(m_Count) + 2u;  // the object's position is one more point
    RenderNode& node = queue.GetNode(index);
    node.drawData = data;
    node.drawSingle = DrawUtil::DrawLineOrTrailFromNodeQueue;
    node.drawMultiple = LineRenderer::DrawLineNodes;
    node.batchFlags = kRenderNodeBatchable;
    return index;
}

// Registered as the culling callback for trails. It skips trails that are empty or whose geometry
// the batch can reuse, and records one job for each of the others.
void TrailRenderer::PrepareTrailGeometry(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& worldToCamera)
{
    LineGeometryBatch batch;
    if (!batch.Begin(count, camera, worldToCamera))
        return;
    for (uint64_t i = 0; i < count; ++i)
    {
        TrailRenderer& trail = *static_cast<TrailRenderer*>(renderers[i]);
        if (batch.IsReusable(trail.m_GeometryState) || trail.m_Count == 0)
            continue;
        TrailGeometryJob* job = QORVA_NEW(TrailGeometryJob, kMemTempJobAlloc)();
        job->output = GeometryJobOutput{};
        job->points = trail.m_Points;
        // Taken for the job before it is scheduled; from then on AddPoint or Clear sees a shared
        // list and copies it instead of changing what the job reads.
        job->points->AddRef();
        job->tail = trail.m_Tail;
        job->count = trail.m_Count;
        job->current = trail.GetTransformInfo().worldMatrix.GetPosition();
        job->parameters = trail.m_Parameters;
        std::copy(trail.m_Colors.keys, trail.m_Colors.keys + kLineGradientKeys, job->parameters.gradient);
        job->parameters.gradientMode = true;
        job->parameters.worldToCamera = worldToCamera;
        job->parameters.cameraToWorld = batch.GetCameraToWorld();
        batch.Add(trail.m_GeometryState, &job->output, 2u * static_cast<uint32_t>(trail.m_Count) + 2u);
    }
    batch.Finish(BuildTrailGeometryJob);
}

// Only notes the move; the point itself is taken in UpdateRenderer, so several changes between two
// updates yield at most one point.
void TrailRenderer::OnTransformChanged(void* receiver, int, MessageData& data)
{
    TrailRenderer* trail = static_cast<TrailRenderer*>(receiver);
    trail->TransformChanged(data.intValue);
    trail->m_Moved = true;
}

void TrailRenderer::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDTrailRenderer, kTransformChanged, &TrailRenderer::OnTransformChanged, kMessageParameterInt);
    RegisterRenderNodePrepareFunctions(kRendererTrail, PrepareRenderNodesWithLODFade, nullptr, nullptr, nullptr);
    GlobalCallbacks::RendererTypeCullingCallbackArray& callbacks = GlobalCallbacks::Get().rendererTypeCullingCallbacks[kRendererTrail];
    // The check keeps a repeated initialization from registering the callback twice; CleanupClass
    // removes it again.
    if (!callbacks.IsRegistered(TrailRenderer::PrepareTrailGeometry))
        callbacks.Register(TrailRenderer::PrepareTrailGeometry);
}

void TrailRenderer::CleanupClass()
{
    GlobalCallbacks::Get().rendererTypeCullingCallbacks[kRendererTrail].Unregister(TrailRenderer::PrepareTrailGeometry);
}
