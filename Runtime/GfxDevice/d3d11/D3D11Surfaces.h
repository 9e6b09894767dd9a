#pragma once
// The Direct3D 11 render-surface records: the engine's 32-byte head followed by the Direct3D objects.
// Colour records keep their render-target views by key (face + 16 x mip + 256 x slice, +8 for the
// linear view of a pair); depth records their depth-stencil view. Records are plain bytes: the engine
// allocates and clears them, and copies of a record share its objects.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Platform/Direct3D11/D3D11.h"

enum
{
    kD3D11SurfaceMipMaps = 1 << 1,
    kD3D11SurfaceSRGB = 1 << 2,
    kD3D11SurfaceShadowMap = 1 << 3,
    kD3D11SurfaceRandomWrite = 1 << 4,
    kD3D11SurfaceNoDepthBinding = 1 << 5,
    kD3D11SurfaceAutoMips = 1 << 7,
    kD3D11SurfaceVREye = 1 << 10,
};

struct D3D11SurfaceView
{
    uint32_t key;
    ID3D11RenderTargetView* view;
};

struct D3D11RenderSurface : RenderSurfaceBase
{
    ID3D11Resource* texture;
    ID3D11ShaderResourceView* shaderView;
    ID3D11ShaderResourceView* mipView;
    ID3D11UnorderedAccessView* unorderedView;
};

struct D3D11ColorSurface : D3D11RenderSurface
{
    D3D11SurfaceView* views;  // label "DynamicArray"
    int32_t viewCount;
    int32_t viewCapacity;
    RenderTextureFormat format;
    uint8_t ownsViews;
    uint8_t reserved[19];
};

struct D3D11DepthSurface : D3D11RenderSurface
{
    ID3D11DepthStencilView* depthView;
    DepthBufferFormat depthFormat;
    uint8_t reserved[4];
};

static_assert(sizeof(D3D11ColorSurface) == 104, "colour surface records are 104 bytes");
static_assert(sizeof(D3D11DepthSurface) == 80, "depth surface records are 80 bytes");

inline uint32_t D3D11SurfaceViewKey(int face, int mip, int slice)
{
    return static_cast<uint32_t>(face) + 16u * static_cast<uint32_t>(mip) + 256u * (static_cast<uint32_t>(slice) & 65535u);
}

ID3D11RenderTargetView* FindSurfaceView(const D3D11ColorSurface& surface, uint32_t key);
// Releases every render-target view of the record and empties its list.
void ReleaseSurfaceViews(D3D11ColorSurface& surface);
// Releases the texture and the three other views of the record.
void ReleaseSurfaceObjects(D3D11RenderSurface& surface);
// Both of the above, then the head is cleared: a 2D, single-sample colour record.
void ResetSurfaceRecord(D3D11ColorSurface& surface);

class D3D11ResourceStore;
// Makes the texture and views of a colour or depth record (its head filled by the engine).
bool CreateRenderColorSurfaceD3D11(D3D11ColorSurface& surface, D3D11ResourceStore& store);
bool CreateRenderDepthSurfaceD3D11(D3D11DepthSurface& surface, D3D11ResourceStore& store, bool noDepthBinding);
// A render-surface texture: 3D for volumes, else 2D (six slices for cubes); the sample count falls back
// to what the format supports, with a warning.
ID3D11Resource* CreateRenderSurfaceTexture(int width, int height, int depth, int mips, DXGI_FORMAT format, UINT bindFlags,
                                           TextureDimension dim, int& samples);

// Temporary resolve textures (eight, least recently used goes first), used by read-back.
struct D3D11ResolveTexture
{
    int width, height;
    RenderTextureFormat format;
    bool sRGB;
    ID3D11Texture2D* texture;
    ID3D11ShaderResourceView* view;
    uint32_t stamp;
};
class D3D11ResolveTextureCache
{
public:
    ~D3D11ResolveTextureCache() { Clear(); }
    D3D11ResolveTexture* Get(int width, int height, RenderTextureFormat format, bool sRGB);
    void Clear();
    const D3D11ResolveTexture& Entry(int index) const { return m_Entries[index]; }

private:
    D3D11ResolveTexture m_Entries[8] = {};
    uint32_t m_Counter = 0;
};
