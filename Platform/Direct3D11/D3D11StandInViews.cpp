// Views: the device's checks of their descriptions and their making.

#include "Platform/Direct3D11/D3D11StandInDevice.h"

namespace d3d11standin
{
namespace
{
// Checks a view's mip and slice range against its resource; fills a default range for a missing description.
bool CheckViewRange(const ResourceMemory& memory, D3D11_VIEW_RANGE& range, bool mipRange)
{
    // Of the four kinds of view, PrepareView passes mipRange as true for shader resource views
    // alone. The others name a single mip, so their MipLevels is neither read nor filled in.
    if (mipRange)
    {
        // Both 0 and 0xFFFFFFFF ask for the remaining mips: with 5 mips and a first mip of 2 the
        // count becomes 3. The std::min stops the subtraction from wrapping when the first mip is
        // past the end. The count is then 0, and the next test refuses the view because of its
        // first mip.
        if (range.MipLevels == 0xFFFFFFFFu || range.MipLevels == 0)
            range.MipLevels = memory.mips - std::min(memory.mips, range.MostDetailedMip);
        if (range.MostDetailedMip >= memory.mips || range.MostDetailedMip + range.MipLevels > memory.mips)
            return false;
    }
    else if (range.MostDetailedMip >= memory.mips)
        return false;
    // A 3D texture is sliced by the depth of the chosen mip, not by an array size: 16 deep at mip
    // 2 leaves 4 slices, and small mips never drop below 1. The mip has been checked against the
    // resource by now, so the shift stays within the mip chain.
    const UINT slices = memory.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? std::max(1u, memory.depth >> range.MostDetailedMip)
                                                                             : memory.arraySize;
    // The same convention as for mips: 0 or all ones means the slices from the first one on. A
    // first slice past the end gives a size of 0, and the return below refuses it by its first
    // comparison.
    if (range.ArraySize == 0 || range.ArraySize == 0xFFFFFFFFu)
        range.ArraySize = slices - std::min(slices, range.FirstArraySlice);
    return range.FirstArraySlice < slices && range.FirstArraySlice + range.ArraySize <= slices;
}

// The kind letter says which view is being made: 'S' shader resource, 'U' unordered access, 'R'
// render target, 'D' depth-stencil. It is needed because depth-stencil dimensions are numbered
// differently from the others, so the same number can mean another shape.
bool ViewDimensionFits(const ResourceMemory& memory, UINT dimension, char kind)
{
    const bool ms = memory.samples > 1;
    if (memory.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        return dimension == 1;
    if (memory.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
        return kind == 'D' ? false : dimension == 8;
    // Depth views are settled here, before the shared numbers below are reached. A 4, for example,
    // is an array for a depth view but a plain 2D texture for the other kinds.
    if (kind == 'D')
        return ms ? (dimension == D3D11_DSV_DIMENSION_TEXTURE2DMS || dimension == D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY)
                  : (dimension == D3D11_DSV_DIMENSION_TEXTURE2D || dimension == D3D11_DSV_DIMENSION_TEXTURE2DARRAY);
    // Only shader resource views can see a texture as a cube, and only when it is single-sampled
    // and was created with the cube flag.
    if (dimension == D3D11_SRV_DIMENSION_TEXTURECUBE || dimension == D3D11_SRV_DIMENSION_TEXTURECUBEARRAY)
        return kind == 'S' && !ms && (memory.misc & D3D11_RESOURCE_MISC_TEXTURECUBE);
    // The sample count must match the dimension, the array size need not. A plain view of an array
    // texture passes here, and so does an array view of a texture with one slice.
    return ms ? (dimension == 6 || dimension == 7) : (dimension == 4 || dimension == 5);
}

// Chooses the dimension for a texture view made without a description. It covers the whole
// resource where it can, and PrepareView still runs the result through ViewDimensionFits like one
// given by the caller.
UINT DefaultTextureDimension(const ResourceMemory& memory, char kind)
{
    if (memory.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        return 1;
    if (memory.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
        return 8;
    const bool array = memory.arraySize > 1;
    if (kind == 'D')
        return memory.samples > 1 ? (array ? 6 : 5) : (array ? 4 : 3);
    // A cube-flagged texture is seen as a cube by default: 6 slices give the single cube, 12 give
    // the cube array. Other kinds of view fall through and get the plain or array number.
    if (kind == 'S' && (memory.misc & D3D11_RESOURCE_MISC_TEXTURECUBE))
        return memory.arraySize > 6 ? 10 : 9;
    return memory.samples > 1 ? (array ? 7 : 6) : (array ? 5 : 4);
}

// A buffer view: structured buffers take format UNKNOWN and their stride, raw views R32_TYPELESS over a
// buffer that allows them, typed views a format of their own; the element range lies in the buffer,
// and only unordered views of structured buffers have append or counter flags.
template <class Desc>
bool CheckBufferView(const ResourceMemory& memory, bool described, Desc& desc, char kind, const char* call)
{
    // Without a description, desc holds zeroed elements and a format copied from the buffer, so
    // there is no element range to check. That is why this test comes first.
    if (!described)
    {
        Refuse("%s: a buffer view needs a description", call);
        return false;
    }
    const bool extended = kind == 'S' && desc.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX;
    if (desc.ViewDimension != 1 && !extended)
    {
        Refuse("%s: view dimension %u on a buffer", call, desc.ViewDimension);
        return false;
    }
    const UINT flags = desc.Buffer.Flags;
    // The raw flag of a shader resource view counts only with the extended buffer dimension. With
    // the plain buffer dimension the flags are not looked at, and the view is checked as
    // structured or typed.
    const bool raw = (kind == 'U' && (flags & D3D11_BUFFER_UAV_FLAG_RAW)) || (extended && (flags & D3D11_BUFFEREX_SRV_FLAG_RAW));
    const bool structured = (memory.misc & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0;
    UINT elementSize = 0;
    // Raw is tested before structured, so a raw view of a structured buffer is judged by the raw
    // rules. Each branch that passes sets elementSize in bytes, which the range check at the end
    // relies on.
    if (raw)
    {
        if (desc.Format != DXGI_FORMAT_R32_TYPELESS || !(memory.misc & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS))
        {
            Refuse("%s: a raw view needs R32_TYPELESS over a buffer that allows raw views", call);
            return false;
        }
        elementSize = 4;
    }
    else if (structured)
    {
        if (desc.Format != DXGI_FORMAT_UNKNOWN)
        {
            Refuse("%s: a structured buffer's view has format %u (UNKNOWN expected)", call, static_cast<unsigned>(desc.Format));
            return false;
        }
        elementSize = memory.stride;
    }
    else
    {
        // Formats under 8 bits per element are refused along with unknown and typeless ones. Their
        // size would divide down to 0 bytes, and the range check below would then let through any
        // number of elements.
        if (desc.Format == DXGI_FORMAT_UNKNOWN || IsTypeless(desc.Format) || DXGIFormatBitsPerElement(desc.Format) < 8)
        {
            Refuse("%s: a typed buffer view needs a typed format (got %u)", call, static_cast<unsigned>(desc.Format));
            return false;
        }
        elementSize = static_cast<UINT>(DXGIFormatBitsPerElement(desc.Format) / 8);
    }
    if (kind == 'U' && (flags & (D3D11_BUFFER_UAV_FLAG_APPEND | D3D11_BUFFER_UAV_FLAG_COUNTER)) && !structured)
    {
        Refuse("%s: append and counter views need a structured buffer", call);
        return false;
    }
    // The sum and the product are taken in 64 bits, so large first or count values cannot wrap
    // back into the buffer. With 16-byte elements, 1+4 ends at byte 80 and is refused for a
    // 64-byte buffer, while 0+4 ends exactly at 64 and fits.
    const uint64_t end = (static_cast<uint64_t>(desc.Buffer.FirstElement) + desc.Buffer.NumElements) * elementSize;
    if (desc.Buffer.NumElements == 0 || end > memory.width)
    {
        Refuse("%s: elements %u+%u of %u bytes outside the %u-byte buffer", call, desc.Buffer.FirstElement, desc.Buffer.NumElements,
               elementSize, memory.width);
        return false;
    }
    return true;
}

// The checks shared by the four view-creating methods. The caller's description, or a default one,
// is copied into desc and its open ranges are resolved there, so the view object is built from
// final values. On false the reason has already been reported through Refuse, and desc must not be
// used.
template <class Desc>
bool PrepareView(ResourceMemory* memory, const Desc* given, Desc& desc, char kind, UINT bindNeeded, const char* call)
{
    if (memory == nullptr)
    {
        Refuse("%s: no resource", call);
        return false;
    }
    if ((memory->bind & bindNeeded) == 0)
    {
        Refuse("%s: the resource is not bound for this view (bind 0x%x)", call, memory->bind);
        return false;
    }
    if (given)
        desc = *given;
    else
    {
        // Zeroing is what makes the default view cover everything: CheckViewRange reads a mip
        // count or slice count of 0 as all that remain.
        std::memset(&desc, 0, sizeof(desc));
        desc.Format = memory->format;
        desc.ViewDimension = DefaultTextureDimension(*memory, kind);
        // A typeless format does not say how its bits are to be read, and a default view would
        // only copy it. Buffers are left to the buffer branch below.
        if (IsTypeless(memory->format) && memory->dimension != D3D11_RESOURCE_DIMENSION_BUFFER)
        {
            Refuse("%s: a typeless resource needs a view description", call);
            return false;
        }
    }
    if (memory->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        // Chosen at compile time from the description type. Types with a Buffer member have their
        // elements checked; the others cannot name that member at all, so the call must not be
        // compiled for them.
        if constexpr (requires { desc.Buffer; })
            return CheckBufferView(*memory, given != nullptr, desc, kind, call);
        desc.ViewDimension = 1;
        return true;
    }
    // The view may read the texels in another format of the same family, such as UNORM_SRGB over
    // an R8G8B8A8_TYPELESS texture. The view's own format must be a typed one, even when the
    // description was given.
    if (!FormatsCompatible(desc.Format, memory->format) || IsTypeless(desc.Format))
    {
        Refuse("%s: view format %u does not fit the resource's %u", call, static_cast<unsigned>(desc.Format),
               static_cast<unsigned>(memory->format));
        return false;
    }
    if (!ViewDimensionFits(*memory, desc.ViewDimension, kind))
    {
        Refuse("%s: view dimension %u does not fit the resource", call, desc.ViewDimension);
        return false;
    }
    // A reference, so the slices forced below and the defaults from CheckViewRange end up in desc
    // itself.
    D3D11_VIEW_RANGE& range = desc.Range;
    const bool single = desc.ViewDimension == 3 || desc.ViewDimension == 4 || desc.ViewDimension == 6 || desc.ViewDimension == 5;
    // These dimensions have no slice fields for a shader resource view. Whatever the caller left
    // in the range is replaced by slice 0 alone instead of being refused.
    if (kind == 'S' && (desc.ViewDimension == 4 || desc.ViewDimension == 6 || desc.ViewDimension == 8))
    {
        range.FirstArraySlice = 0;
        range.ArraySize = desc.ViewDimension == 8 ? 1 : 1;
    }
    // A single cube is the first six slices. A cube array does not come through here and keeps the
    // caller's range.
    if (kind == 'S' && desc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURECUBE)
    {
        range.FirstArraySlice = 0;
        range.ArraySize = 6;
    }
    // Render target and unordered views of dimension 4 or 6 see slice 0 alone, while 5 is an array
    // and keeps its range. For a depth view 4 is the array number, hence its exception. A 3D
    // texture, dimension 8, also keeps its range, which then selects depth slices.
    if (kind != 'S' && single && !(kind == 'D' && desc.ViewDimension == 4) && desc.ViewDimension != 5)
    {
        range.FirstArraySlice = 0;
        range.ArraySize = 1;
    }
    if (memory->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D && kind == 'S')
    {
        range.FirstArraySlice = 0;
        range.ArraySize = 1;
    }
    if (!CheckViewRange(*memory, range, kind == 'S'))
    {
        Refuse("%s: mip %u (+%u) or slices %u+%u outside the resource", call, range.MostDetailedMip, range.MipLevels, range.FirstArraySlice,
               range.ArraySize);
        return false;
    }
    return true;
}
}  // namespace

// The pattern of the four methods: clear the output, check, then create. The view is built from
// the completed desc, never from the caller's own structure.
HRESULT StandInDevice::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* given,
                                                ID3D11ShaderResourceView** view)
{
    CountCall("CreateShaderResourceView");
    // Cleared before any check can fail, so a refused call does not leave an old pointer in the
    // caller's variable.
    if (view)
        *view = nullptr;
    D3D11_SHADER_RESOURCE_VIEW_DESC desc;
    if (!PrepareView(MemoryOf(resource), given, desc, 'S', D3D11_BIND_SHADER_RESOURCE, "CreateShaderResourceView"))
        return E_INVALIDARG;
    // With no place to put a view, the call is a pure check: the description has passed, S_FALSE
    // says so, and no object is made.
    if (view == nullptr)
        return S_FALSE;
    *view = new StandInSRV(m_Shared, resource, desc, IID_ID3D11ShaderResourceView);
    DXGIStandInTrace("CreateShaderResourceView format=%u dimension=%u", static_cast<unsigned>(desc.Format), desc.ViewDimension);
    return S_OK;
}

HRESULT StandInDevice::CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* given,
                                                 ID3D11UnorderedAccessView** view)
{
    CountCall("CreateUnorderedAccessView");
    if (view)
        *view = nullptr;
    // Tested before the resource and description are looked at, so below 11.0 the refusal names
    // the feature level whatever else is wrong.
    if (m_Shared->featureLevel < D3D_FEATURE_LEVEL_11_0)
    {
        Refuse("CreateUnorderedAccessView: needs feature level 11.0");
        return E_INVALIDARG;
    }
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc;
    if (!PrepareView(MemoryOf(resource), given, desc, 'U', D3D11_BIND_UNORDERED_ACCESS, "CreateUnorderedAccessView"))
        return E_INVALIDARG;
    if (view == nullptr)
        return S_FALSE;
    *view = new StandInUAV(m_Shared, resource, desc, IID_ID3D11UnorderedAccessView);
    DXGIStandInTrace("CreateUnorderedAccessView");
    return S_OK;
}

HRESULT StandInDevice::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* given,
                                              ID3D11RenderTargetView** view)
{
    CountCall("CreateRenderTargetView");
    if (view)
        *view = nullptr;
    D3D11_RENDER_TARGET_VIEW_DESC desc;
    if (!PrepareView(MemoryOf(resource), given, desc, 'R', D3D11_BIND_RENDER_TARGET, "CreateRenderTargetView"))
        return E_INVALIDARG;
    if (view == nullptr)
        return S_FALSE;
    *view = new StandInRTV(m_Shared, resource, desc, IID_ID3D11RenderTargetView);
    // Logged from desc after PrepareView, so a view made without a description shows the format,
    // dimension, mip and slice it really got.
    DXGIStandInTrace("CreateRenderTargetView format=%u dimension=%u mip=%u slice=%u", static_cast<unsigned>(desc.Format), desc.ViewDimension,
                     desc.Range.MostDetailedMip, desc.Range.FirstArraySlice);
    return S_OK;
}

HRESULT StandInDevice::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* given,
                                              ID3D11DepthStencilView** view)
{
    CountCall("CreateDepthStencilView");
    if (view)
        *view = nullptr;
    D3D11_DEPTH_STENCIL_VIEW_DESC desc;
    if (!PrepareView(MemoryOf(resource), given, desc, 'D', D3D11_BIND_DEPTH_STENCIL, "CreateDepthStencilView"))
        return E_INVALIDARG;
    // PrepareView only matches the view's format to the resource's family, so the depth test is
    // made here. It reads the completed desc, which also covers a format taken over from the
    // resource, and it comes before the null output test so that check-only calls are held to it
    // too.
    if (!DXGIFormatIsDepth(desc.Format))
    {
        Refuse("CreateDepthStencilView: format %u is not a depth format", static_cast<unsigned>(desc.Format));
        return E_INVALIDARG;
    }
    if (view == nullptr)
        return S_FALSE;
    *view = new StandInDSV(m_Shared, resource, desc, IID_ID3D11DepthStencilView);
    DXGIStandInTrace("CreateDepthStencilView format=%u", static_cast<unsigned>(desc.Format));
    return S_OK;
}
}  // namespace d3d11standin
