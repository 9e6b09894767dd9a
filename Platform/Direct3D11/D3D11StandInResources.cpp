// Buffers and textures: the device's making of them and what becomes of a texture's bytes.

#include "Platform/Direct3D11/D3D11StandInDevice.h"

namespace d3d11standin
{
// Where textures go when they are destroyed: the folder QORVA_D3D11_TEXTURE_DUMP names, where a named
// 2D texture that is not a target leaves its bytes (every subresource in order) as "<name>.bin", so
// that a test of a whole player run can read what its uploads wrote. Nothing without the variable.
void DumpTextureBytes(const std::string& name, const ResourceMemory& memory)
{
    // Read on each call, so an unset or empty variable turns the dump off before any file is
    // touched.
    const char* folder = std::getenv("QORVA_D3D11_TEXTURE_DUMP");
    // The name becomes part of a file path, so one with a slash or backslash is passed over and
    // the file stays directly inside the folder. The size limit is 4 << 20 = 4,194,304 bytes; a
    // texture of exactly that size is still written.
    if (folder == nullptr || *folder == 0 || name.empty() || memory.tiled || memory.bytes.size() > (4u << 20) ||
        (memory.bind & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL)) || name.find_first_of("/\\") != std::string::npos)
        return;
    const std::string path = std::string(folder) + "/" + name + ".bin";
    // Binary mode keeps the bytes exact on platforms that translate line ends. It also truncates,
    // so when two textures share a name the file holds the one dumped last.
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(memory.bytes.data(), 1, memory.bytes.size(), file);
        std::fclose(file);
    }
}

// The cast is checked at run time: a resource object without a ResourceMemory part gives null,
// just as a null pointer does, so callers have to test the result.
ResourceMemory* MemoryOf(ID3D11Resource* resource)
{
    return resource ? dynamic_cast<ResourceMemory*>(resource) : nullptr;
}

// All checks on the description come before the buffer object exists, so those refusals have
// nothing to release. Structured buffers, tile pools and unordered access are refused on the spot
// with their own message; the other rules only clear a flag that is reported once at the end.
HRESULT StandInDevice::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** buffer)
{
    CountCall("CreateBuffer");
    // Cleared before the first check, so the caller holds null after any refusal.
    if (buffer)
        *buffer = nullptr;
    // Sizes run from 1 byte to 128 << 20 = 134,217,728 bytes inclusive. The zero test also keeps
    // an empty buffer away from the copy further down.
    if (desc == nullptr || desc->ByteWidth == 0 || desc->ByteWidth > (128u << 20))
    {
        Refuse("CreateBuffer: size %u", desc ? desc->ByteWidth : 0);
        return E_INVALIDARG;
    }
    const bool cpuWrite = (desc->CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) != 0;
    const bool cpuRead = (desc->CPUAccessFlags & D3D11_CPU_ACCESS_READ) != 0;
    // Collects the failures that share the general usage message. It must not return early here,
    // since the structured and tile pool tests below give a more exact reason for the same
    // description.
    bool ok = true;
    switch (desc->Usage)
    {
        case D3D11_USAGE_DEFAULT: ok = desc->CPUAccessFlags == 0; break;
        // Immutable contents can't be written after creation, so the initial data is required
        // here.
        case D3D11_USAGE_IMMUTABLE: ok = desc->CPUAccessFlags == 0 && data != nullptr; break;
        // CPU write access is required and read access is refused. The GPU may not write such a
        // buffer either, hence no unordered access or stream output.
        case D3D11_USAGE_DYNAMIC: ok = cpuWrite && !cpuRead && !(desc->BindFlags & (D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_STREAM_OUTPUT)); break;
        // A staging buffer is only a copy source or destination: it has no pipeline binding, and
        // needs at least one kind of CPU access to be of use.
        case D3D11_USAGE_STAGING: ok = desc->BindFlags == 0 && (cpuRead || cpuWrite); break;
        default: ok = false;
    }
    // Constants are laid out in 16-byte registers: 32 bytes pass, 20 bytes fail. The second test
    // compares the whole flag word, so constant binding can't be combined with any other binding.
    if ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) && ((desc->ByteWidth % 16) != 0 || desc->BindFlags != D3D11_BIND_CONSTANT_BUFFER))
        ok = false;
    // Structured, raw and indirect-argument buffers, and unordered access (feature level 11.0 on).
    const UINT structured = desc->MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED;
    const UINT raw = desc->MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    // Structured excludes both raw views and indirect arguments. The stride must be a multiple of
    // 4 from 4 to 2048 and divide the size: stride 12 fits 120 bytes (10 elements), but 100 bytes
    // leave a remainder of 4 and are refused. The zero stride test has to come before the modulo,
    // which would otherwise divide by zero.
    if (structured &&
        (raw || (desc->MiscFlags & D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) || desc->StructureByteStride == 0 ||
         desc->StructureByteStride > 2048 || (desc->StructureByteStride % 4) != 0 || (desc->ByteWidth % desc->StructureByteStride) != 0))
    {
        Refuse("CreateBuffer: structured buffer of %u bytes with stride %u and misc 0x%x", desc->ByteWidth, desc->StructureByteStride,
               desc->MiscFlags);
        return E_INVALIDARG;
    }
    // A raw buffer is reached through a view, so it needs at least one of the two bindings that
    // allow views of this kind.
    if (raw && !(desc->BindFlags & (D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS)))
        ok = false;
    if (desc->MiscFlags & D3D11_RESOURCE_MISC_TILE_POOL)
    {
        // Both conditions are needed: the adapter profile must offer a tier and the device must
        // run at level 11.0 or above. The same pair guards tiled textures in CreateTextureChecked.
        if (m_Shared->profile.tiledResourcesTier == 0 || m_Shared->featureLevel < D3D_FEATURE_LEVEL_11_0)
        {
            Refuse("CreateBuffer: tile pools are not supported by this adapter");
            return E_INVALIDARG;
        }
        // The tile pool flag must be the only misc flag. With 65,536-byte tiles, 131,072 bytes
        // make a pool of two tiles, while 100,000 bytes are refused.
        if (desc->MiscFlags != D3D11_RESOURCE_MISC_TILE_POOL || desc->Usage != D3D11_USAGE_DEFAULT || desc->BindFlags != 0 ||
            desc->CPUAccessFlags != 0 || data != nullptr || desc->ByteWidth % D3D11_TILED_RESOURCE_TILE_SIZE_IN_BYTES != 0)
        {
            Refuse("CreateBuffer: a tile pool of %u bytes needs default usage, no binding, no data and whole 64 KiB tiles", desc->ByteWidth);
            return E_INVALIDARG;
        }
    }
    if ((desc->BindFlags & D3D11_BIND_UNORDERED_ACCESS) && m_Shared->featureLevel < D3D_FEATURE_LEVEL_11_0)
    {
        Refuse("CreateBuffer: unordered access needs feature level 11.0");
        return E_INVALIDARG;
    }
    if (!ok)
    {
        Refuse("CreateBuffer: usage %u with CPU access 0x%x and bind 0x%x", static_cast<unsigned>(desc->Usage), desc->CPUAccessFlags,
               desc->BindFlags);
        return E_INVALIDARG;
    }
    // Without an output pointer the call only validates: S_FALSE says the description passed and
    // nothing was made.
    if (buffer == nullptr)
        return S_FALSE;
    StandInBuffer* made = new StandInBuffer(m_Shared);
    made->desc = *desc;
    made->dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    made->width = desc->ByteWidth;
    made->usage = desc->Usage;
    made->bind = desc->BindFlags;
    made->cpu = desc->CPUAccessFlags;
    made->misc = desc->MiscFlags;
    // A stride given for a buffer that isn't structured is dropped here, although the stored
    // description keeps it. Code that asks whether the buffer is structured can test this field
    // for zero.
    made->stride = structured ? desc->StructureByteStride : 0;
    // Layout runs after the fields are filled in and before the first byte is written. The texture
    // makers below follow the same order.
    made->Layout();
    if (data != nullptr)
    {
        if (data->pSysMem == nullptr)
        {
            // The object hasn't been handed out yet, so this release gives up the reference held
            // here and the caller's pointer stays null.
            made->Release();
            Refuse("CreateBuffer: initial data without bytes");
            return E_INVALIDARG;
        }
        // A buffer is one run of bytes, so the pitches in the initial data are ignored. The
        // caller's memory must hold at least ByteWidth bytes.
        std::memcpy(made->Data(0), data->pSysMem, desc->ByteWidth);
    }
    DXGIStandInTrace("CreateBuffer %u bytes usage=%u bind=0x%x", desc->ByteWidth, static_cast<unsigned>(desc->Usage), desc->BindFlags);
    *buffer = made;
    return S_OK;
}

// Does the checking and building for CreateTexture2D. The output pointer is written without a
// test, so it must not be null. On success the caller owns the reference it receives; on failure
// it gets null and E_INVALIDARG.
HRESULT StandInDevice::CreateTextureChecked(const D3D11_TEXTURE2D_DESC& desc, const D3D11_SUBRESOURCE_DATA* data, StandInTexture2D** out)
{
    *out = nullptr;
    const UINT maxSize = MaxTextureSizeForLevel(m_Shared->featureLevel);
    const bool cube = (desc.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    // Cube faces have their own limit only below level 10.0: 4096 at level 9.3 and 512 under that.
    // From 10.0 on they share the 2D limit.
    const UINT maxCube = m_Shared->featureLevel >= D3D_FEATURE_LEVEL_10_0 ? maxSize : m_Shared->featureLevel >= D3D_FEATURE_LEVEL_9_3 ? 4096 : 512;
    // Holds the first rule broken, and null means the description passed. The chain below stops at
    // its first match, so the order of the tests decides which reason is reported.
    const char* refusal = nullptr;
    // Filled in by StandardTileShape inside the chain's tiled test, which calls it last and only
    // for tiled textures. They are meaningful only under the tiled flag, where they are read again
    // after the checks.
    UINT tileWidth = 0, tileHeight = 0;
    const UINT fullMips = FullMipCount(desc.Width, desc.Height, 1);
    const bool cpuWrite = (desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) != 0;
    const bool cpuRead = (desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ) != 0;
    // Later tests lean on earlier ones. An array size of 0 gets past the cube test, since 0 % 6 is
    // 0, and is caught by the array size test after it; 12 slices make two cubes and 8 are
    // refused. A mip count of 0 passes on purpose, because it asks for the full chain.
    if (desc.Width == 0 || desc.Height == 0 || desc.Width > maxSize || desc.Height > maxSize)
        refusal = "size outside the feature level's limits";
    else if (cube && (desc.Width > maxCube || desc.Width != desc.Height || desc.ArraySize % 6 != 0))
        refusal = "cube map size or face count";
    else if (desc.ArraySize == 0 || desc.ArraySize > 2048 || (m_Shared->featureLevel < D3D_FEATURE_LEVEL_10_0 && desc.ArraySize > 1 && !cube))
        refusal = "array size";
    else if (!FormatSupported(*m_Shared, desc.Format))
        refusal = "format not supported";
    else if (desc.MipLevels > fullMips)
        refusal = "more mips than the size allows";
    else if (desc.SampleDesc.Count == 0 || !SampleCountSupported(desc.SampleDesc.Count) || desc.SampleDesc.Quality != 0)
        refusal = "sample count not supported";
    else if (desc.SampleDesc.Count > 1 && (desc.MipLevels != 1 || DXGIFormatIsBlockCompressed(desc.Format) || desc.Usage != D3D11_USAGE_DEFAULT))
        refusal = "multisampled textures have one mip, an uncompressed format and default usage";
    else if ((desc.BindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_UNORDERED_ACCESS)) &&
             DXGIFormatIsBlockCompressed(desc.Format))
        refusal = "block-compressed formats are not render or depth targets";
    else if ((desc.BindFlags & D3D11_BIND_DEPTH_STENCIL) && DepthFamily(desc.Format) == 0)
        refusal = "depth binding needs a depth format";
    else if ((desc.BindFlags & D3D11_BIND_RENDER_TARGET) && (desc.BindFlags & D3D11_BIND_DEPTH_STENCIL))
        refusal = "render target and depth binding together";
    else if (DXGIFormatIsDepth(desc.Format) && (desc.BindFlags & D3D11_BIND_SHADER_RESOURCE))
        refusal = "a depth format cannot be read by shaders (use its typeless format)";
    else if ((desc.MiscFlags & D3D11_RESOURCE_MISC_TILED) &&
             (m_Shared->profile.tiledResourcesTier == 0 || m_Shared->featureLevel < D3D_FEATURE_LEVEL_11_0))
        refusal = "tiled resources are not supported by this adapter";
    else if ((desc.MiscFlags & D3D11_RESOURCE_MISC_TILED) &&
             (desc.Usage != D3D11_USAGE_DEFAULT || desc.CPUAccessFlags != 0 || data != nullptr || desc.SampleDesc.Count != 1 ||
              desc.MiscFlags != D3D11_RESOURCE_MISC_TILED || !StandardTileShape(desc.Format, &tileWidth, &tileHeight)))
        refusal = "tiled textures have default usage, no initial data, one sample and a tileable format";
    else if ((desc.MiscFlags & D3D11_RESOURCE_MISC_TILED) && desc.BindFlags != D3D11_BIND_SHADER_RESOURCE)
        refusal = "the in-memory runtime's tiled textures are bound for shader reading only";
    else if ((desc.MiscFlags & D3D11_RESOURCE_MISC_GDI_COMPATIBLE) &&
             (desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM && desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM_SRGB && desc.Format != 88 && desc.Format != 90))
        refusal = "GDI compatible textures are BGRA";
    else
        switch (desc.Usage)
        {
            case D3D11_USAGE_DEFAULT:
                if (desc.CPUAccessFlags != 0)
                    refusal = "default usage with CPU access";
                break;
            case D3D11_USAGE_IMMUTABLE:
                if (desc.CPUAccessFlags != 0 || data == nullptr)
                    refusal = "immutable usage needs initial data and no CPU access";
                break;
            case D3D11_USAGE_DYNAMIC:
                // The mask leaves any binding other than shader reading, so no binding at all is
                // accepted too. A mip count of 0 is refused here, because it would mean a full
                // chain rather than one mip.
                if (!cpuWrite || cpuRead || desc.MipLevels != 1 || desc.ArraySize != 1 ||
                    (desc.BindFlags & ~static_cast<UINT>(D3D11_BIND_SHADER_RESOURCE)) != 0)
                    refusal = "dynamic usage needs CPU write only, one mip, one slice, shader binding only";
                break;
            case D3D11_USAGE_STAGING:
                if (desc.BindFlags != 0 || (!cpuRead && !cpuWrite))
                    refusal = "staging usage needs CPU access and no binding";
                break;
            default: refusal = "unknown usage";
        }
    if (refusal != nullptr)
    {
        Refuse("CreateTexture2D %ux%u mips=%u slices=%u format=%u samples=%u usage=%u: %s", desc.Width, desc.Height, desc.MipLevels,
               desc.ArraySize, static_cast<unsigned>(desc.Format), desc.SampleDesc.Count, static_cast<unsigned>(desc.Usage), refusal);
        return E_INVALIDARG;
    }
    StandInTexture2D* made = new StandInTexture2D(m_Shared);
    made->desc = desc;
    // From here on 0 is replaced by the real count, so the stored description, the mip field and
    // the tile computation agree.
    made->desc.MipLevels = desc.MipLevels == 0 ? fullMips : desc.MipLevels;
    made->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    made->format = desc.Format;
    made->width = desc.Width;
    made->height = desc.Height;
    made->mips = made->desc.MipLevels;
    made->arraySize = desc.ArraySize;
    made->samples = desc.SampleDesc.Count;
    made->usage = desc.Usage;
    made->bind = desc.BindFlags;
    made->cpu = desc.CPUAccessFlags;
    made->misc = desc.MiscFlags;
    // Set before Layout, which has to see that the texture is tiled. The standard mip count is
    // worked out from the resolved mip count, as the caller's may be 0.
    if (desc.MiscFlags & D3D11_RESOURCE_MISC_TILED)
    {
        made->tiled = true;
        made->tileWidth = tileWidth;
        made->tileHeight = tileHeight;
        made->standardMips = StandardMipCount(desc.Width, desc.Height, made->mips, tileWidth, tileHeight, m_Shared->profile.tiledResourcesTier);
    }
    made->Layout();
    // The sample test comes first, so Fill is never called on a multisampled texture: initial data
    // for one is refused outright. Both cases share one message.
    if (data != nullptr && (made->samples > 1 || !made->Fill(data)))
    {
        made->Release();
        Refuse("CreateTexture2D: initial data missing bytes or pitches too small");
        return E_INVALIDARG;
    }
    DXGIStandInTrace("CreateTexture2D %ux%u mips=%u slices=%u format=%u samples=%u usage=%u bind=0x%x", desc.Width, desc.Height,
                     made->mips, desc.ArraySize, static_cast<unsigned>(desc.Format), desc.SampleDesc.Count,
                     static_cast<unsigned>(desc.Usage), desc.BindFlags);
    *out = made;
    return S_OK;
}

// Adds the call count, the null description check and the handling of an absent output pointer to
// CreateTextureChecked.
HRESULT StandInDevice::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture)
{
    CountCall("CreateTexture2D");
    if (texture)
        *texture = nullptr;
    if (desc == nullptr)
    {
        Refuse("CreateTexture2D: no description");
        return E_INVALIDARG;
    }
    StandInTexture2D* made = nullptr;
    const HRESULT hr = CreateTextureChecked(*desc, data, &made);
    if (hr < 0)
        return hr;
    // Unlike CreateBuffer, a call without an output pointer has already built and filled the
    // texture by now. The initial data is thus checked as well, and the object is released again.
    if (texture == nullptr)
    {
        made->Release();
        return S_FALSE;
    }
    *texture = made;
    return S_OK;
}

HRESULT StandInDevice::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture3D** texture)
{
    CountCall("CreateTexture3D");
    if (texture)
        *texture = nullptr;
    // One limit holds for all three sides: 2048 from level 10.0 on, 256 below it.
    const UINT maxSize = m_Shared->featureLevel >= D3D_FEATURE_LEVEL_10_0 ? 2048 : 256;
    // The null test must stay first, since each later test reads the description. The full mip
    // count takes the depth into account too. Every failure here gives the same message, without
    // naming the rule.
    if (desc == nullptr || desc->Width == 0 || desc->Height == 0 || desc->Depth == 0 || desc->Width > maxSize || desc->Height > maxSize ||
        desc->Depth > maxSize || !FormatSupported(*m_Shared, desc->Format) || desc->MipLevels > FullMipCount(desc->Width, desc->Height, desc->Depth) ||
        (desc->Usage == D3D11_USAGE_IMMUTABLE && data == nullptr) || (desc->Usage == D3D11_USAGE_DEFAULT && desc->CPUAccessFlags != 0) ||
        (desc->Usage == D3D11_USAGE_STAGING && desc->BindFlags != 0) || (desc->BindFlags & D3D11_BIND_DEPTH_STENCIL))
    {
        Refuse("CreateTexture3D: description refused");
        return E_INVALIDARG;
    }
    StandInTexture3D* made = new StandInTexture3D(m_Shared);
    made->desc = *desc;
    made->desc.MipLevels = desc->MipLevels == 0 ? FullMipCount(desc->Width, desc->Height, desc->Depth) : desc->MipLevels;
    made->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    made->format = desc->Format;
    made->width = desc->Width;
    made->height = desc->Height;
    made->depth = desc->Depth;
    made->mips = made->desc.MipLevels;
    made->usage = desc->Usage;
    made->bind = desc->BindFlags;
    made->cpu = desc->CPUAccessFlags;
    made->misc = desc->MiscFlags;
    made->Layout();
    if (data != nullptr && !made->Fill(data))
    {
        made->Release();
        Refuse("CreateTexture3D: initial data missing bytes");
        return E_INVALIDARG;
    }
    DXGIStandInTrace("CreateTexture3D %ux%ux%u mips=%u format=%u", desc->Width, desc->Height, desc->Depth, made->mips,
                     static_cast<unsigned>(desc->Format));
    // The object is complete at this point, so a call that only validates has to release it.
    if (texture == nullptr)
    {
        made->Release();
        return S_FALSE;
    }
    *texture = made;
    return S_OK;
}
}  // namespace d3d11standin
