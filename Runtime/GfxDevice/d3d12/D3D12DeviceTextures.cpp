// The core device's texture operations: each unbinds the texture id from every slot first (a
// texture being replaced or deleted is never read through a stale binding) and then hands the work
// to the texture table (D3D12Textures.cpp).
#include "GfxDevice/d3d12/D3D12Textures.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

void GfxDeviceD3D12::UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width, int height,
                                     TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage,
                                     TextureColorSpace colorSpace)
{
    UnbindTexture(texture);
    // A negative size becomes 0 before the cast, since -1 as a size_t would be an enormous length.
    // The other uploads clamp their sizes in the same way.
    UploadTexture2DD3D12(*m_Frames, texture, dim, data, static_cast<size_t>(std::max(dataSize, 0)), width, height, format, mipCount, uploadFlags,
                         usage, colorSpace);
}

// Replaces part of one mip level. The colour space argument is ignored and is not passed on to the
// texture table.
void GfxDeviceD3D12::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height,
                                            TextureFormat format, TextureColorSpace)
{
    UnbindTexture(texture);
    UploadTextureSubData2DD3D12(*m_Frames, texture, data, static_cast<size_t>(std::max(dataSize, 0)), mipLevel, x, y, width, height, format);
}

void GfxDeviceD3D12::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, TextureFormat format,
                                       int mipCount, uint32_t, TextureColorSpace colorSpace)
{
    UnbindTexture(texture);
    // The size of one face is passed beside the total, and each is clamped by itself. The upload
    // flags are ignored here.
    UploadTextureCubeD3D12(*m_Frames, texture, data, static_cast<size_t>(std::max(dataSize, 0)), static_cast<size_t>(std::max(faceDataSize, 0)),
                           size, format, mipCount, colorSpace);
}

void GfxDeviceD3D12::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, TextureFormat format,
                                     int mipCount, uint32_t)
{
    UnbindTexture(texture);
    // Neither upload flags nor a colour space reach the table for volume textures.
    UploadTexture3DD3D12(*m_Frames, texture, data, static_cast<size_t>(std::max(dataSize, 0)), width, height, depth, format, mipCount);
}

void GfxDeviceD3D12::UploadTexture2DArray(TextureID texture, const uint8_t* data, int dataSize, int elementSize, int width, int height, int depth,
                                          TextureFormat format, int mipCount, uint32_t, TextureColorSpace colorSpace)
{
    UnbindTexture(texture);
    // elementSize is passed on next to the total size, as faceDataSize is for cubes.
    UploadTexture2DArrayD3D12(*m_Frames, texture, data, static_cast<size_t>(std::max(dataSize, 0)), static_cast<size_t>(std::max(elementSize, 0)),
                              width, height, depth, format, mipCount, colorSpace);
}

void GfxDeviceD3D12::DeleteTexture(TextureID texture)
{
    // Comes first, while the id still names a live texture, so no slot keeps an id whose record is
    // gone.
    UnbindTexture(texture);
    DeleteTextureD3D12(*m_Frames, texture);
}

// Of the wrap modes only wrapU is passed on; the two others, the dimension and the colour space
// are ignored. Unbinding matters here too: it moves the binding epoch, which makes the next draw
// write its sampler tables again instead of keeping descriptors of the old sampler.
void GfxDeviceD3D12::SetTextureParams(TextureID texture, TextureDimension, int filter, int wrapU, int, int anisoLevel, bool hasMipMap, float mipBias,
                                      TextureColorSpace, int shadowSamplingMode)
{
    UnbindTexture(texture);
    SetTextureSamplerParamsD3D12(texture, filter, wrapU, anisoLevel, mipBias, hasMipMap, shadowSamplingMode);
}
