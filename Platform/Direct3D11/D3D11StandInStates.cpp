// State objects (shared by description) and queries.

#include "Platform/Direct3D11/D3D11StandInDevice.h"

namespace d3d11standin
{
// Returns one object per distinct description: the key is the kind byte followed by the raw bytes
// of desc, so two descriptions share an object only if every byte agrees. The return value is
// S_FALSE for an object that existed, S_OK for a new one, and the callers turn both into S_OK. Out
// is written only on success and must not be null, which is why each caller handles its own null
// pointer first.
template <class Object, class Interface, class Desc>
HRESULT StandInDevice::FindOrMakeState(uint8_t kind, const Desc& desc, Interface** out)
{
    std::vector<uint8_t> key(1 + sizeof(Desc));
    // The kind keeps the families apart in the one map: 1 for blend, 2 for depth-stencil, 3 for
    // rasterizer and 4 for sampler states. A kind must stay tied to one Object and Interface pair,
    // because the cast on a hit relies on it.
    key[0] = kind;
    std::memcpy(key.data() + 1, &desc, sizeof(Desc));
    // Held from the lookup to the insertion, so two threads asking for the same description cannot
    // both miss and make two objects.
    std::lock_guard<std::mutex> lock(m_Shared->mutex);
    auto it = m_Shared->states.find(key);
    if (it != m_Shared->states.end())
    {
        Object* found = static_cast<Object*>(static_cast<Interface*>(it->second));
        // The caller gets a reference of its own, taken while the mutex is still held.
        found->AddRefLocked();
        *out = found;
        return S_FALSE;
    }
    // The count walks the whole map, but only on a miss. With 4096 objects of a kind present, a
    // description already in the map is still served, while a new one is refused.
    size_t sameKind = 0;
    for (const auto& entry : m_Shared->states)
        sameKind += entry.first[0] == kind;
    if (sameKind >= 4096)
    {
        Refuse("state objects: 4096 of one kind exist already");
        return E_OUTOFMEMORY;
    }
    Object* made = new Object(m_Shared, desc, key);
    m_Shared->states[key] = static_cast<Interface*>(made);
    *out = made;
    return S_OK;
}

namespace
{
// A disabled target passes whatever its factors and operations hold, so a zeroed entry is valid.
// With blending on, factors must lie in 1 to 19 and operations in 1 to 5, so a zero in one of them
// is refused.
bool BlendTargetValid(BOOL enable, UINT src, UINT dst, UINT op, UINT srcA, UINT dstA, UINT opA)
{
    if (!enable)
        return true;
    auto factor = [](UINT f) { return f >= 1 && f <= 19; };
    auto operation = [](UINT o) { return o >= 1 && o <= 5; };
    return factor(src) && factor(dst) && factor(srcA) && factor(dstA) && operation(op) && operation(opA);
}
}  // namespace

HRESULT StandInDevice::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state)
{
    CountCall("CreateBlendState");
    if (state)
        *state = nullptr;
    if (desc == nullptr)
    {
        Refuse("CreateBlendState: no description");
        return E_INVALIDARG;
    }
    D3D11_BLEND_DESC1 desc1{};
    // Any nonzero BOOL becomes 1. Without this, a 1 and a 5 would mean the same but give different
    // key bytes and so separate objects.
    desc1.AlphaToCoverageEnable = desc->AlphaToCoverageEnable ? TRUE : FALSE;
    desc1.IndependentBlendEnable = desc->IndependentBlendEnable ? TRUE : FALSE;
    for (int i = 0; i < 8; ++i)
    {
        // With independent blending off, entry 0 is read for all eight targets. Whatever the
        // caller left in entries 1 to 7 is neither checked nor part of the key.
        const D3D11_RENDER_TARGET_BLEND_DESC& s = desc->RenderTarget[desc->IndependentBlendEnable ? i : 0];
        if (!BlendTargetValid(s.BlendEnable, s.SrcBlend, s.DestBlend, s.BlendOp, s.SrcBlendAlpha, s.DestBlendAlpha, s.BlendOpAlpha))
        {
            Refuse("CreateBlendState: target %d has a bad factor or operation", i);
            return E_INVALIDARG;
        }
        D3D11_RENDER_TARGET_BLEND_DESC1& d = desc1.RenderTarget[i];
        d.BlendEnable = s.BlendEnable ? TRUE : FALSE;
        // Factors and operations of a disabled target stay zero, so descriptions that differ only
        // in these unused values lead to the same object.
        if (d.BlendEnable)
        {
            d.SrcBlend = s.SrcBlend;
            d.DestBlend = s.DestBlend;
            d.BlendOp = s.BlendOp;
            d.SrcBlendAlpha = s.SrcBlendAlpha;
            d.DestBlendAlpha = s.DestBlendAlpha;
            d.BlendOpAlpha = s.BlendOpAlpha;
        }
        d.RenderTargetWriteMask = s.RenderTargetWriteMask;
    }
    // Comes after the checks, so a call without an output pointer works as a validity test:
    // S_FALSE for a good description, E_INVALIDARG for a bad one.
    if (state == nullptr)
        return S_FALSE;
    ID3D11BlendState1* made = nullptr;
    // Uses the same kind and the same wider description type as CreateBlendState1, so an object
    // made through one call can be returned by the other.
    const HRESULT hr = FindOrMakeState<StandInBlendState, ID3D11BlendState1>(1, desc1, &made);
    if (hr < 0)
        return hr;
    *state = made;
    DXGIStandInTrace("CreateBlendState%s", hr == S_FALSE ? " (existing)" : "");
    return S_OK;
}

HRESULT StandInDevice::CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state)
{
    CountCall("CreateBlendState1");
    if (state)
        *state = nullptr;
    if (desc == nullptr)
    {
        Refuse("CreateBlendState1: no description");
        return E_INVALIDARG;
    }
    D3D11_BLEND_DESC1 copy{};
    copy.AlphaToCoverageEnable = desc->AlphaToCoverageEnable ? TRUE : FALSE;
    copy.IndependentBlendEnable = desc->IndependentBlendEnable ? TRUE : FALSE;
    for (int i = 0; i < 8; ++i)
    {
        const D3D11_RENDER_TARGET_BLEND_DESC1& s = desc->RenderTarget[desc->IndependentBlendEnable ? i : 0];
        // A target may blend or use a logic operation, not both. A logic operation must be 0 to 15
        // and needs the profile's logicOps; with LogicOpEnable off, LogicOp is not looked at.
        if ((s.BlendEnable && s.LogicOpEnable) || (s.LogicOpEnable && (s.LogicOp > 15 || !m_Shared->profile.logicOps)) ||
            !BlendTargetValid(s.BlendEnable, s.SrcBlend, s.DestBlend, s.BlendOp, s.SrcBlendAlpha, s.DestBlendAlpha, s.BlendOpAlpha))
        {
            Refuse("CreateBlendState1: target %d mixes blending and logic operations or uses an unsupported one", i);
            return E_INVALIDARG;
        }
        copy.RenderTarget[i] = s;
        copy.RenderTarget[i].BlendEnable = s.BlendEnable ? TRUE : FALSE;
        copy.RenderTarget[i].LogicOpEnable = s.LogicOpEnable ? TRUE : FALSE;
    }
    if (state == nullptr)
        return S_FALSE;
    ID3D11BlendState1* made = nullptr;
    const HRESULT hr = FindOrMakeState<StandInBlendState, ID3D11BlendState1>(1, copy, &made);
    if (hr < 0)
        return hr;
    *state = made;
    DXGIStandInTrace("CreateBlendState1%s", hr == S_FALSE ? " (existing)" : "");
    return S_OK;
}

HRESULT StandInDevice::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state)
{
    CountCall("CreateDepthStencilState");
    if (state)
        *state = nullptr;
    auto func = [](UINT f) { return f >= 1 && f <= 8; };
    auto op = [](UINT o) { return o >= 1 && o <= 8; };
    auto face = [&](const D3D11_DEPTH_STENCILOP_DESC& f) {
        return func(f.StencilFunc) && op(f.StencilFailOp) && op(f.StencilDepthFailOp) && op(f.StencilPassOp);
    };
    // Fields are checked only when the part that uses them is enabled: with StencilEnable off,
    // both faces may be all zero, and with DepthEnable off, so may DepthFunc. When enabled,
    // functions and operations run from 1 to 8, and the write mask is 0 or 1.
    if (desc == nullptr || (desc->DepthEnable && (!func(desc->DepthFunc) || desc->DepthWriteMask > 1)) ||
        (desc->StencilEnable && (!face(desc->FrontFace) || !face(desc->BackFace))))
    {
        Refuse("CreateDepthStencilState: description refused");
        return E_INVALIDARG;
    }
    D3D11_DEPTH_STENCIL_DESC copy;
    std::memset(&copy, 0, sizeof(copy));
    copy = *desc;
    if (state == nullptr)
        return S_FALSE;
    // The caller's pointer is passed straight through. It was cleared above and is not written on
    // failure, so it stays null when the limit is reached.
    const HRESULT hr = FindOrMakeState<StandInDepthStencilState, ID3D11DepthStencilState>(2, copy, state);
    if (hr < 0)
        return hr;
    DXGIStandInTrace("CreateDepthStencilState%s", hr == S_FALSE ? " (existing)" : "");
    return S_OK;
}

HRESULT StandInDevice::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state)
{
    CountCall("CreateRasterizerState");
    if (state)
        *state = nullptr;
    // A NaN or infinite slope bias is refused along with unknown fill and cull modes; the
    // remaining fields are taken as given.
    if (desc == nullptr || (desc->FillMode != D3D11_FILL_SOLID && desc->FillMode != D3D11_FILL_WIREFRAME) || desc->CullMode < 1 ||
        desc->CullMode > 3 || !std::isfinite(desc->SlopeScaledDepthBias))
    {
        Refuse("CreateRasterizerState: description refused");
        return E_INVALIDARG;
    }
    if (state == nullptr)
        return S_FALSE;
    const HRESULT hr = FindOrMakeState<StandInRasterizerState, ID3D11RasterizerState>(3, *desc, state);
    if (hr < 0)
        return hr;
    DXGIStandInTrace("CreateRasterizerState cull=%u fill=%u%s", static_cast<unsigned>(desc->CullMode), static_cast<unsigned>(desc->FillMode),
                     hr == S_FALSE ? " (existing)" : "");
    return S_OK;
}

HRESULT StandInDevice::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state)
{
    CountCall("CreateSamplerState");
    if (state)
        *state = nullptr;
    // The NaN tests are needed beside the range test, because MinLOD > MaxLOD is false when either
    // is NaN. Equal limits pass. An anisotropy of 0 is refused only for D3D11_FILTER_ANISOTROPIC,
    // and each address mode must be 1 to 5.
    if (desc == nullptr || desc->MaxAnisotropy > 16 || (desc->Filter == D3D11_FILTER_ANISOTROPIC && desc->MaxAnisotropy == 0) ||
        desc->AddressU == 0 || desc->AddressV == 0 || desc->AddressW == 0 || desc->AddressU > 5 || desc->AddressV > 5 || desc->AddressW > 5 ||
        std::isnan(desc->MinLOD) || std::isnan(desc->MaxLOD) || desc->MinLOD > desc->MaxLOD)
    {
        Refuse("CreateSamplerState: description refused");
        return E_INVALIDARG;
    }
    if (state == nullptr)
        return S_FALSE;
    const HRESULT hr = FindOrMakeState<StandInSamplerState, ID3D11SamplerState>(4, *desc, state);
    if (hr < 0)
        return hr;
    DXGIStandInTrace("CreateSamplerState filter=0x%x%s", static_cast<unsigned>(desc->Filter), hr == S_FALSE ? " (existing)" : "");
    return S_OK;
}

HRESULT StandInDevice::CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query)
{
    CountCall("CreateQuery");
    if (query)
        *query = nullptr;
    // Kinds beyond TIMESTAMP_DISJOINT, such as pipeline statistics, are refused, and the two
    // timestamp kinds also depend on the profile. Unlike the state objects, queries are not
    // shared: each successful call with an output pointer makes a new one.
    if (desc == nullptr || desc->Query > D3D11_QUERY_TIMESTAMP_DISJOINT ||
        ((desc->Query == D3D11_QUERY_TIMESTAMP || desc->Query == D3D11_QUERY_TIMESTAMP_DISJOINT) && !m_Shared->profile.timestampQueries))
    {
        Refuse("CreateQuery: query kind %u not available", desc ? static_cast<unsigned>(desc->Query) : 0u);
        return E_INVALIDARG;
    }
    if (query == nullptr)
        return S_FALSE;
    *query = new StandInQuery(m_Shared, *desc);
    DXGIStandInTrace("CreateQuery %u", static_cast<unsigned>(desc->Query));
    return S_OK;
}
}  // namespace d3d11standin
