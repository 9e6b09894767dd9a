// The device: its making, interfaces, tiling, format and feature support, and its swap-chain buffers.

#include "Platform/Direct3D11/D3D11StandInDevice.h"

namespace d3d11standin
{
// ---------------------------------------------------------------------------------------------
// The device

StandInDevice::StandInDevice(const DXGIAdapterProfile& profile, IDXGIAdapter* adapter, uint32_t level, UINT flags)
    : m_Shared(std::make_shared<DeviceShared>()), m_Adapter(adapter), m_Flags(flags)
{
    // Children reach the device through this block by a pointer that is not counted, so they do
    // not keep the device alive. Child::GetDevice reads it under the mutex and gets null once the
    // device is gone.
    m_Shared->device = this;
    m_Shared->featureLevel = level;
    m_Shared->profile = profile;
    // The adapter is optional. This reference pairs with the Release in the destructor; without an
    // adapter the DXGI face answers adapter requests with DXGI_ERROR_NOT_FOUND.
    if (m_Adapter)
        m_Adapter->AddRef();
    // The context forwards its reference count to this device, so a counted reference here would
    // make the device hold itself alive. It is owned by plain new and delete instead.
    m_Context = new StandInContext(*this);
}

StandInDevice::~StandInDevice()
{
    // This runs the context's ClearBindings while the shared block and the adapter are still in
    // place. Calling Release on the context would not free it, as that only lowers this device's
    // count.
    delete m_Context;
    {
        // Child::GetDevice takes the same mutex, so it reads either the pointer or null. The inner
        // scope drops the lock before the adapter is released.
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        m_Shared->device = nullptr;
    }
    if (m_Adapter)
        m_Adapter->Release();
}

// Both faces forward here, so a request for IUnknown takes the same branch whichever of the three
// objects is asked. COM's identity rule depends on that.
HRESULT StandInDevice::QueryInterface(const IID& iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // The profile's noDevice1 hides ID3D11Device1 and ID3D11Device2 together: a caller probing for
    // either gets E_NOINTERFACE and a null pointer.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ID3D11Device) ||
        ((IsEqualIID(iid, IID_ID3D11Device1) || IsEqualIID(iid, IID_ID3D11Device2)) && !m_Shared->profile.noDevice1))
        return Give(object);
    // The face is a member of the device, not a base, so its own address is returned while the
    // reference is counted on the device that contains it.
    if (IsEqualIID(iid, IID_IDXGIDevice) || IsEqualIID(iid, IID_IDXGIObject))
    {
        *object = static_cast<IDXGIDevice*>(&m_DXGIFace);
        AddRef();
        return S_OK;
    }
    if (IsEqualIID(iid, IID_IDXGIBufferSource))
    {
        *object = static_cast<IDXGIBufferSource*>(&m_BufferFace);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

void StandInDevice::GetImmediateContext(ID3D11DeviceContext** context)
{
    if (context == nullptr)
        return;
    *context = m_Context;
    // The count raised is the device's, so a caller that keeps only the context still keeps the
    // device alive.
    m_Context->AddRef();
}

// Each output is optional and filled on its own. A resource without tiled memory gives zeros and a
// tiling count of 0, since the call has no way to return an error.
void StandInDevice::GetResourceTiling(ID3D11Resource* resource, UINT* tilesForResource, D3D11_PACKED_MIP_DESC* packedMips,
                                      D3D11_TILE_SHAPE* tileShape, UINT* tilingCount, UINT firstTiling, D3D11_SUBRESOURCE_TILING* tilings)
{
    CountCall("GetResourceTiling");
    ResourceMemory* memory = MemoryOf(resource);
    const bool tiled = memory && memory->tiled;
    if (tilesForResource)
        *tilesForResource = tiled ? static_cast<UINT>(memory->tileMap.size()) : 0;
    if (packedMips)
    {
        *packedMips = D3D11_PACKED_MIP_DESC{};
        if (tiled)
        {
            // The packed mips are the tail after the standard ones: with 10 mips of which 7 are
            // standard, NumPackedMips is 3.
            packedMips->NumStandardMips = static_cast<uint8_t>(memory->standardMips);
            packedMips->NumPackedMips = static_cast<uint8_t>(memory->mips - memory->standardMips);
            packedMips->NumTilesForPackedMips = memory->packedTiles;
            // firstTile has an entry past those of the subresources, at index Count(), which holds
            // where the packed tiles start.
            packedMips->StartTileIndexInOverallResource = memory->firstTile[memory->Count()];
        }
    }
    if (tileShape)
        *tileShape = tiled ? D3D11_TILE_SHAPE{memory->tileWidth, memory->tileHeight, 1} : D3D11_TILE_SHAPE{};
    if (tilingCount == nullptr)
        return;
    // The comparison comes first so that the unsigned subtraction cannot wrap: with 6
    // subresources, firstTiling 4 leaves 2 and firstTiling 9 leaves 0.
    const UINT available = tiled && firstTiling < memory->Count() ? memory->Count() - firstTiling : 0;
    const UINT count = std::min(*tilingCount, available);
    for (UINT i = 0; i < count && tilings; ++i)
    {
        // Subresources run through the mips of one slice before the next: with 3 mips, subresource
        // 4 is mip 1 of slice 1. Tile counts below round up, so a width of 300 is 150 at mip 1 and
        // needs (150 + 127) / 128 = 2 tiles of width 128. The max keeps a mip that shifts down to
        // 0 at one texel, hence one tile.
        const UINT sub = firstTiling + i, mip = sub % memory->mips;
        if (memory->IsPackedSubresource(sub))
            tilings[i] = D3D11_SUBRESOURCE_TILING{0, 0, 0, D3D11_PACKED_TILE};
        else
            tilings[i] = D3D11_SUBRESOURCE_TILING{(std::max(1u, memory->width >> mip) + memory->tileWidth - 1) / memory->tileWidth,
                                                  static_cast<uint16_t>((std::max(1u, memory->height >> mip) + memory->tileHeight - 1) /
                                                                        memory->tileHeight),
                                                  1, memory->firstTile[sub]};
    }
    *tilingCount = count;
    DXGIStandInTrace("GetResourceTiling %s", tiled ? "tiled" : "not tiled");
}

HRESULT StandInDevice::CheckFormatSupport(DXGI_FORMAT format, UINT* support)
{
    CountCall("CheckFormatSupport");
    if (support == nullptr)
        return E_INVALIDARG;
    *support = 0;
    // An unsupported format fails here with no bits set, while CheckMultisampleQualityLevels
    // reports a known but unsupported format as success with zero levels.
    if (!FormatSupported(*m_Shared, format))
        return E_FAIL;
    UINT bits = 0;
    if (DXGIFormatIsDepth(format))
        bits |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;
    else
    {
        bits |= D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_TEXTURE3D | D3D11_FORMAT_SUPPORT_TEXTURECUBE;
        if (!DXGIFormatIsBlockCompressed(format) && !IsTypeless(format))
            bits |= D3D11_FORMAT_SUPPORT_RENDER_TARGET;
    }
    // The bit needs a renderable or depth format and a profile that lists sample counts. It does
    // not tell which counts work; those are asked for one at a time below.
    if ((bits & (D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_DEPTH_STENCIL)) && !m_Shared->profile.sampleCounts.empty())
        bits |= D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET;
    *support = bits;
    return S_OK;
}

HRESULT StandInDevice::CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT samples, UINT* levels)
{
    CountCall("CheckMultisampleQualityLevels");
    if (levels == nullptr)
        return E_INVALIDARG;
    *levels = 0;
    if (!FormatKnown(format) || samples == 0 || samples > 32)
        return E_INVALIDARG;
    const bool renderable = FormatSupported(*m_Shared, format) && !DXGIFormatIsBlockCompressed(format);
    // An unsupported count is not an error, so callers must read the level and not just the
    // result. One level means that quality 0 is the only choice.
    if (renderable && SampleCountSupported(samples))
        *levels = 1;
    return S_OK;
}

HRESULT StandInDevice::CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size)
{
    CountCall("CheckFeatureSupport");
    if (data == nullptr)
        return E_INVALIDARG;
    switch (feature)
    {
        case D3D11_FEATURE_D3D11_OPTIONS:
            // The size must match exactly, which ties the untyped pointer to the structure before
            // it is cast and written. The other cases keep the same rule.
            if (size != sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS))
                return E_INVALIDARG;
            static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS*>(data)->OutputMergerLogicOp = m_Shared->profile.logicOps ? TRUE : FALSE;
            return S_OK;
        case D3D11_FEATURE_D3D11_OPTIONS1:
            if (size != sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS1))
                return E_INVALIDARG;
            static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS1*>(data)->TiledResourcesTier = static_cast<UINT>(m_Shared->profile.tiledResourcesTier);
            return S_OK;
        case D3D11_FEATURE_D3D11_OPTIONS3:
            if (size != sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS3))
                return E_INVALIDARG;
            static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS3*>(data)->VPAndRTArrayIndexFromAnyShaderFeedingRasterizer =
                m_Shared->profile.renderTargetArrayIndexFromAnyStage ? TRUE : FALSE;
            return S_OK;
        default:
            return E_INVALIDARG;
    }
}

HRESULT StandInDevice::BufferFace::CreateSwapChainBuffer(UINT width, UINT height, DXGI_FORMAT format, UINT samples, UINT arraySize,
                                                         UINT usage, IUnknown** texture)
{
    if (texture == nullptr)
        return E_POINTER;
    *texture = nullptr;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = arraySize;
    desc.Format = format;
    desc.SampleDesc = {samples, 0};
    desc.Usage = D3D11_USAGE_DEFAULT;
    // Buffers can always be render targets; reading them in a shader has to be requested through
    // the usage flags.
    desc.BindFlags = D3D11_BIND_RENDER_TARGET | ((usage & DXGI_USAGE_SHADER_INPUT) ? static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE) : 0u);
    StandInTexture2D* made = nullptr;
    const HRESULT hr = m_Owner.CreateTextureChecked(desc, nullptr, &made);
    if (hr < 0)
        return DXGI_ERROR_INVALID_CALL;
    made->swapChainBuffer = true;
    *texture = static_cast<ID3D11Texture2D*>(made);
    return S_OK;
}

// The output is tightly packed RGBA, so rgba must have room for width * height * 4 bytes whatever
// the texture's own row pitch is.
HRESULT StandInDevice::BufferFace::ReadSwapChainBuffer(IUnknown* texture, UINT slice, uint8_t* rgba)
{
    ID3D11Texture2D* as2D = nullptr;
    if (texture == nullptr || rgba == nullptr || texture->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&as2D)) < 0)
        return E_INVALIDARG;
    StandInTexture2D* tex = static_cast<StandInTexture2D*>(as2D);
    HRESULT hr = S_OK;
    // The error is stored, not returned at once, because the reference taken by QueryInterface
    // still has to be released at the end.
    if (slice >= tex->arraySize)
        hr = E_INVALIDARG;
    else
    {
        const uint32_t format = tex->format;
        // Comparing typeless families lets the UNORM and SRGB variants of a layout take the same
        // path.
        const bool bgra = DXGIFormatTypelessFamily(format) == DXGI_FORMAT_B8G8R8A8_TYPELESS;
        const bool rgba8 = DXGIFormatTypelessFamily(format) == DXGI_FORMAT_R8G8B8A8_TYPELESS;
        const uint8_t* data = tex->Data(D3D11CalcSubresource(0, slice, tex->mips));
        const UINT pitch = tex->subresources[0].rowPitch;
        for (UINT y = 0; y < tex->height; ++y)
            for (UINT x = 0; x < tex->width; ++x)
            {
                // Formats outside the two 8-bit families come out as opaque black, and the call
                // still succeeds.
                uint8_t pixel[4] = {0, 0, 0, 255};
                if (rgba8 || bgra)
                {
                    // The samples of a pixel lie side by side: with 4 samples, pixel 3 starts 3 *
                    // 4 * 4 = 48 bytes into its row. A failed average sets the error but the loop
                    // goes on, so every pixel is still written.
                    if (!AverageSamples(format, data + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4 * tex->samples, tex->samples,
                                        pixel))
                        hr = E_INVALIDARG;
                    if (bgra)
                        std::swap(pixel[0], pixel[2]);
                }
                std::memcpy(rgba + (static_cast<size_t>(y) * tex->width + x) * 4, pixel, 4);
            }
    }
    as2D->Release();
    return hr;
}
}  // namespace d3d11standin
