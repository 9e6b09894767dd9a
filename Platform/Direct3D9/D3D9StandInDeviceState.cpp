// The device's pipeline state, shader constants, streams and draws.

#include "Platform/Direct3D9/D3D9StandInDevice.h"

namespace d3d9standin
{
// The counter goes up before the check, so refused calls count too. A value equal to the current
// one is stored, counted and logged again like any other.
HRESULT StandInDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    ++gLog.renderStateCalls;
    if (state >= D3DRS_MAX)
        return Refuse("SetRenderState: state %u", static_cast<unsigned>(state));
    m_RenderStates[state] = value;
    Record("SetRenderState %u %u", static_cast<unsigned>(state), value);
    return D3D_OK;
}

HRESULT StandInDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (state >= D3DRS_MAX || value == nullptr)
        return D3DERR_INVALIDCALL;
    *value = m_RenderStates[state];
    return D3D_OK;
}

HRESULT StandInDevice::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture)
{
    ++gLog.textureCalls;
    if (!IsSampler(sampler))
        return Refuse("SetTexture: sampler %u", sampler);
    // Null removes the entry instead of storing it, so an unbound sampler is absent from the map.
    // RecordDraw looks for sampler 0 this way.
    if (texture == nullptr)
        m_Textures.erase(sampler);
    else
        m_Textures[sampler] = texture;
    Record("SetTexture %u %s", sampler, Name(texture));
    return D3D_OK;
}

HRESULT StandInDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    ++gLog.samplerStateCalls;
    if (!IsSampler(sampler) || type >= D3DSAMP_MAX)
        return Refuse("SetSamplerState: sampler %u state %u", sampler, static_cast<unsigned>(type));
    m_SamplerStates[sampler][type] = value;
    Record("SetSamplerState %u %u %u", sampler, static_cast<unsigned>(type), value);
    return D3D_OK;
}

HRESULT StandInDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (!IsSampler(sampler) || type >= D3DSAMP_MAX || value == nullptr)
        return D3DERR_INVALIDCALL;
    // Using find keeps a read from adding an entry. A sampler on which no state was ever set reads
    // as 0.
    auto it = m_SamplerStates.find(sampler);
    *value = it == m_SamplerStates.end() ? 0 : it->second[type];
    return D3D_OK;
}

HRESULT StandInDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    // A plain draw reads consecutive vertices. A strip of 2 triangles from vertex 10 needs
    // vertices 10 to 13, so the check gets first 10 and count 4.
    const HRESULT hr = CheckStreams("DrawPrimitive", 0, startVertex, VerticesOf(type, primitiveCount));
    if (hr != D3D_OK)
        return hr;
    return RecordDraw("DrawPrimitive", type, primitiveCount, 0, startVertex);
}

// Checks the index range, then the vertex range, then hands over to RecordDraw. The index values
// are not read; the vertex range is the one the caller states with minIndex and vertexCount,
// shifted by baseVertex.
HRESULT StandInDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertexCount, UINT startIndex,
                                            UINT primitiveCount)
{
    if (m_Indices == nullptr)
        return Refuse("DrawIndexedPrimitive: no index buffer");
    const D3DINDEXBUFFER_DESC& desc = m_Indices->Description();
    const uint64_t indexBytes = desc.Format == D3DFMT_INDEX32 ? 4 : 2;
    // The 64-bit start keeps the sum and product from wrapping. From index 6, a list of 2
    // triangles reaches 12 indices, so 16-bit indices need a buffer of at least 24 bytes.
    if ((uint64_t(startIndex) + VerticesOf(type, primitiveCount)) * indexBytes > desc.Size)
        return Refuse("DrawIndexedPrimitive: indices %u..%u are beyond the %u-byte index buffer", startIndex,
                      startIndex + VerticesOf(type, primitiveCount), desc.Size);
    if (m_Indices->IsLocked())
        return Refuse("DrawIndexedPrimitive: the index buffer is locked");
    // A negative base is allowed while the lowest index still lands on vertex 0 or above: base -10
    // with minIndex 12 starts at vertex 2, but with minIndex 8 it is refused.
    if (baseVertex < 0 && uint64_t(-int64_t(baseVertex)) > minIndex)
        return Refuse("DrawIndexedPrimitive: base vertex %d below vertex 0", baseVertex);
    const HRESULT hr = CheckStreams("DrawIndexedPrimitive", baseVertex, minIndex, vertexCount);
    if (hr != D3D_OK)
        return hr;
    // The last argument is the first index here, although RecordDraw keeps it in firstVertex.
    return RecordDraw("DrawIndexedPrimitive", type, primitiveCount, baseVertex, startIndex);
}

// The vertices come from the caller's memory, so CheckStreams is not asked. The vertex data and
// stride are not recorded; the draw still lists the streams that are bound.
HRESULT StandInDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride)
{
    if (vertices == nullptr || stride == 0)
        return Refuse("DrawPrimitiveUP: no vertices");
    return RecordDraw("DrawPrimitiveUP", type, primitiveCount, 0, 0);
}

HRESULT StandInDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    m_Declaration = static_cast<StandInDeclaration*>(declaration);
    Record("SetVertexDeclaration %s", Name(declaration));
    return D3D_OK;
}

HRESULT StandInDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    ++gLog.shaderCalls;
    m_VertexShader = static_cast<StandInVertexShader*>(shader);
    Record("SetVertexShader %s", Name(shader));
    return D3D_OK;
}

HRESULT StandInDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    ++gLog.shaderCalls;
    m_PixelShader = static_cast<StandInPixelShader*>(shader);
    Record("SetPixelShader %s", Name(shader));
    return D3D_OK;
}

HRESULT StandInDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    if (stream >= 16)
        return Refuse("SetStreamSource: stream %u", stream);
    // Direct3D 9 has 16 streams and the device keeps four. A call for streams 4 to 15 is logged
    // and succeeds without being stored, and CheckStreams refuses draws that need one.
    if (stream < 4)
        m_Streams[stream] = {static_cast<StandInVertexBuffer*>(buffer), offset, stride};
    Record("SetStreamSource %u %s %u %u", stream, Name(buffer), offset, stride);
    return D3D_OK;
}

HRESULT StandInDevice::SetIndices(IDirect3DIndexBuffer9* buffer)
{
    m_Indices = static_cast<StandInIndexBuffer*>(buffer);
    Record("SetIndices %s", Name(buffer));
    return D3D_OK;
}

HRESULT StandInDevice::SetVertexShaderConstantF(UINT start, const float* data, UINT count)
{
    // The six constant setters differ in what they pass: 1 for vertex or 2 for pixel, a letter for
    // the register type, the register limit, the storage and the values per register. Passing the
    // address of [0][0] gives the rows as one flat run.
    return SetConstants(1, 'F', start, data, count, VertexConstantCount(), &m_VertexFloats[0][0], 4);
}

HRESULT StandInDevice::SetVertexShaderConstantI(UINT start, const int* data, UINT count)
{
    return SetConstants(1, 'I', start, data, count, 16, &m_VertexInts[0][0], 4);
}

HRESULT StandInDevice::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count)
{
    return SetConstants(1, 'B', start, data, count, 16, m_VertexBools, 1);
}

HRESULT StandInDevice::SetPixelShaderConstantF(UINT start, const float* data, UINT count)
{
    return SetConstants(2, 'F', start, data, count, PixelConstantCount(), &m_PixelFloats[0][0], 4);
}

HRESULT StandInDevice::SetPixelShaderConstantI(UINT start, const int* data, UINT count)
{
    return SetConstants(2, 'I', start, data, count, 16, &m_PixelInts[0][0], 4);
}

HRESULT StandInDevice::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count)
{
    return SetConstants(2, 'B', start, data, count, 16, m_PixelBools, 1);
}

// Counts the vertices, or the indices of an indexed draw, that the primitives use: 4 triangles
// take 12 as a list and 6 as a strip.
UINT StandInDevice::VerticesOf(D3DPRIMITIVETYPE type, UINT primitives)
{
    switch (type)
    {
        case D3DPT_POINTLIST: return primitives;
        case D3DPT_LINELIST: return primitives * 2;
        case D3DPT_LINESTRIP: return primitives + 1;
        case D3DPT_TRIANGLESTRIP: return primitives + 2;
        // Triangle lists end up here, as do types without a case, such as fans; RecordDraw refuses
        // the latter by its type range.
        default: return primitives * 3;
    }
}

HRESULT StandInDevice::CheckBuffer(const char* what, UINT length, DWORD usage, D3DPOOL pool)
{
    if (length == 0)
        return Refuse("%s: an empty size", what);
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return Refuse("%s: dynamic buffers cannot be managed", what);
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        return Refuse("%s: pool %u", what, static_cast<unsigned>(pool));
    return D3D_OK;
}

// Every stream the declaration names is set and holds the vertices the draw reads.
HRESULT StandInDevice::CheckStreams(const char* what, INT baseVertex, UINT firstVertex, UINT vertexCount)
{
    if (m_Declaration == nullptr)
        return Refuse("%s: no vertex declaration", what);
    for (const D3DVERTEXELEMENT9& element : m_Declaration->Elements())
    {
        if (element.Stream >= 4 || m_Streams[element.Stream].buffer == nullptr)
            return Refuse("%s: stream %u of the declaration is not set", what, element.Stream);
        const Stream& stream = m_Streams[element.Stream];
        if (stream.buffer->IsLocked())
            return Refuse("%s: the buffer of stream %u is locked", what, element.Stream);
        static const uint32_t kTypeBytes[17] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
        // One past the highest vertex read: base 0, first 10 and count 4 give 14, so vertex 13 is
        // the last.
        const int64_t last = int64_t(baseVertex) + firstVertex + vertexCount;
        // Measured to the end of this element in the last vertex, not to a whole stride, so the
        // buffer may stop right there. For 4 vertices with stride 20 and an 8-byte element at
        // offset 12, that is 3 * 20 + 12 + 8 = 80 bytes. The signed 64-bit type lets a negative
        // base take part.
        const int64_t end = int64_t(stream.offset) + (last - 1) * stream.stride + element.Offset + kTypeBytes[std::min<int>(element.Type, 16)];
        if (vertexCount > 0 && end > int64_t(stream.buffer->Description().Size))
            return Refuse("%s: vertices up to %lld of stream %u (stride %u, offset %u) are beyond its %u bytes", what,
                          static_cast<long long>(last), element.Stream, stream.stride, stream.offset, stream.buffer->Description().Size);
    }
    return D3D_OK;
}

namespace
{
// 32-bit FNV-1a, relying on unsigned wrap-around. Empty input gives the starting value and not 0,
// whereas RecordDraw leaves a digest at 0 when it had nothing to hash.
uint32_t Fnv1a(const uint8_t* bytes, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}
}  // namespace

// The last step of the three draw methods. It copies the current bindings and the constants in use
// into a D3D9StandInDraw, traces them, and keeps the copy while recording, so later Set calls do
// not change what a recorded draw shows.
HRESULT StandInDevice::RecordDraw(const char* kind, D3DPRIMITIVETYPE type, UINT primitiveCount, INT baseVertex, UINT first)
{
    if (!m_InScene)
        return Refuse("%s: outside BeginScene/EndScene", kind);
    if (primitiveCount == 0 || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLESTRIP)
        return Refuse("%s: type %u with %u primitives", kind, static_cast<unsigned>(type), primitiveCount);
    D3D9StandInDraw draw;
    draw.kind = kind;
    draw.type = type;
    draw.primitiveCount = primitiveCount;
    draw.renderTarget0 = m_Targets[0];
    draw.vertexShader = static_cast<IDirect3DVertexShader9*>(m_VertexShader);
    draw.pixelShader = static_cast<IDirect3DPixelShader9*>(m_PixelShader);
    draw.declaration = static_cast<IDirect3DVertexDeclaration9*>(m_Declaration);
    for (int i = 0; i < 4; ++i)
    {
        draw.streams[i] = static_cast<IDirect3DVertexBuffer9*>(m_Streams[i].buffer);
        draw.streamOffsets[i] = m_Streams[i].offset;
        draw.streamStrides[i] = m_Streams[i].stride;
    }
    draw.indices = static_cast<IDirect3DIndexBuffer9*>(m_Indices);
    draw.baseVertex = baseVertex;
    draw.firstVertex = first;
    std::string constants;
    // Just the float registers that the shader's check lists as read are copied, so unrelated
    // constants do not make two equal draws look different.
    if (m_VertexShader != nullptr)
        for (uint32_t reg : m_VertexShader->Check().constantsRead)
        {
            D3D9StandInDraw::Constant c{reg, {m_VertexFloats[reg][0], m_VertexFloats[reg][1], m_VertexFloats[reg][2], m_VertexFloats[reg][3]}};
            draw.vertexConstants.push_back(c);
            char text[96];
            std::snprintf(text, sizeof(text), " c%u=%.9g,%.9g,%.9g,%.9g", reg, c.value[0], c.value[1], c.value[2], c.value[3]);
            constants += text;
        }
    // What the draw reads, by content: the bytes of sampler 0's texture (its top level) and of stream
    // 0, so that a trace tells whether a resource made again (after a reset) holds what it held.
    char contents[96] = "";
    // Hashing whole resources at each draw is slow, so it is done while tracing; otherwise
    // contents stays empty.
    if (DXGIStandInTracing())
    {
        uint32_t textureDigest = 0, streamDigest = 0;
        auto bound = m_Textures.find(0);
        // The type test has to come before the cast to IDirect3DTexture9. Cube and volume textures
        // are not hashed and show as 0.
        if (bound != m_Textures.end() && bound->second != nullptr && bound->second->GetType() == D3DRTYPE_TEXTURE)
        {
            IDirect3DSurface9* level = nullptr;
            IDirect3DTexture9* texture = static_cast<IDirect3DTexture9*>(bound->second);
            if (texture->GetSurfaceLevel(0, &level) == D3D_OK && level != nullptr)
            {
                // This refers to memory inside the surface, so the hash is taken before Release
                // gives back the reference from GetSurfaceLevel.
                const std::vector<uint8_t>& bytes = static_cast<StandInSurface*>(level)->GetImage().bytes;
                textureDigest = Fnv1a(bytes.data(), bytes.size());
                level->Release();
            }
        }
        UINT size = 0;
        if (const uint8_t* bytes = GetD3D9StandInBufferBytes(draw.streams[0], &size))
            streamDigest = Fnv1a(bytes, size);
        std::snprintf(contents, sizeof(contents), " t0=%08x s0=%08x", textureDigest, streamDigest);
    }
    DXGIStandInTrace("d3d9 Draw %s %u %u vs=%s ps=%s decl=%s%s%s", kind, static_cast<unsigned>(type), primitiveCount,
                     Name(draw.vertexShader), Name(draw.pixelShader), Name(draw.declaration), contents, constants.c_str());
    if (gLog.recording)
    {
        // At the limit the older half goes in one step, so the shifting is not repeated for each
        // new draw. Positions of the remaining draws change when this happens.
        if (gLog.draws.size() >= kMaxLoggedCalls)
            gLog.draws.erase(gLog.draws.begin(), gLog.draws.begin() + kMaxLoggedCalls / 2);
        // The move must follow the trace above, which still reads from draw; the line below uses
        // the arguments.
        gLog.draws.push_back(std::move(draw));
    }
    Record("%s %u %u", kind, static_cast<unsigned>(type), primitiveCount);
    return D3D_OK;
}

}  // namespace d3d9standin
