/*
 * Turns a list of points into strip vertices and keeps the bookkeeping that lets several strips
 * share one chunk of the dynamic vertex buffer. A batch runs Begin, then IsReusable and Add per
 * renderer, then Finish: Add stamps a state with the camera values and its byte offset, and Finish
 * gives the stamped states their chunk. Widening happens in view space and the result is taken
 * back through the inverse matrix, so points must arrive in world space.
 */
#include "Renderers/LineBuilder.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/TimeManager.h"
#include "Rendering/Camera.h"
#include "GfxDevice/GraphicsCaps.h"

#include <cmath>
#include <cstring>

LineParameters::LineParameters()
    : outVertices(nullptr), bounds(nullptr), startColor(0, 0, 0, 0), endColor(0, 0, 0, 0), worldToCamera(Matrix4x4f::kIdentity),
      cameraToWorld(Matrix4x4f::kIdentity), startWidth(1.0f), endWidth(1.0f), gradientMode(false)
{
}

namespace
{
// Blends two channels per multiplication, with f in 0 to 255 as a fraction of 256: from 0 to 255
// at f = 128 a low channel gives 255 * 128 >> 8 = 127. The high pair is shifted down before the
// product, which puts it back in place without a second shift. Differences may wrap when b is
// below a; the masks drop what spills over.
uint32_t LerpPacked(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t low = ((a & 0x00FF00FFu) + ((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * f) >> 8)) & 0x00FF00FFu;
    const uint32_t high = ((a & 0xFF00FF00u) + ((((b >> 8) & 0x00FF00FFu) - ((a >> 8) & 0x00FF00FFu)) * f)) & 0xFF00FF00u;
    return low | high;
}
}  // namespace

ColorRGBA32 LineColorAt(const LineParameters& p, float t)
{
    ColorRGBA32 color;
    if (p.gradientMode)
    {
        // The scale is 4 * 65536 - 1, so t = 1 still falls in the last of the four intervals
        // between five keys. For t = 0.6, s is 157285, which gives key 2 and fraction 102.
        const uint32_t s = static_cast<uint32_t>(t * 262143.0f);
        const uint32_t key = s >> 16;
        const uint32_t fraction = (s >> 8) & 255u;
        const uint32_t next = key + 1 < kLineGradientKeys ? key + 1 : key;
        color = ColorRGBA32(LerpPacked(p.gradient[key].GetUInt32(), p.gradient[next].GetUInt32(), fraction));
    }
    else
    {
        const float u = 1.0f - t;
        const float k = 1.0f / 255.0f;
        ColorRGBAf c(u * p.startColor.r * k + t * p.endColor.r * k, u * p.startColor.g * k + t * p.endColor.g * k,
                     u * p.startColor.b * k + t * p.endColor.b * k, u * p.startColor.a * k + t * p.endColor.a * k);
        color.FromColorRGBAf(c);
    }
    if (GetGraphicsCapabilities().needsToSwizzleVertexColors)
        std::swap(color.r, color.b);
    return color;
}

void BuildLineStrip(LineParameters& p, const Vector3f* points, int n)
{
    if (n < 2 || p.outVertices == nullptr)
        return;
    const Matrix4x4f& view = p.worldToCamera;
    const Matrix4x4f& inverse = p.cameraToWorld;
    LineVertex* out = p.outVertices;
    Vector3f d = view.MultiplyPoint3(points[0]) - view.MultiplyPoint3(points[1]);
    const float last = static_cast<float>(n - 1);
    for (int i = 0; i < n; ++i)
    {
        const Vector3f c = view.MultiplyPoint3(points[i]);
        // The last point has no successor and keeps the direction of the segment before it.
        if (i < n - 1)
            d = c - view.MultiplyPoint3(points[i + 1]);
        // These are x and y of the cross product of the eye ray c and the segment d, so the offset
        // is perpendicular to both as seen on screen. With c = (0, 0, -5) and d = (-1, 0, 0) the
        // side is (0, 5), normalised to (0, 1).
        Vector2f side(c.y * d.z - c.z * d.y, c.z * d.x - c.x * d.z);
        const float length = std::sqrt(side.x * side.x + side.y * side.y);
        // A segment that points straight at the eye, or two equal points, gives length 0; the side
        // stays zero and both vertices fall on the point.
        if (length != 0.0f)
            side = Vector2f(side.x / length, side.y / length);
        const float t = static_cast<float>(i) / last;
        const float half = ((1.0f - t) * p.startWidth + t * p.endWidth) * 0.5f;
        const Vector2f o(side.x * half, side.y * half);
        const ColorRGBA32 color = LineColorAt(p, t);
        out[0].position = inverse.MultiplyPoint3(Vector3f(c.x - o.x, c.y - o.y, c.z));
        out[0].color = color;
        out[0].uv = Vector2f(t, 1.0f);
        out[1].position = inverse.MultiplyPoint3(Vector3f(c.x + o.x, c.y + o.y, c.z));
        out[1].color = color;
        out[1].uv = Vector2f(t, 0.0f);
        out += 2;
        if (p.bounds != nullptr)
            p.bounds->Encapsulate(points[i]);
    }
    if (p.bounds != nullptr)
        p.bounds->Encapsulate(points[n - 1]);
}

void LinePositionList::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is copied out first because the destructor ends the life of the member, and
        // the free still needs it.
        const MemLabelIdentifier label = m_Label;
        this->~LinePositionList();
        QORVA_FREE(label, this);
    }
}

bool LineGeometryState::IsReusable(const DynamicVBO& vbo, const Matrix4x4f& view, const Matrix4x4f& clip, uint32_t mask) const
{
    // The strip lives as long as its chunk: the dynamic buffer says when that ends (with its
    // frame), whether or not a time manager counts frames.
    return vbo.IsHandleValid(chunk) && cullingMask == mask &&
           std::memcmp(&viewMatrix, &view, sizeof(Matrix4x4f)) == 0 && std::memcmp(&worldToClip, &clip, sizeof(Matrix4x4f)) == 0;
}

int GetLineRenderFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetRenderFrameCount() : 0;
}

// After false no fence is held, so the caller must not go on to Finish. Without a camera the clip
// matrix is the identity and the mask has all bits set.
bool LineGeometryBatch::Begin(uint64_t count, const Camera* camera, const Matrix4x4f& worldToCamera)
{
    m_Device = GetThreadOrMainGfxDevice();
    if (count == 0 || m_Device == nullptr)
        return false;
    m_WorldToCamera = worldToCamera;
    Matrix4x4f::Invert_General3D(worldToCamera, m_CameraToWorld);
    m_WorldToClip = camera != nullptr ? camera->GetWorldToClipMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
    m_CullingMask = camera != nullptr ? camera->GetCullingMask() : 0xFFFFFFFFu;
    m_Frame = GetLineRenderFrame();
    m_Fence = m_Device->AllocateGeometryJobFence();
    m_Instructions.reserve(static_cast<size_t>(count));
    return true;
}

bool LineGeometryBatch::IsReusable(const LineGeometryState& state) const
{
    return state.IsReusable(m_Device->GetDynamicVBO(), m_WorldToCamera, m_WorldToClip, m_CullingMask);
}

void LineGeometryBatch::Add(LineGeometryState& state, GeometryJobOutput* output, uint32_t vertexCount)
{
    GeometryJobInstruction instruction = {};
    instruction.fence = m_Fence;
    instruction.output = output;
    instruction.stride = sizeof(LineVertex);
    instruction.vertexCount = vertexCount;
    m_Instructions.push_back(instruction);
    m_States.push_back(&state);
    // Offsets follow the order of the queue: a first line of 3 points takes 6 vertices, or 144
    // bytes, so the next state starts at 144. The state's address is kept until Finish, so it must
    // not move before then.
    state.firstVertexOffset = m_Offset;
    state.viewMatrix = m_WorldToCamera;
    state.worldToClip = m_WorldToClip;
    state.cullingMask = m_CullingMask;
    state.renderFrame = m_Frame;
    m_Offset += static_cast<uint32_t>(sizeof(LineVertex)) * vertexCount;
}

void LineGeometryBatch::Finish(GeometryJobFunc build)
{
    if (!m_Instructions.empty())
    {
        DynamicVBOChunkHandle chunk;
        m_Device->ScheduleDynamicVBOGeometryJobs(build, m_Instructions.data(), static_cast<uint32_t>(m_Instructions.size()),
                                                 kPrimitiveTriangleStrip, &chunk);
        for (LineGeometryState* state : m_States)
            state->chunk = chunk;
    }
    // The fence is ended even when nothing was queued, since Begin took it.
    m_Device->EndGeometryJob(m_Fence);
}
