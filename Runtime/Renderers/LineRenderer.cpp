/*
 * Holds a line's points and style, and turns them into vertices per camera and into render nodes.
 * Setters change the point list or style and drop the chunk handle, which forces a rebuild.
 * PrepareLineGeometry gives each job a counted reference to the points and a copy of the style;
 * the job writes the strip and then frees its own record. AddAsRenderNode copies the geometry
 * state by value, so a strip must be prepared before the node is made for the node to know its
 * place. The point list is copied on write while a job still reads it.
 */
#include "Renderers/LineRenderer.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/ScriptSizes.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/Geometry/Intersection.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Renderers/LODGroupManager.h"
#include "Renderers/DrawUtil.h"
#include "Serialization/SafeBinaryRead.h"

#include <new>
#include <vector>

IMPLEMENT_OBJECT_CLASS(LineRenderer, "LineRenderer", false, false)

namespace
{
// The same value by which FlattenToRenderQueue reports that it added no node.
const uint32_t kNoLineNode = 0xFFFFFFFFu;

// Pairs with LinePositionList::Release, which destroys the list and frees the memory under the
// same label. The new list starts with one reference, which belongs to the caller.
LinePositionList* NewPositionList(MemLabelIdentifier label)
{
    void* memory = QORVA_MALLOC_ALIGNED(label, sizeof(LinePositionList), alignof(LinePositionList));
    return new (memory) LinePositionList(label);
}

// One line's strip for one camera, built on a job thread.
struct LineGeometryJob
{
    GeometryJobOutput output;   // first: the instruction's output finds the record
    // A counted reference taken when the job is queued; the job gives it back when it is done.
    LinePositionList* positions;
    bool useWorldSpace;
    Matrix4x4f localToWorld;
    // A copy, so style setters called while the job runs do not reach it. The output pointer and
    // bounds are filled in on the job.
    LineParameters parameters;
};

void BuildLineGeometryJob(const GeometryJobInstruction& instruction)
{
    LineGeometryJob* job = reinterpret_cast<LineGeometryJob*>(instruction.output);
    // Without vertex memory nothing is written, but the reference and the record below must still
    // be given back.
    if (job->output.vertexPointer != nullptr)
    {
        const dynamic_array<Vector3f>& positions = job->positions->positions;
        // The count was fixed when the job was queued, at two vertices per point: 6 vertices mean
        // 3 points. The list cannot shrink under the job, because the renderer copies a shared
        // list before changing it.
        const int n = static_cast<int>(instruction.vertexCount / 2);
        MinMaxAABB bounds;
        job->parameters.outVertices = static_cast<LineVertex*>(job->output.vertexPointer);
        job->parameters.bounds = &bounds;
        if (job->useWorldSpace)
            BuildLineStrip(job->parameters, positions.data(), n);
        else
        {
            // BuildLineStrip applies the world-to-camera matrix, so local points are first brought
            // to world space in a temporary array; the shared list stays untouched.
            std::vector<Vector3f> points(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                points[static_cast<size_t>(i)] = job->localToWorld.MultiplyPoint3(positions[static_cast<size_t>(i)]);
            BuildLineStrip(job->parameters, points.data(), n);
        }
    }
    job->positions->Release();
    QORVA_DELETE(job, kMemTempJobAlloc);
}
}  // namespace

LineRenderer::LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererLine, label, mode), m_UseWorldSpace(false), m_Positions(NewPositionList(label))
{
    // Fewer than two points: nothing to draw until some are set.
    SetVisible(false);
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
}

// Only the renderer's own reference goes; a job still holding one keeps the list alive until it
// finishes.
LineRenderer::~LineRenderer()
{
    if (m_Positions != nullptr)
        m_Positions->Release();
}

// Called before the points are written or resized. A count above 1 means a job may be reading the
// list, so the renderer moves to a copy and leaves the old one to the job. Pointers got earlier
// from GetPositions then no longer refer to the renderer's list.
void LineRenderer::MakePositionsUnique()
{
    if (m_Positions->GetRefCount() == 1)
        return;
    LinePositionList* copy = NewPositionList(m_Positions->GetLabel());
    copy->positions.assign(m_Positions->positions.begin(), m_Positions->positions.end());
    m_Positions->Release();
    m_Positions = copy;
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    MakePositionsUnique();
    // The resize leaves the new elements unset, so both points are written right after it.
    m_Positions->positions.resize_uninitialized(2);
    m_Positions->positions[0] = Vector3f(0, 0, 0);
    m_Positions->positions[1] = Vector3f(0, 0, 1);
    m_Parameters.startColor = ColorRGBA32(255, 255, 255, 255);
    m_Parameters.endColor = ColorRGBA32(255, 255, 255, 255);
    SetVisible(true);
}

void LineRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SetVisible(GetVertexCount() > 1);
    if ((mode & kDidLoadFromDisk) == 0)
        BoundsChanged();
}

void LineRenderer::MainThreadCleanup() { Super::MainThreadCleanup(); }

void LineRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    // A renderer that has just entered the scene gets its bounds refreshed there.
    if (m_BoundsDirty)
        BoundsChanged();
}

// Fills both the local and the world box, which is why UpdateLocalAABB is empty for lines. The
// matrix is fetched only when the transform is dirty, but the boxes are computed on each call,
// since points can change while the transform stays put.
void LineRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_RendererData.m_TransformInfo;
    if (m_TransformDirty)
    {
        Transform& transform = GetTransform();
        info.transformType = static_cast<uint32_t>(transform.GetTransformType());
        info.worldMatrix = transform.GetLocalToWorldMatrix();
    }
    // A line without points keeps this zero-sized box at the origin.
    AABB box(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (!m_Positions->positions.empty())
    {
        MinMaxAABB minMax;
        for (const Vector3f& p : m_Positions->positions)
            minMax.Encapsulate(p);
        // Centre and half size: points from x = 2 to x = 6 give centre 4 and extent 2.
        box = AABB((minMax.m_Max + minMax.m_Min) * 0.5f, (minMax.m_Max - minMax.m_Min) * 0.5f);
    }
    // The box of the points is taken as it is in the space they are stored in; the other box is
    // derived through the matrix or its inverse.
    if (m_UseWorldSpace)
    {
        info.worldAABB = box;
        Matrix4x4f worldToLocal;
        Matrix4x4f::Invert_General3D(info.worldMatrix, worldToLocal);
        TransformAABB(box, worldToLocal, info.localAABB);
    }
    else
    {
        info.localAABB = box;
        TransformAABB(box, info.worldMatrix, info.worldAABB);
    }
}

void LineRenderer::SetVertexCount(int count)
{
    if (count < 0)
    {
        ErrorString("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!");
        count = 0;
    }
    UpdateManagerState(true);
    // Must come before the resize, which can move the array a job is reading.
    MakePositionsUnique();
    // Added points start at the origin until they are set. A count the memory cannot hold changes nothing.
    if (!ResizeForScript(m_Positions->positions, count, Vector3f(0, 0, 0), "LineRenderer.SetVertexCount", GetInstanceID()))
        return;
    GeometryChanged();
    // A single point makes no segment, so the line is shown only from two points on.
    SetVisible(count > 1);
    BoundsChanged();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    MakePositionsUnique();
    UpdateManagerState(true);
    if (index < 0 || index >= GetVertexCount())
        ErrorString("LineRenderer.SetPosition index out of bounds!");
    else
        m_Positions->positions[static_cast<size_t>(index)] = position;
    GeometryChanged();
    BoundsChanged();
}

// Never grows the list: with 3 points stored and 5 passed, an error is logged and the first 3 are
// written. SetVertexCount has to make room beforehand.
void LineRenderer::SetPositions(const Vector3f* positions, int n)
{
    MakePositionsUnique();
    UpdateManagerState(true);
    if (n > GetVertexCount())
    {
        ErrorString("LineRenderer.SetPosition index out of bounds!");
        n = GetVertexCount();
    }
    for (int i = 0; i < n; ++i)
        m_Positions->positions[static_cast<size_t>(i)] = positions[i];
    GeometryChanged();
    BoundsChanged();
}

// The stored points are not converted; the same numbers are read in the other space from now on,
// so the line can jump.
void LineRenderer::SetUseWorldSpace(bool worldSpace)
{
    m_UseWorldSpace = worldSpace;
    GeometryChanged();
    UpdateManagerState(true);
    BoundsChanged();
}

void LineRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
    GeometryChanged();
    BoundsChanged();
}

void LineRenderer::SetColors(const ColorRGBAf& start, const ColorRGBAf& end)
{
    m_Parameters.startColor.FromColorRGBAf(start);
    m_Parameters.endColor.FromColorRGBAf(end);
    // Colours are baked into the vertices, so the strip must be rebuilt, while the bounds stay as
    // they are.
    GeometryChanged();
}

// A strip built before a change is not drawn again, even for the same camera state in the frame.
void LineRenderer::GeometryChanged() { m_GeometryState.chunk = DynamicVBOChunkHandle(); }

uint32_t LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    if (GetVertexCount() < 2)
        return kNoLineNode;
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoLineNode)
        return kNoLineNode;
    LineNodeData* data = static_cast<LineNodeData*>(source.AllocateAligned8(sizeof(LineNodeData)));
    if (data == nullptr)
    {
        // The node is already in the queue at this point and has to be given back.
        ReleaseRenderNode(queue, index);
        return kNoLineNode;
    }
    new (data) LineNodeData();
    data->state = m_GeometryState;
    // The same two vertices per point that PrepareLineGeometry queued; a change of the points in
    // between also clears the chunk handle.
    data->vertexCount = 2u * static_cast<uint32_t>(GetVertexCount());
    RenderNode& node = queue.GetNode(index);
    node.drawData = data;
    node.drawSingle = DrawUtil::DrawLineOrTrailFromNodeQueue;
    node.drawMultiple = LineRenderer::DrawLineNodes;
    node.batchFlags = kRenderNodeBatchable;
    return index;
}

void LineRenderer::DrawLineNodes(const RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns* channels)
{
    DrawUtil::DrawLineOrTrailMultipleFromNodeQueue(queue, data, channels);
}

void LineRenderer::PrepareLineGeometry(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& worldToCamera)
{
    LineGeometryBatch batch;
    if (!batch.Begin(count, camera, worldToCamera))
        return;
    for (uint64_t i = 0; i < count; ++i)
    {
        LineRenderer& line = *static_cast<LineRenderer*>(renderers[i]);
        // A line already built for this view, clip matrix and mask keeps its chunk and costs no
        // job.
        if (batch.IsReusable(line.m_GeometryState))
            continue;
        const int points = line.GetVertexCount();
        if (points < 2)
            continue;
        LineGeometryJob* job = QORVA_NEW(LineGeometryJob, kMemTempJobAlloc)();
        job->output = GeometryJobOutput{};
        job->positions = line.m_Positions;
        // This extra reference makes MakePositionsUnique copy the list if a setter runs before the
        // job ends.
        job->positions->AddRef();
        job->useWorldSpace = line.m_UseWorldSpace;
        job->localToWorld = line.GetTransformInfo().worldMatrix;
        job->parameters = line.m_Parameters;
        // Lines blend between the start and end colours only, so the gradient keys are not used.
        job->parameters.gradientMode = false;
        job->parameters.worldToCamera = worldToCamera;
        job->parameters.cameraToWorld = batch.GetCameraToWorld();
        // The job record is reached again through the address of its output member;
        // BuildLineGeometryJob deletes it.
        batch.Add(line.m_GeometryState, &job->output, 2u * static_cast<uint32_t>(points));
    }
    // Also reached when each line was skipped, because the fence taken in Begin must be ended.
    batch.Finish(BuildLineGeometryJob);
}

void LineRenderer::InitializeClass()
{
    RegisterAllowNameConversion("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    RegisterRenderNodePrepareFunctions(kRendererLine, PrepareRenderNodesWithLODFade, nullptr, nullptr, nullptr);
    GlobalCallbacks::RendererTypeCullingCallbackArray& callbacks = GlobalCallbacks::Get().rendererTypeCullingCallbacks[kRendererLine];
    // The check keeps a repeated initialisation from building the strips twice per camera.
    if (!callbacks.IsRegistered(LineRenderer::PrepareLineGeometry))
        callbacks.Register(LineRenderer::PrepareLineGeometry);
}

void LineRenderer::CleanupClass()
{
    GlobalCallbacks::Get().rendererTypeCullingCallbacks[kRendererLine].Unregister(LineRenderer::PrepareLineGeometry);
}
