#pragma once
// The camera-facing ribbon of a polyline, shared by lines and trails: every point becomes two
// vertices pushed apart sideways in the camera's view plane by half the interpolated width; the
// vertices form one triangle strip. Also the per-camera state of a renderer whose strip lives in
// a chunk of the device's dynamic vertex buffer, and the reference-counted point list a geometry
// job reads while the renderer may replace it.

#include "Foundation/Containers/DynamicArray.h"
#include "GfxDevice/DynamicVBO.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"

#include <atomic>
#include <cstdint>

// One ribbon vertex: position (world space), colour, uv0. 24 bytes, channel mask 13.
struct LineVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LineVertex) == 24, "a line vertex is 24 bytes");
enum { kLineVertexChannels = 13, kLineGradientKeys = 5 };

struct LineParameters
{
    LineVertex* outVertices;
    MinMaxAABB* bounds;
    ColorRGBA32 gradient[kLineGradientKeys];
    ColorRGBA32 startColor;
    ColorRGBA32 endColor;
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    float startWidth;
    float endWidth;
    bool gradientMode;

    LineParameters();

    // The stored style: the widths and the two colours.
    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const int kFlags = 0x800;
        transfer.Transfer(startWidth, "startWidth", kFlags);
        transfer.Transfer(endWidth, "endWidth", kFlags);
        transfer.Transfer(startColor, "m_StartColor", kFlags);
        transfer.Transfer(endColor, "m_EndColor", kFlags);
    }
};

// Writes 2 × n vertices for the points (n ≥ 2) to parameters.outVertices, growing the bounds box
// (when given) by every point.
void BuildLineStrip(LineParameters& parameters, const Vector3f* points, int n);
// The colour at t in [0, 1] of the parameters (gradient keys or start/end), blue first when the
// device wants it.
ColorRGBA32 LineColorAt(const LineParameters& parameters, float t);

// The point list of a line: the renderer holds one reference, a geometry job another.
class LinePositionList
{
public:
    explicit LinePositionList(MemLabelIdentifier label) : m_RefCount(1), m_Label(label), positions(label) {}
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the list at the last reference.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    std::atomic<int32_t> m_RefCount;
    MemLabelIdentifier m_Label;

public:
    dynamic_array<Vector3f> positions;
};

// Where a renderer's strip of the current frame is, and the camera state it was built for.
struct LineGeometryState
{
    DynamicVBOChunkHandle chunk;
    uint32_t firstVertexOffset = 0;  // bytes
    Matrix4x4f viewMatrix;
    Matrix4x4f worldToClip;
    uint32_t cullingMask = 0;
    int renderFrame = -1;           // the render frame the chunk belongs to

    // True when the strip in the chunk was built this frame for this camera state.
    bool IsReusable(const DynamicVBO& vbo, const Matrix4x4f& view, const Matrix4x4f& clip, uint32_t mask) const;
};

class Camera;
class GfxDevice;

// One camera's building of line and trail strips: the camera state they are built for, the job
// instructions queued and the states that take the chunk once the jobs are scheduled.
class LineGeometryBatch
{
public:
    LineGeometryBatch() : m_Instructions(kMemTempAlloc), m_States(kMemTempAlloc) {}
    // False (nothing to build) without renderers or a device; otherwise takes a fence.
    bool Begin(uint64_t count, const Camera* camera, const Matrix4x4f& worldToCamera);
    // Whether the strip of `state` is already built for this camera state.
    bool IsReusable(const LineGeometryState& state) const;
    const Matrix4x4f& GetCameraToWorld() const { return m_CameraToWorld; }
    // Queues a job writing `vertexCount` vertices into `output`; `state` records where they go.
    void Add(LineGeometryState& state, GeometryJobOutput* output, uint32_t vertexCount);
    // Schedules the queued jobs into one chunk of the dynamic buffer and ends the fence.
    void Finish(GeometryJobFunc build);

private:
    GfxDevice* m_Device = nullptr;
    Matrix4x4f m_WorldToCamera, m_CameraToWorld, m_WorldToClip;
    uint32_t m_CullingMask = 0;
    int m_Frame = 0;
    uint32_t m_Fence = 0;
    uint32_t m_Offset = 0;  // bytes
    dynamic_array<GeometryJobInstruction> m_Instructions;
    dynamic_array<LineGeometryState*> m_States;
};

// The payload of a line or trail render node: a copy of the geometry state and the vertex count.
struct LineNodeData
{
    LineGeometryState state;
    uint32_t vertexCount;
};

// The render frame the strips are stamped with (the time manager's, or 0 without one).
int GetLineRenderFrame();
