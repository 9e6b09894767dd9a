// Graphics.CopyTexture on Direct3D 9: whole textures, one face and mip, and regions, between
// textures of one size (or a region inside both), format, pool and usage. Managed textures are
// copied row by row between locked levels, default-pool render targets with StretchRect.
#include "GfxDevice/d3d9/D3D9GfxDevice.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/d3d9/D3D9Context.h"

#include <algorithm>
#include <cstring>

namespace
{
// The fields that the surface and volume descriptions share, so one set of checks serves 2D, cube
// and volume textures. A volume's depth is not kept, because volume textures are refused before
// their pixels are touched.
struct LevelDesc
{
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
    UINT width = 0, height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    DWORD usage = 0;
};

// For these formats the rows and columns of a locked level count 4x4 blocks instead of pixels.
// D3D9CopyRowCount and the region copy both rely on this answer.
bool IsBlockFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

// Casts by QueryInterface, so a texture of another kind gives null instead of a bad pointer. The
// result is borrowed: it stays valid only as long as the caller's texture does, and must not be
// released.
template <class T>
T* As(IDirect3DBaseTexture9* texture, const IID& iid)
{
    T* typed = nullptr;
    // A successful QueryInterface adds a reference, which is given back at once below. This way no
    // caller has to release on its many return paths.
    if (texture == nullptr || texture->QueryInterface(iid, reinterpret_cast<void**>(&typed)) != S_OK)
        return nullptr;
    typed->Release();  // the record's reference keeps it
    return typed;
}

// Fills the description of one level and returns false when the level cannot be described, for
// instance when the mip lies beyond the texture's chain. CheckCompatible then stops before
// anything is locked.
bool Describe(IDirect3DBaseTexture9* texture, UINT mip, LevelDesc& out)
{
    out.type = texture->GetType();
    if (out.type == D3DRTYPE_TEXTURE || out.type == D3DRTYPE_CUBETEXTURE)
    {
        D3DSURFACE_DESC desc{};
        // Starting from a failure code means that a cast giving null ends as false, without a
        // separate test for each type.
        HRESULT hr = D3DERR_INVALIDCALL;
        if (out.type == D3DRTYPE_TEXTURE)
        {
            if (IDirect3DTexture9* t = As<IDirect3DTexture9>(texture, IID_IDirect3DTexture9))
                hr = t->GetLevelDesc(mip, &desc);
        }
        else if (IDirect3DCubeTexture9* c = As<IDirect3DCubeTexture9>(texture, IID_IDirect3DCubeTexture9))
            hr = c->GetLevelDesc(mip, &desc);
        out.width = desc.Width, out.height = desc.Height, out.format = desc.Format, out.pool = desc.Pool, out.usage = desc.Usage;
        return hr == D3D_OK;
    }
    if (out.type == D3DRTYPE_VOLUMETEXTURE)
    {
        D3DVOLUME_DESC desc{};
        IDirect3DVolumeTexture9* v = As<IDirect3DVolumeTexture9>(texture, IID_IDirect3DVolumeTexture9);
        if (v == nullptr || v->GetLevelDesc(mip, &desc) != D3D_OK)
            return false;
        out.width = desc.Width, out.height = desc.Height, out.format = desc.Format, out.pool = desc.Pool, out.usage = desc.Usage;
        return true;
    }
    ErrorString(Format("Graphics.CopyTexture called on unknown D3D resource type (d3dtype=%i)", static_cast<int>(out.type)));
    return false;
}

// The compatibility checks, in their order; a region copy checks its rectangle instead of sizes.
bool CheckCompatible(D3D9TextureStore& store, TextureID source, UINT sourceMip, TextureID destination, UINT destinationMip,
                     IDirect3DBaseTexture9*& src, IDirect3DBaseTexture9*& dst, LevelDesc& s, LevelDesc& d, bool sizes)
{
    // The pointers and both descriptions are handed back to the caller, which may use them only
    // after a true result. Texture types are not compared here, because an element copy may go
    // from a 2D texture to a cube face.
    const D3D9TextureRecord* sr = store.Find(source);
    src = sr != nullptr ? sr->texture : nullptr;
    if (src == nullptr)
    {
        ErrorString("Graphics.CopyTexture could not find source D3D9 texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    const D3D9TextureRecord* dr = store.Find(destination);
    dst = dr != nullptr ? dr->texture : nullptr;
    if (dst == nullptr)
    {
        ErrorString("Graphics.CopyTexture could not find destination D3D9 texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    if (!Describe(src, sourceMip, s) || !Describe(dst, destinationMip, d))
        return false;
    // Sizes are those of the chosen mips, not of the whole textures: mip 1 of a 256x256 texture
    // matches mip 0 of a 128x128 one, both being 128x128.
    if (sizes && (s.width != d.width || s.height != d.height))
    {
        ErrorString(Format("Graphics.CopyTexture with different D3D9 texture/mip sizes (src %ix%i dst %ix%i)", s.width, s.height, d.width, d.height));
        return false;
    }
    // Formats must be identical, since rows are moved as raw bytes without conversion.
    if (s.format != d.format)
    {
        ErrorString(Format("Graphics.CopyTexture on D3D9 can only copy between same texture formats (srcfmt=%i dstfmt=%i)", s.format, d.format));
        return false;
    }
    // After this test both pools are equal, so the callers' paths for managed and for default-pool
    // textures cover every pair drawn from those two pools.
    if (s.pool != d.pool)
    {
        ErrorString(Format("Graphics.CopyTexture on D3D9 can only copy between same memory pools, e.g. can not copy Texture2D into a "
                           "RenderTexture (srcpool=%i dstpool=%i)",
                           static_cast<int>(s.pool), static_cast<int>(d.pool)));
        return false;
    }
    if (s.usage != d.usage)
    {
        ErrorString(Format("Graphics.CopyTexture on D3D9 can only copy between same resource usage, e.g. can not copy Texture2D into a "
                           "RenderTexture (srcusage=%i dstusage=%i)",
                           static_cast<int>(s.usage), static_cast<int>(d.usage)));
        return false;
    }
    return true;
}

// Reports pairs that passed CheckCompatible but live in neither the managed nor the default pool,
// such as two system-memory textures.
void UnsupportedCase(const LevelDesc& s, const LevelDesc& d)
{
    ErrorString(Format("Unsupported Graphics.CopyTexture case D3D9 (src type=%i pool=%i usage=%i dst type=%i pool=%i usage=%i)",
                       static_cast<int>(s.type), static_cast<int>(s.pool), static_cast<int>(s.usage), static_cast<int>(d.type),
                       static_cast<int>(d.pool), static_cast<int>(d.usage)));
}

// Locks one level of a 2D (face 0) or cube texture.
HRESULT LockLevel(IDirect3DBaseTexture9* texture, UINT face, UINT mip, D3DLOCKED_RECT& locked, DWORD flags)
{
    // The face counts only for cube textures. The null rectangle locks the whole level, so the
    // pitch and pointer describe it from its first row, and CopyLockedRows adds the offsets
    // itself.
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
    {
        IDirect3DCubeTexture9* c = As<IDirect3DCubeTexture9>(texture, IID_IDirect3DCubeTexture9);
        return c != nullptr ? c->LockRect(static_cast<D3DCUBEMAP_FACES>(face), mip, &locked, nullptr, flags) : D3DERR_INVALIDCALL;
    }
    IDirect3DTexture9* t = As<IDirect3DTexture9>(texture, IID_IDirect3DTexture9);
    // A volume texture fails the cast and comes back as an invalid call instead of being locked.
    return t != nullptr ? t->LockRect(mip, &locked, nullptr, flags) : D3DERR_INVALIDCALL;
}

// Takes the same face and mip as the matching LockLevel. A level left locked could not be locked
// again or drawn with.
void UnlockLevel(IDirect3DBaseTexture9* texture, UINT face, UINT mip)
{
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
    {
        if (IDirect3DCubeTexture9* c = As<IDirect3DCubeTexture9>(texture, IID_IDirect3DCubeTexture9))
            c->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), mip);
    }
    else if (IDirect3DTexture9* t = As<IDirect3DTexture9>(texture, IID_IDirect3DTexture9))
        t->UnlockRect(mip);
}

// The surface comes with a reference of its own, which the caller must release. Null means that
// the cast failed or the level does not exist.
IDirect3DSurface9* SurfaceOf(IDirect3DBaseTexture9* texture, UINT face, UINT mip)
{
    IDirect3DSurface9* surface = nullptr;
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
    {
        if (IDirect3DCubeTexture9* c = As<IDirect3DCubeTexture9>(texture, IID_IDirect3DCubeTexture9))
            c->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), mip, &surface);
    }
    else if (IDirect3DTexture9* t = As<IDirect3DTexture9>(texture, IID_IDirect3DTexture9))
        t->GetSurfaceLevel(mip, &surface);
    return surface;
}

// Bytes of one pixel, or of one 4x4 block of the block formats.
UINT UnitBytes(D3DFORMAT format)
{
    // Used to turn a column offset and a width into bytes, for region copies only. With DXT1, 4
    // blocks take 4 * 8 = 32 bytes; with D3DFMT_R5G6B5, 4 pixels take 4 * 2 = 8 bytes.
    switch (format)
    {
        case D3DFMT_DXT1: return 8;
        case D3DFMT_DXT3: case D3DFMT_DXT5: return 16;
        case D3DFMT_A8: case D3DFMT_L8: case D3DFMT_R3G3B2: return 1;
        case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4: case D3DFMT_X4R4G4B4: case D3DFMT_A8L8:
        case D3DFMT_L16: case D3DFMT_R16F: case D3DFMT_A8R3G3B2: return 2;
        case D3DFMT_R8G8B8: return 3;
        case D3DFMT_G16R16F: case D3DFMT_R32F: case D3DFMT_G16R16: case D3DFMT_A2R10G10B10: case D3DFMT_A2B10G10R10: return 4;
        case D3DFMT_A16B16G16R16F: case D3DFMT_A16B16G16R16: case D3DFMT_G32R32F: return 8;
        case D3DFMT_A32B32G32R32F: return 16;
        // The 32-bit colour formats such as D3DFMT_A8R8G8B8 land here. A format of another size
        // has to be listed above before regions of it can be copied.
        default: return 4;
    }
}

// Copies rows (pixel rows, or block rows of the block formats) of a rectangle between two locked
// levels: x, y, width and height in units (pixels or blocks).
bool CopyLockedRows(IDirect3DBaseTexture9* src, UINT srcFace, UINT srcMip, UINT srcX, UINT srcY, IDirect3DBaseTexture9* dst, UINT dstFace,
                    UINT dstMip, UINT dstX, UINT dstY, UINT width, UINT rows, UINT unitBytes, UINT mipHeight, bool wholeRows)
{
    // Example for a DXT1 region at pixel (8,4) of 16x8: the caller passes x 2, y 1, width 4, rows
    // 2 and 8 bytes a unit. The first row then starts one pitch plus 16 bytes into the level, and
    // 32 bytes are copied from each of two rows. The mip height serves the error messages only.
    D3DLOCKED_RECT from{}, to{};
    // The read-only flag tells Direct3D that the source is unchanged, so a managed texture is not
    // marked for a new upload.
    if (LockLevel(src, srcFace, srcMip, from, D3DLOCK_READONLY) != D3D_OK)
    {
        ErrorString(Format("Graphics.CopyTexture failed to copy texture mip level (mip height %i)", static_cast<int>(mipHeight)));
        return false;
    }
    if (LockLevel(dst, dstFace, dstMip, to, 0) != D3D_OK)
    {
        // The source is already locked at this point and has to be let go before leaving.
        UnlockLevel(src, srcFace, srcMip);
        ErrorString(Format("Graphics.CopyTexture failed to copy texture mip level (mip height %i)", static_cast<int>(mipHeight)));
        return false;
    }
    // The two levels may pad their rows differently. The smaller pitch stays inside both, while
    // each side still advances by its own pitch. Whole-row callers pass 0 for width and unit size,
    // as neither is used then.
    const size_t rowBytes = wholeRows ? static_cast<size_t>(std::min(from.Pitch, to.Pitch)) : size_t(width) * unitBytes;
    for (UINT row = 0; row < rows; ++row)
        std::memcpy(static_cast<uint8_t*>(to.pBits) + size_t(dstY + row) * size_t(to.Pitch) + size_t(dstX) * unitBytes,
                    static_cast<const uint8_t*>(from.pBits) + size_t(srcY + row) * size_t(from.Pitch) + size_t(srcX) * unitBytes, rowBytes);
    UnlockLevel(dst, dstFace, dstMip);
    UnlockLevel(src, srcFace, srcMip);
    return true;
}

// Depth-stencil textures are kept out because Direct3D 9 restricts StretchRect on depth surfaces
// far more than on colour ones.
bool IsRenderTargetUsage(DWORD usage)
{
    return (usage & D3DUSAGE_RENDERTARGET) != 0 && (usage & D3DUSAGE_DEPTHSTENCIL) == 0;
}

// Null rectangles mean the whole surface. The callers pass rectangles of equal size, so nothing is
// scaled and no filter is needed.
bool Stretch(IDirect3DBaseTexture9* src, UINT srcFace, UINT srcMip, const RECT* srcRect, IDirect3DBaseTexture9* dst, UINT dstFace,
             UINT dstMip, const RECT* dstRect)
{
    IDirect3DDevice9* dev = GetD3D9Device();
    IDirect3DSurface9* from = SurfaceOf(src, srcFace, srcMip);
    IDirect3DSurface9* to = SurfaceOf(dst, dstFace, dstMip);
    // Stays a failure when the device or either surface is missing, so these cases end in the same
    // message as a failed StretchRect.
    HRESULT hr = D3DERR_INVALIDCALL;
    if (dev != nullptr && from != nullptr && to != nullptr)
        hr = dev->StretchRect(from, srcRect, to, dstRect, D3DTEXF_NONE);
    // Releasing accepts null, so both references are given back whichever of the surfaces was
    // found.
    D3D9SafeRelease(from);
    D3D9SafeRelease(to);
    if (hr != D3D_OK)
        ErrorString(Format("Graphics.CopyTexture failed to copy render texture surfaces on D3D9 (hr=0x%x)", static_cast<unsigned>(hr)));
    return hr == D3D_OK;
}
}  // namespace

UINT D3D9CopyRowCount(D3DFORMAT format, UINT height)
{
    // Rounds a partial block up: height 10 gives (10 + 3) / 4 = 3 block rows, and heights 1 and 2
    // still give one. Other formats have one row per pixel of height.
    return IsBlockFormat(format) ? std::max(1u, (height + 3) / 4) : height;
}

void GfxDeviceD3D9::CopyTexture(TextureID source, TextureID destination)
{
    IDirect3DBaseTexture9* src = nullptr;
    IDirect3DBaseTexture9* dst = nullptr;
    LevelDesc s, d;
    // Only the top levels are compared. With equal sizes and, below, equal types and mip counts,
    // the smaller levels match as well.
    if (!CheckCompatible(m_Textures, source, 0, destination, 0, src, dst, s, d, true))
        return;
    // The managed loop uses one face count for both textures, so a 2D texture and a cube must not
    // get past this point.
    if (s.type != d.type)
    {
        ErrorString(Format("Graphics.CopyTexture can not copy between different texture types on D3D9 (srctype=%i dsttype=%i)",
                           static_cast<int>(s.type), static_cast<int>(d.type)));
        return;
    }
    if (s.pool == D3DPOOL_MANAGED && d.pool == D3DPOOL_MANAGED)
    {
        if (s.type == D3DRTYPE_VOLUMETEXTURE)
        {
            ErrorString("Graphics.CopyTexture not implemented for Texture3D on D3D9");
            return;
        }
        const DWORD mips = src->GetLevelCount();
        // The loop walks the source's levels on both textures; a shorter destination would fail
        // part of the way through.
        if (mips != dst->GetLevelCount())
        {
            ErrorString(Format("Graphics.CopyTexture with different mip counts (src %i dst %i)", static_cast<int>(mips),
                               static_cast<int>(dst->GetLevelCount())));
            return;
        }
        const UINT faces = s.type == D3DRTYPE_CUBETEXTURE ? 6 : 1;
        for (UINT face = 0; face < faces; ++face)
        {
            // The height starts again at the top level for each face. For a DXT1 texture 8 high
            // the heights 8, 4, 2, 1 give 2, 1, 1, 1 block rows.
            UINT height = s.height;
            for (DWORD mip = 0; mip < mips; ++mip)
            {
                // A failed level ends the whole copy. CopyLockedRows has reported it by then, and
                // the levels done before it keep their new contents.
                if (!CopyLockedRows(src, face, mip, 0, 0, dst, face, mip, 0, 0, 0, D3D9CopyRowCount(s.format, height), 0, height, true))
                    return;
                // Held at 1, because a wide texture has more levels than its height can be halved:
                // 16x4 has five, with heights 4, 2, 1, 1, 1.
                height = std::max(1u, height / 2);
            }
        }
        return;
    }
    if (s.pool == D3DPOOL_DEFAULT && d.pool == D3DPOOL_DEFAULT)
    {
        if (!IsRenderTargetUsage(s.usage) || !IsRenderTargetUsage(d.usage) || s.type != D3DRTYPE_TEXTURE)
        {
            ErrorString(Format("Unsupported Graphics.CopyTexture default pool case D3D9 (src type=%i usage=%i dst type=%i usage=%i)",
                               static_cast<int>(s.type), static_cast<int>(s.usage), static_cast<int>(d.type), static_cast<int>(d.usage)));
            return;
        }
        // Only the top level is stretched here; a single level or a cube face is copied through
        // CopyTextureElement.
        Stretch(src, 0, 0, nullptr, dst, 0, 0, nullptr);
        return;
    }
    UnsupportedCase(s, d);
}

void GfxDeviceD3D9::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int, TextureID destination, int destinationElement,
                                       int destinationMip, int)
{
    // An element is a cube face, so 0 to 5 is the valid range. Values outside it, and negative
    // mips, return without a message, before the casts to unsigned could turn them into huge
    // indices.
    if (sourceMip < 0 || destinationMip < 0 || sourceElement < 0 || destinationElement < 0 || sourceElement >= 6 || destinationElement >= 6)
        return;
    IDirect3DBaseTexture9* src = nullptr;
    IDirect3DBaseTexture9* dst = nullptr;
    LevelDesc s, d;
    if (!CheckCompatible(m_Textures, source, UINT(sourceMip), destination, UINT(destinationMip), src, dst, s, d, true))
        return;
    // A 2D texture has a single face, so its element is replaced by 0. Source and destination are
    // decided apart, which lets a 2D level be copied into a cube face.
    const UINT srcFace = s.type == D3DRTYPE_CUBETEXTURE ? UINT(sourceElement) : 0;
    const UINT dstFace = d.type == D3DRTYPE_CUBETEXTURE ? UINT(destinationElement) : 0;
    if (s.pool == D3DPOOL_MANAGED && d.pool == D3DPOOL_MANAGED)
    {
        if (s.type == D3DRTYPE_VOLUMETEXTURE || d.type == D3DRTYPE_VOLUMETEXTURE)
        {
            ErrorString("Graphics.CopyTexture not implemented for Texture3D on D3D9");
            return;
        }
        // Whole rows are copied, so the offsets, the width and the unit size are all 0.
        // CheckCompatible has already made the two heights equal.
        CopyLockedRows(src, srcFace, UINT(sourceMip), 0, 0, dst, dstFace, UINT(destinationMip), 0, 0, 0, D3D9CopyRowCount(s.format, s.height), 0,
                       s.height, true);
        return;
    }
    if (s.pool == D3DPOOL_DEFAULT && d.pool == D3DPOOL_DEFAULT)
    {
        // Render-target levels and faces go through StretchRect (the callers expect the pixels).
        if (!IsRenderTargetUsage(s.usage) || !IsRenderTargetUsage(d.usage) || s.type == D3DRTYPE_VOLUMETEXTURE || d.type == D3DRTYPE_VOLUMETEXTURE)
        {
            ErrorString(Format("Unsupported Graphics.CopyTexture default pool case D3D9 (src type=%i usage=%i dst type=%i usage=%i)",
                               static_cast<int>(s.type), static_cast<int>(s.usage), static_cast<int>(d.type), static_cast<int>(d.usage)));
            return;
        }
        Stretch(src, srcFace, UINT(sourceMip), nullptr, dst, dstFace, UINT(destinationMip), nullptr);
        return;
    }
    UnsupportedCase(s, d);
}

void GfxDeviceD3D9::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int, int sourceX, int sourceY, int width, int height,
                                      TextureID destination, int destinationElement, int destinationMip, int, int destinationX, int destinationY)
{
    if (sourceMip < 0 || destinationMip < 0 || sourceElement < 0 || destinationElement < 0 || sourceElement >= 6 || destinationElement >= 6)
        return;
    IDirect3DBaseTexture9* src = nullptr;
    IDirect3DBaseTexture9* dst = nullptr;
    LevelDesc s, d;
    // Sizes are not compared, since a region may move between levels of different size; the
    // rectangle is tested against each level instead.
    if (!CheckCompatible(m_Textures, source, UINT(sourceMip), destination, UINT(destinationMip), src, dst, s, d, false))
        return;
    // The rectangle lies inside both levels, on whole blocks of the block formats (the level's
    // edge ends a partial block).
    auto inside = [](int x, int y, int w, int h, const LevelDesc& level) {
        // Adding in 64 bits keeps a huge offset plus a width from wrapping round to a small number
        // and passing. An empty rectangle is refused too.
        return x >= 0 && y >= 0 && w > 0 && h > 0 && int64_t(x) + w <= int64_t(level.width) && int64_t(y) + h <= int64_t(level.height);
    };
    if (!inside(sourceX, sourceY, width, height, s) || !inside(destinationX, destinationY, width, height, d))
    {
        ErrorString(Format("Graphics.CopyTexture region (%i,%i %ix%i) to (%i,%i) is outside the D3D9 texture/mip sizes (src %ix%i dst %ix%i)",
                           sourceX, sourceY, width, height, destinationX, destinationY, s.width, s.height, d.width, d.height));
        return;
    }
    const bool blocks = IsBlockFormat(s.format);
    if (blocks)
    {
        // On a level 10 pixels wide, a span at 8 of size 2 passes because 8 + 2 reaches the edge,
        // while a span at 4 of size 2 is refused for cutting through a block.
        auto aligned = [](int at, int size, UINT extent) { return (at % 4) == 0 && ((size % 4) == 0 || UINT(at + size) == extent); };
        if (!aligned(sourceX, width, s.width) || !aligned(sourceY, height, s.height) || !aligned(destinationX, width, d.width) ||
            !aligned(destinationY, height, d.height))
        {
            ErrorString(Format("Graphics.CopyTexture region (%i,%i %ix%i) of a compressed D3D9 texture is not on 4x4 blocks", sourceX, sourceY,
                               width, height));
            return;
        }
    }
    const UINT srcFace = s.type == D3DRTYPE_CUBETEXTURE ? UINT(sourceElement) : 0;
    const UINT dstFace = d.type == D3DRTYPE_CUBETEXTURE ? UINT(destinationElement) : 0;
    if (s.pool == D3DPOOL_MANAGED && d.pool == D3DPOOL_MANAGED)
    {
        if (s.type == D3DRTYPE_VOLUMETEXTURE || d.type == D3DRTYPE_VOLUMETEXTURE)
        {
            ErrorString("Graphics.CopyTexture not implemented for Texture3D on D3D9");
            return;
        }
        // Turns pixels into blocks. Offsets divide exactly after the alignment test, and sizes
        // round up, so an edge span of 2 pixels becomes (2 + 3) / 4 = 1 block.
        const UINT unit = blocks ? 4 : 1;
        CopyLockedRows(src, srcFace, UINT(sourceMip), UINT(sourceX) / unit, UINT(sourceY) / unit, dst, dstFace, UINT(destinationMip),
                       UINT(destinationX) / unit, UINT(destinationY) / unit, (UINT(width) + unit - 1) / unit, (UINT(height) + unit - 1) / unit,
                       UnitBytes(s.format), s.height, false);
        return;
    }
    if (s.pool == D3DPOOL_DEFAULT && d.pool == D3DPOOL_DEFAULT)
    {
        if (!IsRenderTargetUsage(s.usage) || !IsRenderTargetUsage(d.usage) || s.type == D3DRTYPE_VOLUMETEXTURE || d.type == D3DRTYPE_VOLUMETEXTURE)
        {
            ErrorString(Format("Unsupported Graphics.CopyTexture default pool case D3D9 (src type=%i usage=%i dst type=%i usage=%i)",
                               static_cast<int>(s.type), static_cast<int>(s.usage), static_cast<int>(d.type), static_cast<int>(d.usage)));
            return;
        }
        // The right and bottom edges are exclusive: x 8 with width 16 runs from 8 to 24. The sums
        // cannot overflow, as the rectangle was found inside the level.
        const RECT from{sourceX, sourceY, sourceX + width, sourceY + height};
        const RECT to{destinationX, destinationY, destinationX + width, destinationY + height};
        Stretch(src, srcFace, UINT(sourceMip), &from, dst, dstFace, UINT(destinationMip), &to);
        return;
    }
    UnsupportedCase(s, d);
}
