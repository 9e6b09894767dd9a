// The immediate context: its bindings, pipeline state and queries.

#include "Platform/Direct3D11/D3D11StandInDevice.h"

namespace d3d11standin
{
// Holds the pipeline bindings and state that the draw and dispatch recorders of the same class
// copy into their records. Slots that a setter empties or replaces go through Hold, and getters
// hand out an extra reference that the caller releases. SetTargets checks sizes first, then binds,
// then takes the bound resources off the shader-resource slots. Queries run on a counter instead
// of a clock: End stamps and arms a query, and GetData answers "not ready" for a set number of
// polls before it yields the result.
HRESULT StandInContext::QueryInterface(const IID& iid, void** object)
{
    // The out pointer is cleared before the id is compared, so a failed query leaves null in it;
    // only a null out pointer gets E_POINTER.
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // ID3D11DeviceContext2 is withheld when the profile sets noDevice1, so a caller that probes
    // for it sees a runtime without it. The three base ids are answered with the same pointer.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ID3D11DeviceChild) || IsEqualIID(iid, IID_ID3D11DeviceContext) ||
        (IsEqualIID(iid, IID_ID3D11DeviceContext2) && !m_Device.Shared()->profile.noDevice1))
    {
        *object = static_cast<ID3D11DeviceContext2*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// The device comes back with a reference of its own, which the caller must release. A null
// argument is ignored.
void StandInContext::GetDevice(ID3D11Device** device)
{
    if (device)
    {
        *device = &m_Device;
        m_Device.AddRef();
    }
}

// The stage number is an index into the binding arrays. The recorders read 0 as vertex, 1 as
// pixel, 2 as geometry and 5 as compute, so the numbering must stay the same here and there.
void StandInContext::SetShaderResources(UINT stage, UINT start, UINT count, ID3D11ShaderResourceView* const* views)
{
    Guard guard(*this, "SetShaderResources");
    // The last valid slot is 127: start 120 with count 8 reaches 128 and passes, while count 9 is
    // refused before a slot has changed.
    if (stage > 5 || start + count > 128)
        return Refuse("SetShaderResources: stage %u slots %u+%u out of range", stage, start, count);
    // A null array empties the whole range, and a null entry empties just its own slot. Slots
    // outside the range keep their views.
    for (UINT i = 0; i < count; ++i)
        Hold(m_Resources[stage][start + i], views ? views[i] : nullptr);
    DXGIStandInTrace("SetShaderResources %u %u %u", stage, start, count);
}

void StandInContext::SetSamplers(UINT stage, UINT start, UINT count, ID3D11SamplerState* const* samplers)
{
    Guard guard(*this, "SetSamplers");
    // Each stage has 16 sampler slots, so start 15 takes a count of 1 at most.
    if (stage > 5 || start + count > 16)
        return Refuse("SetSamplers: stage %u slots %u+%u out of range", stage, start, count);
    for (UINT i = 0; i < count; ++i)
        Hold(m_Samplers[stage][start + i], samplers ? samplers[i] : nullptr);
    DXGIStandInTrace("SetSamplers %u %u %u", stage, start, count);
}

void StandInContext::SetConstantBuffers(UINT stage, UINT start, UINT count, ID3D11Buffer* const* buffers)
{
    Guard guard(*this, "SetConstantBuffers");
    // Each stage has 14 constant-buffer slots, 0 to 13, the same number that the draw and dispatch
    // records have room for.
    if (stage > 5 || start + count > 14)
        return Refuse("SetConstantBuffers: stage %u slots %u+%u out of range", stage, start, count);
    for (UINT i = 0; i < count; ++i)
        Hold(m_ConstantBuffers[stage][start + i], buffers ? buffers[i] : nullptr);
    DXGIStandInTrace("SetConstantBuffers %u %u %u", stage, start, count);
}

void StandInContext::SetShader(UINT stage, ID3D11DeviceChild* shader)
{
    Guard guard(*this, "SetShader");
    if (stage > 5)
        return Refuse("SetShader: stage %u out of range", stage);
    // A null shader or an object of another class skips the type check. The geometry stage also
    // takes code of another program type when it carries a stream-output declaration, since
    // RunStreamOutput needs just that declaration and the output signature from it.
    if (const StandInShaderCode* code = dynamic_cast<const StandInShaderCode*>(shader))
        if (code->programType != ProgramTypeOfStage(stage) && !(stage == 2 && !code->streamOutput.empty()))
            return Refuse("SetShader: a %s shader on the %s stage", ProgramTypeName(code->programType),
                          ProgramTypeName(ProgramTypeOfStage(stage)));
    Hold(m_Shaders[stage], shader);
    DXGIStandInTrace("SetShader %u", stage);
}

void StandInContext::IASetInputLayout(ID3D11InputLayout* layout)
{
    Guard guard(*this, "IASetInputLayout");
    Hold(m_InputLayout, layout);
    DXGIStandInTrace("IASetInputLayout");
}

void StandInContext::IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides, const UINT* offsets)
{
    Guard guard(*this, "IASetVertexBuffers");
    if (start + count > 32)
        return Refuse("IASetVertexBuffers: slots %u+%u out of range", start, count);
    for (UINT i = 0; i < count; ++i)
    {
        Hold(m_VertexBuffers[start + i], buffers ? buffers[i] : nullptr);
        // FetchVertex reads a vertex at offset + vertex * stride, so these two must change
        // together with the buffer. A missing array counts as zeros, and a zero stride makes every
        // vertex read the same bytes.
        m_VertexStrides[start + i] = strides ? strides[i] : 0;
        m_VertexOffsets[start + i] = offsets ? offsets[i] : 0;
    }
    DXGIStandInTrace("IASetVertexBuffers %u %u", start, count);
}

void StandInContext::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset)
{
    Guard guard(*this, "IASetIndexBuffer");
    // The format matters only with a buffer, so an unbinding call may pass a null buffer with a
    // format such as DXGI_FORMAT_UNKNOWN.
    if (buffer && static_cast<uint32_t>(format) != kIndexFormat16 && static_cast<uint32_t>(format) != kIndexFormat32)
        return Refuse("IASetIndexBuffer: index format %u", static_cast<unsigned>(format));
    Hold(m_IndexBuffer, buffer);
    m_IndexFormat = static_cast<uint32_t>(format);
    m_IndexOffset = offset;
    DXGIStandInTrace("IASetIndexBuffer");
}

void StandInContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    Guard guard(*this, "IASetPrimitiveTopology");
    m_Topology = topology;
    DXGIStandInTrace("IASetPrimitiveTopology %u", static_cast<unsigned>(topology));
}

void StandInContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth)
{
    Guard guard(*this, "OMSetRenderTargets");
    // SetTargets is shared with the call that also binds unordered views, so its refusals carry
    // the name OMSetRenderTargets for both.
    SetTargets(count, views, depth);
}

void StandInContext::OMSetRenderTargetsAndUnorderedAccessViews(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth,
                                                               UINT uavStart, UINT uavCount, ID3D11UnorderedAccessView* const* uavs,
                                                               const UINT*)
{
    Guard guard(*this, "OMSetRenderTargetsAndUnorderedAccessViews");
    SetTargets(count, views, depth);
    // These eight slots belong to the output stage and are separate from m_ComputeUnorderedViews,
    // which CSSetUnorderedAccessViews fills.
    if (uavStart + uavCount > 8)
        return Refuse("OMSetRenderTargetsAndUnorderedAccessViews: slots %u+%u out of range", uavStart, uavCount);
    for (UINT i = 0; i < uavCount; ++i)
        Hold(m_UnorderedViews[uavStart + i], uavs ? uavs[i] : nullptr);
}

void StandInContext::CSSetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView* const* views, const UINT* initialCounts)
{
    Guard guard(*this, "CSSetUnorderedAccessViews");
    // Feature level 11.0 has 8 unordered-view slots, 11.1 has 64.
    const UINT slots = m_Device.Shared()->featureLevel >= D3D_FEATURE_LEVEL_11_1 ? 64 : 8;
    if (m_Device.Shared()->featureLevel < D3D_FEATURE_LEVEL_11_0)
        return Refuse("CSSetUnorderedAccessViews: needs feature level 11.0");
    // On an 11.0 device start 7 with count 1 still fits and start 8 does not. An 11.1 device goes
    // on to slot 63, though a dispatch record copies the first eight.
    if (start + count > slots)
        return Refuse("CSSetUnorderedAccessViews: slots %u+%u out of range (%u slots)", start, count, slots);
    for (UINT i = 0; i < count; ++i)
    {
        ID3D11UnorderedAccessView* view = views ? views[i] : nullptr;
        Hold(m_ComputeUnorderedViews[start + i], view);
        // An initial count of 0xFFFFFFFF keeps the counter the view already has. Another value is
        // stored only for a buffer view made with the append or counter flag, as other views have
        // no counter.
        if (view && initialCounts && initialCounts[i] != 0xFFFFFFFFu)
        {
            StandInUAV* uav = static_cast<StandInUAV*>(view);
            if (uav->Description().Buffer.Flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER))
                uav->counter = initialCounts[i];
        }
    }
    DXGIStandInTrace("CSSetUnorderedAccessViews %u %u", start, count);
}

void StandInContext::SOSetTargets(UINT count, ID3D11Buffer* const* buffers, const UINT* offsets)
{
    Guard guard(*this, "SOSetTargets");
    if (count > 4)
        return Refuse("SOSetTargets: %u targets (at most 4)", count);
    // The buffers are checked in a pass of their own, so a refused call leaves the four targets
    // and their offsets as they were.
    for (UINT i = 0; i < count; ++i)
        if (buffers && buffers[i])
        {
            ResourceMemory* memory = MemoryOf(buffers[i]);
            if (memory == nullptr || !(memory->bind & D3D11_BIND_STREAM_OUTPUT))
                return Refuse("SOSetTargets: buffer %u is not bound for stream output", i);
        }
    // All four slots are written on every call, and those past count become null with offset 0. A
    // call with count 0 therefore turns stream output off, which Record needs before it will
    // rasterise a draw.
    for (UINT i = 0; i < 4; ++i)
    {
        Hold(m_StreamOutTargets[i], i < count && buffers ? buffers[i] : nullptr);
        m_StreamOutOffsets[i] = i < count && offsets ? offsets[i] : 0;
    }
    DXGIStandInTrace("SOSetTargets %u%s", count, count && buffers && buffers[0] ? "" : " null");
}

void StandInContext::GetShader(UINT stage, ID3D11DeviceChild** shader)
{
    Guard guard(*this, "GetShader");
    // A stage above 5 yields null here rather than a refusal.
    if (shader == nullptr)
        return;
    *shader = stage < 6 ? m_Shaders[stage] : nullptr;
    if (*shader)
        (*shader)->AddRef();
}

void StandInContext::GetShaderResources(UINT stage, UINT start, UINT count, ID3D11ShaderResourceView** views)
{
    Guard guard(*this, "GetShaderResources");
    if (stage > 5 || start + count > 128 || views == nullptr)
        return Refuse("GetShaderResources: stage %u slots %u+%u out of range", stage, start, count);
    // The slot is written to the caller's array first and tested after, so empty slots come back
    // as null and only bound views gain a reference.
    for (UINT i = 0; i < count; ++i)
        if ((views[i] = m_Resources[stage][start + i]) != nullptr)
            views[i]->AddRef();
}

void StandInContext::IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* topology)
{
    Guard guard(*this, "IAGetPrimitiveTopology");
    if (topology)
        *topology = static_cast<D3D11_PRIMITIVE_TOPOLOGY>(m_Topology);
}

void StandInContext::OMGetDepthStencilState(ID3D11DepthStencilState** state, UINT* stencilRef)
{
    Guard guard(*this, "OMGetDepthStencilState");
    // The state and the reference value can be asked for separately. With no state bound the
    // caller gets null and owes no release.
    if (state && (*state = m_DepthStencilState) != nullptr)
        m_DepthStencilState->AddRef();
    if (stencilRef)
        *stencilRef = m_StencilRef;
}

void StandInContext::OMSetBlendState(ID3D11BlendState* state, const float*, UINT sampleMask)
{
    Guard guard(*this, "OMSetBlendState");
    // Only the state object is kept for the draw records; the sample mask goes no further than the
    // trace line.
    Hold(m_BlendState, state);
    DXGIStandInTrace("OMSetBlendState %s mask=0x%x", state ? "state" : "null", sampleMask);
}

void StandInContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef)
{
    Guard guard(*this, "OMSetDepthStencilState");
    Hold(m_DepthStencilState, state);
    m_StencilRef = stencilRef;
    DXGIStandInTrace("OMSetDepthStencilState %s ref=%u", state ? "state" : "null", stencilRef);
}

void StandInContext::RSSetState(ID3D11RasterizerState* state)
{
    Guard guard(*this, "RSSetState");
    Hold(m_RasterizerState, state);
    DXGIStandInTrace("RSSetState %s", state ? "state" : "null");
}

void StandInContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports)
{
    Guard guard(*this, "RSSetViewports");
    if (count > 16 || (count && viewports == nullptr))
        return Refuse("RSSetViewports: %u viewports", count);
    // Only the first viewport is kept, as the records and the rasteriser use one. Count 0 leaves
    // an empty viewport, inside which no pixel is drawn.
    m_Viewport = count ? viewports[0] : D3D11_VIEWPORT{};
    DXGIStandInTrace("RSSetViewports %u (%g,%g %gx%g)", count, m_Viewport.TopLeftX, m_Viewport.TopLeftY, m_Viewport.Width,
                     m_Viewport.Height);
}

void StandInContext::RSSetScissorRects(UINT count, const RECT* rects)
{
    Guard guard(*this, "RSSetScissorRects");
    if (count > 16 || (count && rects == nullptr))
        return Refuse("RSSetScissorRects: %u rectangles", count);
    // As with viewports, the first rectangle stands for the call. It limits drawing only while the
    // bound rasterizer state enables scissoring.
    m_Scissor = count ? rects[0] : RECT{};
    DXGIStandInTrace("RSSetScissorRects %u", count);
}

void StandInContext::Begin(ID3D11Query* query)
{
    Guard guard(*this, "Begin");
    // Begin leaves the query unchanged; it is End that makes a query readable.
    if (query == nullptr)
        return Refuse("Begin: no query");
    DXGIStandInTrace("Begin query");
}

void StandInContext::End(ID3D11Query* query)
{
    Guard guard(*this, "End");
    StandInQuery* q = query ? dynamic_cast<StandInQuery*>(query) : nullptr;
    if (q == nullptr)
        return Refuse("End: no query");
    q->ended = true;
    // Every End restarts the wait. With a latency of 2, two GetData calls answer S_FALSE and the
    // third gives the result. The stamp grows by one with each End on this context, so stamps keep
    // the order of the End calls.
    q->pollsLeft = m_QueryLatency;
    q->stamp = ++m_Clock;
    DXGIStandInTrace("End query %u", static_cast<unsigned>(q->m_Desc.Query));
}

HRESULT StandInContext::GetData(ID3D11Query* query, void* data, UINT size, UINT)
{
    Guard guard(*this, "GetData");
    StandInQuery* q = query ? dynamic_cast<StandInQuery*>(query) : nullptr;
    // A query that was never ended gets an error instead of S_FALSE, so a caller that polls until
    // the data is ready does not wait forever.
    if (q == nullptr || !q->ended)
    {
        Refuse("GetData: query not issued");
        return DXGI_ERROR_INVALID_CALL;
    }
    DXGIStandInTrace("GetData query %u", static_cast<unsigned>(q->m_Desc.Query));
    // Polls are counted, not time, and a call with a null data pointer counts as one too.
    if (q->pollsLeft > 0)
    {
        --q->pollsLeft;
        return S_FALSE;
    }
    // An event answers a 4-byte BOOL, a disjoint query a 64-bit frequency with a BOOL padded to 16
    // bytes, and the others one 64-bit value.
    const UINT needed = q->m_Desc.Query == D3D11_QUERY_EVENT ? 4 : q->m_Desc.Query == D3D11_QUERY_TIMESTAMP_DISJOINT ? 16 : 8;
    if (data != nullptr)
    {
        if (size != needed)
        {
            Refuse("GetData: %u bytes for a query that answers %u", size, needed);
            return E_INVALIDARG;
        }
        // Clearing first leaves the disjoint flag FALSE behind the frequency, which marks the
        // timestamps as usable. At 1,000,000 ticks a second, two End calls in a row lie one
        // microsecond apart.
        std::memset(data, 0, size);
        if (q->m_Desc.Query == D3D11_QUERY_EVENT)
            *static_cast<BOOL*>(data) = TRUE;
        else if (q->m_Desc.Query == D3D11_QUERY_TIMESTAMP_DISJOINT)
            *static_cast<uint64_t*>(data) = 1000000;
        else
            *static_cast<uint64_t*>(data) = q->stamp;
    }
    return S_OK;
}

void StandInContext::Flush()
{
    Guard guard(*this, "Flush");
    {
        // The log is global, so it has its own lock; the inner scope gives it up before the trace
        // call.
        std::lock_guard<std::mutex> lock(gLogMutex);
        ++gLog.flushes;
    }
    DXGIStandInTrace("Flush");
}

void StandInContext::ClearState()
{
    Guard guard(*this, "ClearState");
    ClearBindings();
    DXGIStandInTrace("ClearState");
}

void StandInContext::SetTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth)
{
    if (count > 8 || (count && views == nullptr))
        return Refuse("OMSetRenderTargets: %u targets", count);
    // All targets and the depth view must have one size.
    int width = -1, height = -1;
    // The first view with a texture behind it sets the size, and later ones must match it. Sizes
    // are those of the viewed mip: mip 2 of a 1024 x 1024 texture fits a 256 x 256 one at mip 0.
    // Null views and buffers pass.
    auto checkSize = [&](ID3D11View* view, UINT mip) {
        if (view == nullptr)
            return true;
        ID3D11Resource* resource = nullptr;
        view->GetResource(&resource);
        ResourceMemory* memory = MemoryOf(resource);
        bool ok = true;
        if (memory && memory->dimension != D3D11_RESOURCE_DIMENSION_BUFFER && mip < memory->mips)
        {
            // A small side shifts down to 0, as in 5 >> 3, but a mip is never smaller than one
            // texel.
            const int w = static_cast<int>(std::max(1u, memory->width >> mip));
            const int h = static_cast<int>(std::max(1u, memory->height >> mip));
            if (width < 0)
            {
                width = w;
                height = h;
            }
            ok = w == width && h == height;
        }
        // GetResource added a reference, which must be given back whether or not the sizes match.
        if (resource)
            resource->Release();
        return ok;
    };
    for (UINT i = 0; i < count; ++i)
    {
        StandInRTV* rtv = views[i] ? dynamic_cast<StandInRTV*>(views[i]) : nullptr;
        if (!checkSize(views[i], rtv ? rtv->Description().Range.MostDetailedMip : 0))
            return Refuse("OMSetRenderTargets: targets of different sizes");
    }
    StandInDSV* dsv = depth ? dynamic_cast<StandInDSV*>(depth) : nullptr;
    if (!checkSize(depth, dsv ? dsv->Description().Range.MostDetailedMip : 0))
        return Refuse("OMSetRenderTargets: depth view of another size than the targets");
    // Reached only after every size check has passed, so a refused call keeps the old targets.
    // Slots past count are emptied.
    for (UINT i = 0; i < 8; ++i)
        Hold(m_Targets[i], i < count ? views[i] : nullptr);
    Hold(m_DepthTarget, depth);
    m_TargetCount = count;
    // A resource bound for output is taken off every shader-resource slot (the runtime's hazard rule).
    for (auto& stage : m_Resources)
        for (ID3D11ShaderResourceView*& slot : stage)
        {
            if (slot == nullptr)
                continue;
            // The comparison is by resource and not by subresource, so a view of mip 1 is also
            // taken off when mip 0 is the target.
            ID3D11Resource* resource = static_cast<StandInSRV*>(slot)->Target();
            bool bound = false;
            for (UINT i = 0; i < count; ++i)
                bound |= m_Targets[i] && static_cast<StandInRTV*>(m_Targets[i])->Target() == resource;
            bound |= m_DepthTarget && static_cast<StandInDSV*>(m_DepthTarget)->Target() == resource;
            if (bound)
            {
                // The slot owns a reference, so it is released before the pointer is cleared.
                slot->Release();
                slot = nullptr;
            }
        }
    DXGIStandInTrace("OMSetRenderTargets %u%s", count, depth ? " +depth" : "");
}

void StandInContext::ClearBindings()
{
    // The type argument is spelled out in these calls because it cannot be deduced from a bare
    // nullptr.
    for (auto& stage : m_Resources)
        for (auto*& slot : stage)
            Hold<ID3D11ShaderResourceView>(slot, nullptr);
    for (auto& stage : m_Samplers)
        for (auto*& slot : stage)
            Hold<ID3D11SamplerState>(slot, nullptr);
    for (auto& stage : m_ConstantBuffers)
        for (auto*& slot : stage)
            Hold<ID3D11Buffer>(slot, nullptr);
    for (auto*& shader : m_Shaders)
        Hold<ID3D11DeviceChild>(shader, nullptr);
    for (auto*& buffer : m_VertexBuffers)
        Hold<ID3D11Buffer>(buffer, nullptr);
    for (auto*& target : m_Targets)
        Hold<ID3D11RenderTargetView>(target, nullptr);
    for (auto*& view : m_UnorderedViews)
        Hold<ID3D11UnorderedAccessView>(view, nullptr);
    for (auto*& view : m_ComputeUnorderedViews)
        Hold<ID3D11UnorderedAccessView>(view, nullptr);
    for (auto*& buffer : m_StreamOutTargets)
        Hold<ID3D11Buffer>(buffer, nullptr);
    Hold<ID3D11Buffer>(m_IndexBuffer, nullptr);
    Hold<ID3D11InputLayout>(m_InputLayout, nullptr);
    Hold<ID3D11DepthStencilView>(m_DepthTarget, nullptr);
    Hold<ID3D11BlendState>(m_BlendState, nullptr);
    Hold<ID3D11DepthStencilState>(m_DepthStencilState, nullptr);
    Hold<ID3D11RasterizerState>(m_RasterizerState, nullptr);
    // With an undefined topology neither RunStreamOutput nor RasteriseIntoSwapChain goes ahead
    // until a new one is set.
    m_Topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    m_TargetCount = 0;
    m_StencilRef = 0;
    m_Viewport = D3D11_VIEWPORT{};
}

}  // namespace d3d11standin
