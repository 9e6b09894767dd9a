/*
 * Collects vertices given one at a time into batches and draws them through the device's ordinary
 * buffer or dynamic VBO calls. Begin opens a batch and maps memory, attribute calls edit one
 * current vertex, Vertex copies that vertex into the mapped memory, and End draws what was
 * written. A full batch is drawn in mid-sequence and a new one is mapped. The write pointer is the
 * shared state: null means that no batch is open, and Vertex and Draw then do nothing. The shape
 * and screen quad helpers at the end are built on the same device calls.
 */
#include "GfxDevice/GfxDeviceImmediate.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GraphicsCaps.h"

#include <cmath>
#include <cstring>

namespace
{
// Byte offset and float count of the seven source channels within ImmediateVertexData. They must
// match that struct's layout, since Vertex copies it as raw bytes: the third channel starts at 24
// and has 4 floats, so the fourth starts at 24 + 16 = 40.
const uint8_t kChannelOffsets[7] = {0, 12, 24, 40, 52, 64, 76};
const uint8_t kChannelDimensions[7] = {3, 3, 4, 3, 3, 3, 3};
}  // namespace

// Incomplete primitives are rounded away: 7 vertices make 1 quad, and a strip of 2 makes 0
// triangles. The tests on n in the strip cases keep the unsigned subtraction from wrapping when
// there are too few vertices.
uint32_t ImmediatePrimitiveCount(GfxPrimitiveType type, uint32_t n)
{
    switch (type)
    {
        case kPrimitiveTriangles: return n / 3;
        case kPrimitiveTriangleStrip: return n >= 2 ? n - 2 : 0;
        case kPrimitiveQuads: return n / 4;
        case kPrimitiveLines: return n / 2;
        case kPrimitiveLineStrip: return n >= 1 ? n - 1 : 0;
        case kPrimitivePoints: return n;
        default: return 0;
    }
}

// Describes only the channels whose bit is set, with the rest left zeroed. Mask 0x9, for example,
// gives channel 0 at byte 0 and channel 3 at byte 40, both with 3 components. The offsets don't
// close up when channels are missing, because the whole vertex is always written.
VertexChannelsLayout GfxDeviceImmediateState::LayoutForSourceMask(uint32_t sourceMask)
{
    VertexChannelsLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    for (int i = 0; i < 7; ++i)
        if (sourceMask & (1u << i))
            layout.channels[i] = ChannelInfo{0, kChannelOffsets[i], 0, kChannelDimensions[i]};
    return layout;
}

GfxDeviceImmediateState::GfxDeviceImmediateState(GfxDevice& device)
    : m_Device(device)
    , m_VertexBuffer(nullptr)
    , m_QuadIndexBuffer(nullptr)
    , m_WritePointer(nullptr)
    , m_Type(kPrimitiveTriangles)
    , m_Count(0)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // Read once here, so the choice between dynamic VBO chunks and the state's own vertex buffer
    // holds for the life of this object.
    m_UseDynamicVBO = caps.useDynamicVBOForImmediate;
    const int targets[7] = {0, 2, 1, 4, 5, 6, 7};
    const int alternative[7] = {12, 13, 14, 15, 16, 17, 18};
    for (int channel = 0; channel < 7; ++channel)
        m_DefaultChannels.Bind(channel, caps.alternativeVertexInputs ? alternative[channel] : targets[channel]);
    ResetCurrentVertex();
    m_Carried = m_Current;
}

void GfxDeviceImmediateState::ResetCurrentVertex()
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    for (float& c : m_Current.color)
        c = 1.0f;
}

// Gets memory for one batch and returns whether it succeeded. It leaves m_Count alone, so callers
// rely on Begin or Draw having set it to 0. On the path without the dynamic VBO, m_VertexBuffer
// must already exist.
bool GfxDeviceImmediateState::Map()
{
    if (m_UseDynamicVBO)
    {
        m_Chunk = DynamicVBOChunkHandle();
        if (m_Device.GetDynamicVBO().GetChunk(sizeof(ImmediateVertexData), kImmediateBatchVertices, 0, m_Type, &m_Chunk))
            m_WritePointer = static_cast<uint8_t*>(m_Chunk.vertexPointer);
        else
            m_WritePointer = nullptr;
    }
    else
        m_WritePointer = static_cast<uint8_t*>(m_Device.BeginBufferWrite(m_VertexBuffer, 0, 0));
    return m_WritePointer != nullptr;
}

// A Begin while a batch is open is ignored, and the open batch keeps its type and channels. If no
// memory can be mapped, the write pointer stays null and the vertices up to the next Begin are
// dropped.
void GfxDeviceImmediateState::Begin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    if (m_WritePointer)
        return;
    // The buffer is made on first use and given its storage again after its data was lost; its
    // size is fixed at one full batch.
    if (!m_UseDynamicVBO && (m_VertexBuffer == nullptr || m_VertexBuffer->IsDataLost()))
    {
        if (m_VertexBuffer == nullptr)
            m_VertexBuffer = m_Device.CreateVertexBuffer();
        if (m_VertexBuffer)
            m_Device.UpdateBuffer(m_VertexBuffer, 1, 1, kImmediateBatchVertices * sizeof(ImmediateVertexData), nullptr, 0);
    }
    m_Channels = channels ? *channels : m_DefaultChannels;
    m_Type = type;
    m_Count = 0;
    if (m_UseDynamicVBO || m_VertexBuffer)
        Map();
    // Attributes set before Begin are discarded here, so colour, normal and texture coordinates
    // have to be set after it. Until then vertices are white with zero normal and coordinates.
    ResetCurrentVertex();
}

void GfxDeviceImmediateState::Vertex(float x, float y, float z)
{
    if (m_WritePointer == nullptr)
        return;
    // Only the position is replaced; the other attributes carry over from vertex to vertex until
    // they are set again.
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    std::memcpy(m_WritePointer, &m_Current, sizeof(m_Current));
    m_WritePointer += sizeof(m_Current);
    ++m_Count;
    // The count already includes this vertex, so this keeps the last but one of a full batch. A
    // strip needs its last two vertices repeated to continue in the next batch; the very last is
    // still in m_Current.
    if (m_Count == kImmediateBatchVertices - 1 && m_Type == kPrimitiveTriangleStrip)
        m_Carried = m_Current;
    if (m_Count < kImmediateBatchVertices)
        return;
    // Draw clears the write pointer and the count, so new memory must be mapped before more
    // vertices can be taken. A strip restarts with a count of 2, and its next vertex completes the
    // triangle that spans both batches.
    Draw();
    // The carried vertices are written only when the new batch got memory.
    if (Map() && m_Type == kPrimitiveTriangleStrip)
    {
        std::memcpy(m_WritePointer, &m_Carried, sizeof(m_Carried));
        std::memcpy(m_WritePointer + sizeof(m_Carried), &m_Current, sizeof(m_Current));
        m_WritePointer += 2 * sizeof(m_Current);
        m_Count = 2;
    }
}

void GfxDeviceImmediateState::End()
{
    Draw();
}

void GfxDeviceImmediateState::Draw()
{
    if (m_WritePointer == nullptr)
        return;
    const uint32_t n = m_Count;
    const uint32_t primitives = ImmediatePrimitiveCount(m_Type, n);
    const VertexChannelsLayout layout = LayoutForSourceMask(m_Channels.sourceMask);
    VertexDeclaration* declaration = m_Device.GetVertexDeclaration(layout);
    if (m_UseDynamicVBO)
    {
        DynamicVBO& vbo = m_Device.GetDynamicVBO();
        // The memory is handed back with the number of vertices really written, before the draw
        // and even when there is no whole primitive to draw.
        vbo.ReleaseChunk(m_Chunk, n, 0);
        if (primitives > 0)
            vbo.DrawChunk(m_Chunk, m_Channels, m_Channels.sourceMask, declaration, nullptr, 0);
        m_Chunk = DynamicVBOChunkHandle();
    }
    else
    {
        m_Device.EndBufferWrite(m_VertexBuffer, uint64_t(n) * sizeof(ImmediateVertexData));
        if (primitives > 0)
        {
            GfxBuffer* indexBuffer = nullptr;
            GfxPrimitiveType topology = m_Type;
            uint32_t indexCount = 0;
            // Without native quads, each quad becomes two triangles through an index buffer. With
            // n = 10, 10 / 4 * 6 gives 12 indices for two quads, and the last two vertices are not
            // drawn.
            if (m_Type == kPrimitiveQuads && !GetGraphicsCapabilities().hasNativeQuads)
            {
                // Made once, and filled again when a device reset took its dynamic storage away.
                if (m_QuadIndexBuffer == nullptr || m_QuadIndexBuffer->IsDataLost())
                {
                    if (m_QuadIndexBuffer == nullptr)
                        m_QuadIndexBuffer = m_Device.CreateIndexBuffer();
                    uint16_t indices[kImmediateQuadIndexCount];
                    for (uint16_t quad = 0, a = 0; quad < kImmediateQuadIndexCount / 6; ++quad, a += 4)
                    {
                        // Corners 0 to 3 become triangles 1, 2, 0 and 2, 3, 0, which keep the
                        // quad's winding; the next quad uses 5, 6, 4 and 6, 7, 4.
                        const uint16_t six[6] = {uint16_t(a + 1), uint16_t(a + 2), a, uint16_t(a + 2), uint16_t(a + 3), a};
                        std::memcpy(indices + quad * 6, six, sizeof(six));
                    }
                    if (m_QuadIndexBuffer)
                        m_Device.UpdateBuffer(m_QuadIndexBuffer, 0, 1, sizeof(indices), indices, 0);
                }
                indexBuffer = m_QuadIndexBuffer;
                topology = kPrimitiveTriangles;
                indexCount = n / 4 * 6;
            }
            VertexStreamSource stream = {m_VertexBuffer, sizeof(ImmediateVertexData)};
            DrawBuffersRange range = {topology, 0, indexBuffer ? indexCount : 0, 0, 0, n, 0};
            m_Device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, m_Channels);
        }
    }
    // Marks the batch as closed, which lets the next Begin proceed and makes a repeated End
    // harmless.
    m_WritePointer = nullptr;
    m_Count = 0;
}

void GfxDeviceImmediateState::DeleteBuffers()
{
    if (m_VertexBuffer)
        m_Device.DeleteBuffer(m_VertexBuffer);
    if (m_QuadIndexBuffer)
        m_Device.DeleteBuffer(m_QuadIndexBuffer);
    // With the pointers cleared, a later batch creates its buffers anew instead of using deleted
    // ones.
    m_VertexBuffer = m_QuadIndexBuffer = nullptr;
}

// ---- The base device's immediate operations ------------------------------------------------------

GfxDeviceImmediateState& GfxDevice::GetImmediateState()
{
    if (m_ImmediateState == nullptr)
        m_ImmediateState = QORVA_NEW(GfxDeviceImmediateState, kMemGfxDevice)(*this);
    return *m_ImmediateState;
}

void GfxDevice::DestroyImmediateState(bool deleteBuffers)
{
    if (m_ImmediateState == nullptr)
        return;
    // When deleteBuffers is false, DeleteBuffer is not called for the two buffers. In either case
    // the next GetImmediateState makes a fresh state.
    if (deleteBuffers)
        m_ImmediateState->DeleteBuffers();
    QORVA_DELETE(m_ImmediateState, kMemGfxDevice);
    m_ImmediateState = nullptr;
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    GetImmediateState().Begin(type, channels);
}

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    GetImmediateState().Vertex(x, y, z);
}

// Changes only the current vertex, so it affects the vertices that follow and not those already
// written.
void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    float* n = GetImmediateState().m_Current.normal;
    n[0] = x, n[1] = y, n[2] = z;
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    float* c = GetImmediateState().m_Current.color;
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
}

// Sets the same coordinates for all the texture units; ImmediateTexCoordForUnit changes a single
// one.
void GfxDevice::ImmediateTexCoord(float x, float y, float z)
{
    for (float* uv : GetImmediateState().m_Current.texCoords)
        uv[0] = x, uv[1] = y, uv[2] = z;
}

void GfxDevice::ImmediateTexCoordForUnit(int unit, float x, float y, float z)
{
    // The unsigned cast turns a negative unit into a large number, so one comparison rejects
    // everything outside 0 to 3.
    if (static_cast<unsigned>(unit) > 3)
        return;
    float* uv = GetImmediateState().m_Current.texCoords[unit];
    uv[0] = x, uv[1] = y, uv[2] = z;
}

void GfxDevice::ImmediateEnd()
{
    GetImmediateState().End();
}

namespace
{
// s is half the edge length: 0.5 gives a cube of edge 1 centred on x, y, z.
void CubeShape(GfxDevice& d, float x, float y, float z, float s)
{
    // Four corners per face, counter-clockwise seen from outside.
    static const int8_t kFaces[6][4][3] = {
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},     {{-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},     {{-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}};
    d.ImmediateBegin(kPrimitiveQuads, nullptr);
    for (const auto& face : kFaces)
        for (const auto& c : face)
            d.ImmediateVertex(x + c[0] * s, y + c[1] * s, z + c[2] * s);
    d.ImmediateEnd();
}

void DodecahedronShape(GfxDevice& d, float x, float y, float z, float s)
{
    // Four rings of five corners: two around the top face, two around the bottom face turned by
    // 36 degrees.
    float corners[20][3];
    // Each height and radius pair lies on the unit sphere, for example 0.795² + 0.607² ≈ 1.
    const float ringZ[4] = {0.795f, 0.188f, -0.188f, -0.795f};
    const float ringR[4] = {0.607f, 0.982f, 0.982f, 0.607f};
    for (int ring = 0; ring < 4; ++ring)
        for (int i = 0; i < 5; ++i)
        {
            const double angle = (72.0 * i + (ring >= 2 ? 36.0 : 0.0)) * 3.14159265358979323846 / 180.0;
            corners[ring * 5 + i][0] = static_cast<float>(ringR[ring] * std::cos(angle));
            corners[ring * 5 + i][1] = static_cast<float>(ringR[ring] * std::sin(angle));
            corners[ring * 5 + i][2] = ringZ[ring];
        }
    // These map a position on a ring to a corner index and wrap around, so T(5) is T(0) and the
    // fifth side face closes against the first.
    auto T = [](int i) { return (i % 5 + 5) % 5; };
    auto U = [](int i) { return 5 + (i % 5 + 5) % 5; };
    auto L = [](int i) { return 10 + (i % 5 + 5) % 5; };
    auto B = [](int i) { return 15 + (i % 5 + 5) % 5; };
    int faces[12][5];
    faces[0][0] = T(0), faces[0][1] = T(1), faces[0][2] = T(2), faces[0][3] = T(3), faces[0][4] = T(4);
    faces[1][0] = B(4), faces[1][1] = B(3), faces[1][2] = B(2), faces[1][3] = B(1), faces[1][4] = B(0);
    for (int i = 0; i < 5; ++i)
    {
        // An upper side face has an edge on the top ring and its tip on the lower middle ring; a
        // lower one is the reverse. Both are listed counter-clockwise seen from outside.
        int* upper = faces[2 + i];
        upper[0] = T(i), upper[1] = U(i), upper[2] = L(i), upper[3] = U(i + 1), upper[4] = T(i + 1);
        int* lower = faces[7 + i];
        lower[0] = U(i + 1), lower[1] = L(i), lower[2] = B(i), lower[3] = B(i + 1), lower[4] = L(i + 1);
    }
    // Puts the top and bottom faces at about 0.795 * 1.258408 = 1.0 times s from the centre, the
    // same distance as the cube's faces.
    const float scale = 1.258408f * s;
    d.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (const auto& face : faces)
        for (int t = 1; t <= 3; ++t)
            for (int k : {face[0], face[t], face[t + 1]})
                d.ImmediateVertex(x + corners[k][0] * scale, y + corners[k][1] * scale, z + corners[k][2] * scale);
    d.ImmediateEnd();
}
}  // namespace

void GfxDevice::ImmediateShape(float x, float y, float z, float scale, int shape)
{
    if (shape != kImmediateShapeCube && shape != kImmediateShapeDodecahedron)
    {
        ErrorString("Unknown ImmediateShape");
        return;
    }
    ImmediateNormal(0.0f, 0.0f, 0.0f);
    if (shape == kImmediateShapeCube)
        CubeShape(*this, x, y, z, scale);
    else
        DodecahedronShape(*this, x, y, z, scale);
}

// Draws the square from 0 to 1 in x and y at depth 0.1, so the caller's transforms must map that
// range to the target. rect holds the texture area as x, y, width and height. With {0, 0, 1, 1}
// and flipV, tA is 1 and tB is 0, so the edge at y = 0 samples v = 1.
void DrawScreenQuadImmediate(GfxDevice& device, const ChannelAssigns* channels, bool flipV, const float rect[4])
{
    const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    const float tA = flipV ? y + h : y;
    const float tB = flipV ? y : y + h;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    device.ImmediateTexCoord(x, tA, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoord(x, tB, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoord(x + w, tB, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoord(x + w, tA, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}
