// The device's making of textures, surfaces, buffers, declarations, shaders and queries.

#include "Platform/Direct3D9/D3D9StandInDevice.h"

namespace d3d9standin
{
// Clears the out pointer, lets CheckTexture judge the request, then builds the object with the
// level count from ChainLevels. CreateVolumeTexture and CreateCubeTexture keep the same order, so
// a refused request leaves the caller with null rather than a stale pointer.
HRESULT StandInDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                     HANDLE*)
{
    if (texture == nullptr)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // A flat texture passes a depth of 1, so the shared check neither sees an empty size nor lets
    // depth lengthen the mip chain.
    const HRESULT hr = CheckTexture("CreateTexture", width, height, 1, levels, usage, format, pool, D3DRTYPE_TEXTURE);
    if (hr != D3D_OK)
        return hr;
    *texture = new StandInTexture(this, width, height, ChainLevels(levels, usage, width, height, 1), usage, format, pool);
    Record("CreateTexture %ux%u levels=%u usage=0x%x format=%u pool=%u -> %s", width, height, (*texture)->GetLevelCount(), usage, format,
           static_cast<unsigned>(pool), Name(*texture));
    return D3D_OK;
}

HRESULT StandInDevice::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DVolumeTexture9** texture, HANDLE*)
{
    if (texture == nullptr)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!(m_Profile.caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP))
        return Refuse("CreateVolumeTexture: the device has no volume textures");
    // The depth counts towards the longest side here, so a 16x16x64 texture may have 7 levels,
    // where 16x16 alone would allow 5.
    const HRESULT hr = CheckTexture("CreateVolumeTexture", width, height, depth, levels, usage, format, pool, D3DRTYPE_VOLUMETEXTURE);
    if (hr != D3D_OK)
        return hr;
    *texture = new StandInVolumeTexture(this, width, height, depth, ChainLevels(levels, usage, width, height, depth), usage, format, pool);
    Record("CreateVolumeTexture %ux%ux%u levels=%u format=%u -> %s", width, height, depth, (*texture)->GetLevelCount(), format, Name(*texture));
    return D3D_OK;
}

HRESULT StandInDevice::CreateCubeTexture(UINT size, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture,
                                         HANDLE*)
{
    if (texture == nullptr)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const HRESULT hr = CheckTexture("CreateCubeTexture", size, size, 1, levels, usage, format, pool, D3DRTYPE_CUBETEXTURE);
    if (hr != D3D_OK)
        return hr;
    *texture = new StandInCubeTexture(this, size, ChainLevels(levels, usage, size, size, 1), usage, format, pool);
    Record("CreateCubeTexture %u levels=%u usage=0x%x format=%u pool=%u -> %s", size, (*texture)->GetLevelCount(), usage, format,
           static_cast<unsigned>(pool), Name(*texture));
    return D3D_OK;
}

HRESULT StandInDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL lockable,
                                          IDirect3DSurface9** surface, HANDLE*)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || !FormatSupported(m_Profile, format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE))
        return Refuse("CreateRenderTarget: %ux%u format %u", width, height, format);
    // A lockable target may have at most 1 sample. If the profile lists 4 samples, a target with 4
    // passes when it is not lockable and is refused when it is.
    if (!SampleCountSupported(samples) || quality != 0 || (lockable && samples > 1))
        return Refuse("CreateRenderTarget: %u samples (quality %u, lockable %d)", samples, quality, lockable);
    // The quality field can be a literal 0 because the test above has let no other value through.
    // The default pool is what StretchRect and GetRenderTargetData later demand of their source.
    const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, samples, 0, width, height};
    *surface = new StandInSurface(this, desc, lockable != 0, true, nullptr, nullptr, true);
    Record("CreateRenderTarget %ux%u format=%u samples=%u -> %s", width, height, format, samples, Name(*surface));
    return D3D_OK;
}

// The unnamed BOOL is Direct3D's discard flag and has no effect here. The surface is made without
// lock access.
HRESULT StandInDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality, BOOL,
                                                 IDirect3DSurface9** surface, HANDLE*)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || !FormatSupported(m_Profile, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE))
        return Refuse("CreateDepthStencilSurface: %ux%u format %u", width, height, format);
    if (!SampleCountSupported(samples) || quality != 0)
        return Refuse("CreateDepthStencilSurface: %u samples", samples);
    const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, samples, 0, width, height};
    *surface = new StandInSurface(this, desc, false, true, nullptr, nullptr, true);
    Record("CreateDepthStencilSurface %ux%u format=%u samples=%u -> %s", width, height, format, samples, Name(*surface));
    return D3D_OK;
}

HRESULT StandInDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface,
                                                   HANDLE*)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || pool == D3DPOOL_MANAGED || !FormatSupported(m_Profile, format, 0, D3DRTYPE_SURFACE) ||
        IsDepthFormat(format))
        return Refuse("CreateOffscreenPlainSurface: %ux%u format %u pool %u", width, height, format, static_cast<unsigned>(pool));
    // Usage stays 0 because this is neither a colour nor a depth target. The constructor's fourth
    // argument follows the pool, matching the true that the two target makers pass for their
    // default-pool surfaces.
    const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, 0, 0, width, height};
    *surface = new StandInSurface(this, desc, true, pool == D3DPOOL_DEFAULT, nullptr, nullptr, true);
    Record("CreateOffscreenPlainSurface %ux%u format=%u pool=%u -> %s", width, height, format, static_cast<unsigned>(pool), Name(*surface));
    return D3D_OK;
}

HRESULT StandInDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, HANDLE*)
{
    if (buffer == nullptr)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    const HRESULT hr = CheckBuffer("CreateVertexBuffer", length, usage, pool);
    if (hr != D3D_OK)
        return hr;
    const D3DVERTEXBUFFER_DESC desc{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
    *buffer = new StandInVertexBuffer(this, desc, "vb");
    Record("CreateVertexBuffer %u usage=0x%x pool=%u -> %s", length, usage, static_cast<unsigned>(pool), Name(*buffer));
    // Default-pool buffers are traced as well as logged. The text can spell out pool=0 because
    // D3DPOOL_DEFAULT has the value 0.
    if (pool == D3DPOOL_DEFAULT)
        DXGIStandInTrace("d3d9 CreateVertexBuffer %u usage=0x%x pool=0 -> %s", length, usage, Name(*buffer));
    return D3D_OK;
}

HRESULT StandInDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer, HANDLE*)
{
    if (buffer == nullptr)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // DrawIndexedPrimitive counts 2 bytes per index for every format other than D3DFMT_INDEX32, so
    // nothing but the two index formats may get into a buffer's description.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        return Refuse("CreateIndexBuffer: format %u", format);
    const HRESULT hr = CheckBuffer("CreateIndexBuffer", length, usage, pool);
    if (hr != D3D_OK)
        return hr;
    const D3DINDEXBUFFER_DESC desc{format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
    *buffer = new StandInIndexBuffer(this, desc, "ib");
    Record("CreateIndexBuffer %u usage=0x%x format=%u pool=%u -> %s", length, usage, format, static_cast<unsigned>(pool), Name(*buffer));
    if (pool == D3DPOOL_DEFAULT)
        DXGIStandInTrace("d3d9 CreateIndexBuffer %u usage=0x%x pool=0 -> %s", length, usage, Name(*buffer));
    return D3D_OK;
}

// The bytecode is checked before an object is made. The result of the check goes into the shader,
// and RecordDraw later reads constantsRead from it to know which registers to log. A null function
// returns before *shader is cleared.
HRESULT StandInDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    if (shader == nullptr || function == nullptr)
        return D3DERR_INVALIDCALL;
    *shader = nullptr;
    D3D9ShaderCheck check;
    std::string error;
    // The caller gives no length with the token pointer, so kMaxShaderTokens is passed as the
    // bound. The version limit comes from the profile's caps.
    if (!CheckD3D9ShaderTokens(function, kMaxShaderTokens, false, m_Profile.caps.VertexShaderVersion, VertexConstantCount(), check, error))
        return Refuse("CreateVertexShader: %s", error.c_str());
    *shader = new StandInVertexShader(this, function, check, false);
    Record("CreateVertexShader 0x%08x %zu tokens -> %s", check.version, check.tokenCount, Name(*shader));
    return D3D_OK;
}

// Works like CreateVertexShader. The true passed to the check and to the constructor marks the
// pixel kind, and the two must agree.
HRESULT StandInDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    if (shader == nullptr || function == nullptr)
        return D3DERR_INVALIDCALL;
    *shader = nullptr;
    D3D9ShaderCheck check;
    std::string error;
    if (!CheckD3D9ShaderTokens(function, kMaxShaderTokens, true, m_Profile.caps.PixelShaderVersion, VertexConstantCount(), check, error))
        return Refuse("CreatePixelShader: %s", error.c_str());
    *shader = new StandInPixelShader(this, function, check, true);
    Record("CreatePixelShader 0x%08x %zu tokens -> %s", check.version, check.tokenCount, Name(*shader));
    return D3D_OK;
}

// The type is tested before the pointer, so a null query asks whether the type is supported: an
// event query answers D3D_OK, a type the profile lacks answers D3DERR_NOTAVAILABLE.
HRESULT StandInDevice::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query)
{
    if (type == D3DQUERYTYPE_TIMESTAMP || type == D3DQUERYTYPE_TIMESTAMPFREQ)
    {
        if (!m_Profile.timestampQueries)
            return D3DERR_NOTAVAILABLE;
    }
    else if (type != D3DQUERYTYPE_EVENT)
        return D3DERR_NOTAVAILABLE;
    if (query == nullptr)
        return D3D_OK;  // a support check
    *query = new StandInQuery(type);
    Record("CreateQuery %u -> %s", static_cast<unsigned>(type), Name(*query));
    return D3D_OK;
}

// Counts 0 and 1 pass on every profile; higher ones must be listed. With 2 and 4 listed, 4 passes
// and 3 does not.
bool StandInDevice::SampleCountSupported(D3DMULTISAMPLE_TYPE samples) const
{
    return samples == 0 || samples == 1 ||
           std::find(m_Profile.sampleCounts.begin(), m_Profile.sampleCounts.end(), samples) != m_Profile.sampleCounts.end();
}

// Turns the requested level count into the number to create. It must run after CheckTexture, since
// a count above the full chain would be returned unchanged here.
UINT StandInDevice::ChainLevels(UINT levels, DWORD usage, UINT width, UINT height, UINT depth) const
{
    if (usage & D3DUSAGE_AUTOGENMIPMAP)
        return 1;
    UINT full = 1;
    // The longest side sets the length. For 256x64x1 the size halves 8 times before it reaches 1,
    // which gives 9 levels; 1x1x1 keeps a single level.
    for (UINT size = std::max({width, height, depth}); size > 1; size >>= 1)
        ++full;
    return levels == 0 ? full : levels;
}

// The rules shared by the three texture makers. The first broken rule decides the message, and no
// texture exists yet, so a refusal leaves nothing to release.
HRESULT StandInDevice::CheckTexture(const char* what, UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    D3DRESOURCETYPE type)
{
    if (width == 0 || height == 0 || depth == 0)
        return Refuse("%s: an empty size", what);
    if (width > m_Profile.caps.MaxTextureWidth || height > m_Profile.caps.MaxTextureHeight)
        return Refuse("%s: %ux%u is above the %ux%u limit", what, width, height, m_Profile.caps.MaxTextureWidth,
                      m_Profile.caps.MaxTextureHeight);
    // Just the two target bits take part in the format question, so dynamic or automatic-mip usage
    // does not change the answer.
    if (!FormatSupported(m_Profile, format, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL), type))
        return Refuse("%s: format %u (usage 0x%x) is not supported", what, format, usage);
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return Refuse("%s: targets live in the default pool", what);
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return Refuse("%s: dynamic textures cannot be managed", what);
    // ChainLevels makes a single level for automatic mips whatever the count, so a larger request
    // is refused here instead of being cut silently.
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && levels > 1)
        return Refuse("%s: automatic mips take 0 or 1 levels", what);
    UINT full = 1;
    // Must count as ChainLevels does. A 64x64 texture has 7 levels, so 7 passes and 8 is refused,
    // while 0 passes as the request for a full chain.
    for (UINT size = std::max({width, height, depth}); size > 1; size >>= 1)
        ++full;
    if (levels > full)
        return Refuse("%s: %u levels for a %ux%ux%u texture", what, levels, width, height, depth);
    if (pool == D3DPOOL_SCRATCH && usage != 0)
        return Refuse("%s: scratch textures take no usage", what);
    return D3D_OK;
}

// Copies the elements up to the end marker, checking each on the way. The list given to the
// declaration leaves the marker out, so it holds real elements alone.
HRESULT StandInDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration)
{
    if (elements == nullptr || declaration == nullptr)
        return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    for (UINT i = 0;; ++i)
    {
        // Tested before elements[i] is read, so an array without an end marker is not read beyond
        // MAXD3DDECLLENGTH entries.
        if (i >= MAXD3DDECLLENGTH)
            return Refuse("CreateVertexDeclaration: no end marker within %u elements", MAXD3DDECLLENGTH);
        const D3DVERTEXELEMENT9& e = elements[i];
        // The marker has to be recognised before the element checks, which would refuse stream
        // 0xFF as too high. An empty declaration, with the marker first, is accepted.
        if (e.Stream == 0xFF)
        {
            if (e.Type != D3DDECLTYPE_UNUSED)
                return Refuse("CreateVertexDeclaration: a damaged end marker");
            break;
        }
        // Streams up to 15 may be declared, but CheckStreams refuses a draw whose declaration
        // names stream 4 or above. Offsets go in steps of 4: 12 passes, 14 does not.
        if (e.Stream >= 16 || e.Type >= D3DDECLTYPE_UNUSED || e.Method != D3DDECLMETHOD_DEFAULT || e.Usage > 13 || e.UsageIndex > 15 ||
            (e.Offset % 4) != 0)
            return Refuse("CreateVertexDeclaration: element %u (stream %u offset %u type %u usage %u/%u)", i, e.Stream, e.Offset, e.Type, e.Usage,
                          e.UsageIndex);
        if ((e.Type == D3DDECLTYPE_FLOAT16_2 && !(m_Profile.caps.DeclTypes & D3DDTCAPS_FLOAT16_2)) ||
            (e.Type == D3DDECLTYPE_FLOAT16_4 && !(m_Profile.caps.DeclTypes & D3DDTCAPS_FLOAT16_4)))
            return Refuse("CreateVertexDeclaration: element %u has a type the device lacks", i);
        // A usage and index pair identifies one shader input, so it may appear once, even across
        // different streams. Usage 5/0 beside 5/1 is fine; 5/0 twice is refused.
        for (const D3DVERTEXELEMENT9& other : list)
            if (other.Usage == e.Usage && other.UsageIndex == e.UsageIndex)
                return Refuse("CreateVertexDeclaration: usage %u/%u twice", e.Usage, e.UsageIndex);
        list.push_back(e);
    }
    std::string text;
    // Written as stream:offset:type:usage/index, for example 0:12:1:5/0, each with a space in
    // front. This has to happen before the list is moved into the declaration.
    for (const D3DVERTEXELEMENT9& e : list)
        text += " " + std::to_string(e.Stream) + ":" + std::to_string(e.Offset) + ":" + std::to_string(e.Type) + ":" + std::to_string(e.Usage) +
                "/" + std::to_string(e.UsageIndex);
    *declaration = new StandInDeclaration(this, std::move(list));
    Record("CreateVertexDeclaration%s -> %s", text.c_str(), Name(*declaration));
    return D3D_OK;
}
}  // namespace d3d9standin
